// SPDX-License-Identifier: GPL-3.0-or-later
// Port driver that hands each request to the port helper (varno-portio) over a socket pair.
// The program itself never holds port access: the helper opens the device and checks every
// request against its fixed list.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "PortIO.h"

namespace sensors {

class HelperPortDriver final : public PortDriver {
 public:
  // Starts the helper at helperPath with an empty environment and no argument, its end of a
  // new socket pair as descriptor 3, and waits for it to report the device open. Returns nullptr
  // when the helper cannot be started, ends, or could not open the device; error then says why
  // (the device's errno value as the helper reported it, e.g. permission denied). The installed
  // helper ignores arguments; the tests' stand-in helper takes its device file as one.
  static std::unique_ptr<HelperPortDriver> Start(const std::string& helperPath,
                                                 std::error_code* error = nullptr,
                                                 const std::vector<std::string>& arguments = {});

  // Talks to a helper (or a test's server) already on the other end of socket, a SOCK_SEQPACKET
  // descriptor this driver now owns. No ready message is expected.
  static std::unique_ptr<HelperPortDriver> Connect(int socket);

  // Closes the socket, which ends the helper, and reaps it (killing it if it does not end soon).
  ~HelperPortDriver() override;
  HelperPortDriver(const HelperPortDriver&) = delete;
  HelperPortDriver& operator=(const HelperPortDriver&) = delete;

  // Malformed requests are refused here with EINVAL; everything else goes to the helper, which
  // refuses what is not on its list with EPERM. A helper that is gone gives EIO.
  int Request(std::uint8_t category, std::uint8_t function,
              std::span<const std::uint8_t> parameterPacket,
              std::span<std::uint8_t> dataPacket) override;

  pid_t helperProcess() const { return process_; }

 private:
  HelperPortDriver(int socket, pid_t process) : socket_(socket), process_(process) {}

  int socket_;
  pid_t process_;  // 0 when the other end is not a process of ours
};

// Where the installed program finds its helper: helperFromProgram is the helper's path relative
// to the directory of the running program (as installed, ../libexec/varno/varno-portio); in the
// build tree the helper lies beside the program. Empty when neither exists.
std::string FindPortHelper(const std::string& helperFromProgram);

}  // namespace sensors
