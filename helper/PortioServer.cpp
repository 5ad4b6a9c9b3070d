// SPDX-License-Identifier: GPL-3.0-or-later
// The port helper's request loop.
#include "PortioServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace portio {

// Decodes the request, asks the policy, does the one access and builds the reply, in that order. A
// message that fails to decode or is refused never reaches the backend, and its reply value is 0.
Reply AnswerRequest(std::span<const std::uint8_t> message, RequestPolicy& policy, PortBackend& backend) {
  const auto request = DecodeRequest(message);
  if (!request) return {static_cast<std::uint8_t>(EINVAL), 0};
  if (!policy.Allows(*request)) return {static_cast<std::uint8_t>(EPERM), 0};
  std::uint8_t value = request->value;
  const int status = request->write ? backend.Write(request->port, value)
                                    : backend.Read(request->port, value);
  // The policy hears of every access that reached the backend, with whether it succeeded.
  policy.Performed(*request, status == 0);
  // The reply's error field is one byte, so a status outside 1..255 becomes EIO; for example -1 or
  // 300 gives EIO, while 13 passes through as 13.
  if (status != 0) return {static_cast<std::uint8_t>(status > 0 && status < 256 ? status : EIO), 0};
  // After a read, value holds the byte read; after a write, it is the request's byte unchanged.
  return {0, value};
}

int ServePortRequests(int socket, PortBackend& backend) {
  // Larger than any request, so an oversized message arrives cut short and is refused.
  std::uint8_t message[64];
  RequestPolicy policy;
  for (;;) {
    // On a SOCK_SEQPACKET socket each read returns at most one message, so one read is one
    // request.
    const ssize_t received = ::read(socket, message, sizeof message);
    if (received == 0) return 0;  // the program closed its end
    if (received < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    const Reply reply = AnswerRequest(std::span(message, static_cast<std::size_t>(received)), policy, backend);
    ssize_t sent;
    do {
      sent = ::send(socket, reply.data(), reply.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // EPIPE means the program has closed its end, which counts as a normal end like a read of 0.
    if (sent < 0) return errno == EPIPE ? 0 : errno;
  }
}

namespace {

int Transfer(int descriptor, bool write, std::uint16_t port, std::uint8_t& value) {
  ssize_t transferred;
  do {
    // The port number is the file offset, so one byte at offset port is that port.
    transferred = write ? ::pwrite(descriptor, &value, 1, port) : ::pread(descriptor, &value, 1, port);
  } while (transferred < 0 && errno == EINTR);
  if (transferred < 0) return errno;
  return transferred == 1 ? 0 : EIO;  // past the end of the device
}

}  // namespace

int DeviceBackend::Read(std::uint16_t port, std::uint8_t& value) {
  return Transfer(descriptor_, false, port, value);
}

int DeviceBackend::Write(std::uint16_t port, std::uint8_t value) {
  return Transfer(descriptor_, true, port, value);
}

}  // namespace portio
