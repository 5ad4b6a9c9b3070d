// SPDX-License-Identifier: GPL-3.0-or-later
// varno-portio: the one part of VARNO that ever holds port access. Started by the program with
// one end of a socket pair as descriptor 3, it opens the port device, gives up every privilege
// and answers the requests on its list until the program closes the socket.
//
// It reads no environment (it clears it first) and no argument but --version. The installed
// helper's device path is compiled in; the stand-in build for the tests takes it as argument.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PortioProtocol.h"
#include "PortioSandbox.h"
#include "PortioServer.h"

namespace {

[[noreturn]] void Fail(const char* step, int error) {
  std::fprintf(stderr, "varno-portio: %s: %s\n", step, std::strerror(error));
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  ::clearenv();
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("varno-portio %s\n", VARNO_VERSION);
    return 0;
  }
#ifdef VARNO_PORTIO_STANDIN
  if (argc < 2) {
    std::fputs("usage: varno-portio-standin DEVICE-FILE (a test build)\n", stderr);
    return 2;
  }
  const char* const device = argv[1];
#else
  const char* const device = VARNO_PORT_DEVICE;
#endif
  // Nothing inherited stays open but the standard streams and the socket.
  ::close_range(portio::kSocketDescriptor + 1, ~0U, 0);
  struct stat socketStat {};
  if (::fstat(portio::kSocketDescriptor, &socketStat) != 0 || !S_ISSOCK(socketStat.st_mode)) {
    std::fputs("varno-portio: started by the program only (descriptor 3 is not its socket)\n", stderr);
    return 2;
  }

  const int descriptor = ::open(device, O_RDWR | O_CLOEXEC | O_NOCTTY);
  const int openError = descriptor < 0 ? errno : 0;
  if (const int error = portio::DropPrivileges(); error != 0) Fail("dropping privileges", error);
  if (const int error = portio::InstallSyscallFilter(); error != 0) Fail("system-call filter", error);

  const std::uint8_t ready[portio::kReadySize] = {static_cast<std::uint8_t>(openError < 256 ? openError : EIO),
                                                  portio::kProtocolVersion};
  if (::send(portio::kSocketDescriptor, ready, sizeof ready, MSG_NOSIGNAL) < 0) std::_Exit(1);
  if (descriptor < 0) std::_Exit(1);

  portio::DeviceBackend backend(descriptor);
  const int error = portio::ServePortRequests(portio::kSocketDescriptor, backend);
  // _Exit: no exit handlers, which might make calls the filter does not allow.
  std::_Exit(error == 0 ? 0 : 1);
}
