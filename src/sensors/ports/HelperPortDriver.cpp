// SPDX-License-Identifier: GPL-3.0-or-later
// Port driver over the port helper's socket.
#include "HelperPortDriver.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "PortioProtocol.h"

namespace sensors {
namespace {

// How long the helper gets to open the device and report.
constexpr int kHelperReadyWaitMs = 2000;
// How long the helper gets to end after its socket has closed before it is killed.
constexpr auto kHelperEndWait = std::chrono::seconds(1);

// One recv on the SOCK_SEQPACKET socket takes one whole message. It returns 0 when the helper has
// closed its end, so callers compare the result with the exact size they expect.
ssize_t ReceiveMessage(int socket, void* buffer, std::size_t size) {
  ssize_t received;
  do {
    received = ::recv(socket, buffer, size, 0);
  } while (received < 0 && errno == EINTR);
  return received;
}

// Polls every 5 ms until kHelperEndWait runs out. A process that has already been reaped, or is
// not our child, ends the wait; a helper that outlives the wait is killed and then waited for, so
// no zombie stays behind.
void Reap(pid_t process) {
  const auto deadline = std::chrono::steady_clock::now() + kHelperEndWait;
  for (;;) {
    const pid_t done = ::waitpid(process, nullptr, WNOHANG);
    if (done == process || (done < 0 && errno != EINTR)) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(process, SIGKILL);
  while (::waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::unique_ptr<HelperPortDriver> HelperPortDriver::Start(const std::string& helperPath,
                                                          std::error_code* error,
                                                          const std::vector<std::string>& arguments) {
  auto fail = [error](int code) -> std::unique_ptr<HelperPortDriver> {
    if (error) *error = std::error_code(code, std::generic_category());
    return nullptr;
  };
  // An empty path, such as FindPortHelper's answer when nothing was found, fails as "no such
  // file".
  if (helperPath.empty()) return fail(ENOENT);
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return fail(errno);
  const int ours = ends[0];
  const int theirs = ends[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both ends are close-on-exec, so the helper inherits only this copy, made at the descriptor
  // number the protocol fixes.
  posix_spawn_file_actions_adddup2(&actions, theirs, portio::kSocketDescriptor);
  std::vector<char*> argv{const_cast<char*>(helperPath.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The helper starts with an empty environment.
  char* const envp[] = {nullptr};
  pid_t process = 0;
  // posix_spawn runs the path exactly as given; there is no PATH search.
  const int spawnError = ::posix_spawn(&process, helperPath.c_str(), &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  ::close(theirs);
  if (spawnError != 0) {
    ::close(ours);
    return fail(spawnError);
  }
  // Built before the wait, so every failure below destroys it: the socket closes and the helper is
  // reaped.
  std::unique_ptr<HelperPortDriver> driver(new HelperPortDriver(ours, process));

  // Started from the GUI thread: a helper that does not report within the limit is given up.
  pollfd readyPoll{ours, POLLIN, 0};
  int polled;
  do {
    polled = ::poll(&readyPoll, 1, kHelperReadyWaitMs);
  } while (polled < 0 && errno == EINTR);
  if (polled == 0) return fail(ETIMEDOUT);
  std::array<std::uint8_t, portio::kReadySize> ready{};
  const ssize_t received = ReceiveMessage(ours, ready.data(), ready.size());
  // ready[1] carries the protocol version; a short message, a closed socket or another version is
  // refused.
  if (received != static_cast<ssize_t>(ready.size()) || ready[1] != portio::kProtocolVersion) {
    return fail(EIO);  // the helper ended (or is not ours); the driver's end reaps it
  }
  // ready[0] is the helper's own error number from opening the device, e.g. EACCES, handed on as
  // is.
  if (ready[0] != 0) return fail(ready[0]);
  if (error) error->clear();
  return driver;
}

std::unique_ptr<HelperPortDriver> HelperPortDriver::Connect(int socket) {
  // Process 0 means the destructor closes the socket but never reaps anything.
  return std::unique_ptr<HelperPortDriver>(new HelperPortDriver(socket, 0));
}

// Closing first lets the helper see its socket close and end by itself before Reap has to kill it.
HelperPortDriver::~HelperPortDriver() {
  ::close(socket_);
  if (process_ > 0) Reap(process_);
}

int HelperPortDriver::Request(std::uint8_t category, std::uint8_t function,
                              std::span<const std::uint8_t> parameterPacket,
                              std::span<std::uint8_t> dataPacket) {
  if (parameterPacket.size() != kPortParameterPacketSize || dataPacket.size() != kPortDataPacketSize) {
    return EINVAL;
  }
  std::array<std::uint8_t, portio::kRequestSize> message{};
  message[portio::kRequestCategory] = category;
  message[portio::kRequestFunction] = function;
  for (std::size_t i = 0; i < kPortParameterPacketSize; ++i) {
    message[portio::kRequestParameters + i] = parameterPacket[i];
  }
  // The data byte goes along for reads too; the helper ignores or overwrites it.
  message[portio::kRequestData] = dataPacket[0];
  ssize_t sent;
  do {
    // MSG_NOSIGNAL: a helper that has gone away yields EPIPE, reported as EIO, instead of a
    // SIGPIPE killing the program.
    sent = ::send(socket_, message.data(), message.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(message.size())) return EIO;

  std::array<std::uint8_t, portio::kReplySize> reply{};
  // Each request waits for its own reply, so only one request is ever in flight on the socket.
  if (ReceiveMessage(socket_, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) {
    return EIO;
  }
  // reply[0] is the helper's error number; reply[1] holds the byte read, used only by a read.
  if (reply[0] != 0) return reply[0];
  if (function == kReadPortFunction) dataPacket[0] = reply[1];
  return 0;
}

std::string FindPortHelper(const std::string& helperFromProgram) {
  std::error_code error;
  // /proc/self/exe names the running program, so the helper is looked for beside it whatever the
  // working directory.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path directory = program.parent_path();
  for (const std::filesystem::path& candidate :
       {directory / helperFromProgram, directory / "varno-portio"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal().string();
  }
  return {};
}

}  // namespace sensors
