// SPDX-License-Identifier: GPL-3.0-or-later
// The port helper's request loop: decode, check against the list, perform, reply.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "PortioPolicy.h"
#include "PortioProtocol.h"

namespace portio {

// Performs allowed accesses: the port device in the helper, a simulated board in tests.
class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // 0 on success, else an errno value.
  virtual int Read(std::uint16_t port, std::uint8_t& value) = 0;
  virtual int Write(std::uint16_t port, std::uint8_t value) = 0;
};

using Reply = std::array<std::uint8_t, kReplySize>;

// The reply to one request message on a connection whose state policy keeps. A malformed request
// gets EINVAL, a well-formed one that the policy does not allow now EPERM; neither reaches the
// backend.
Reply AnswerRequest(std::span<const std::uint8_t> message, RequestPolicy& policy, PortBackend& backend);

// Answers requests arriving on socket (a SOCK_SEQPACKET descriptor) until the other end closes,
// as one connection with one RequestPolicy. Returns 0 then, or the errno value of a failed
// socket call. Uses nothing but read and send, and allocates nothing.
int ServePortRequests(int socket, PortBackend& backend);

// The backend of the installed helper: one pread or pwrite of one byte at offset = port.
class DeviceBackend final : public PortBackend {
 public:
  explicit DeviceBackend(int descriptor) : descriptor_(descriptor) {}
  int Read(std::uint16_t port, std::uint8_t& value) override;
  int Write(std::uint16_t port, std::uint8_t value) override;

 private:
  int descriptor_;
};

}  // namespace portio
