// SPDX-License-Identifier: GPL-3.0-or-later
// Port driver on the Linux port device: one pread or pwrite of one byte at offset = port.
#include "DevPortDriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace sensors {

std::unique_ptr<DevPortDriver> DevPortDriver::Open(const std::string& path,
                                                   std::error_code* error) {
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) {
    if (error) *error = std::error_code(errno, std::generic_category());
    return nullptr;
  }
  if (error) error->clear();
  return std::unique_ptr<DevPortDriver>(new DevPortDriver(descriptor));
}

DevPortDriver::~DevPortDriver() { ::close(descriptor_); }

int DevPortDriver::Request(std::uint8_t category, std::uint8_t function,
                           std::span<const std::uint8_t> parameterPacket,
                           std::span<std::uint8_t> dataPacket) {
  const auto parameters = CheckPortRequest(category, function, parameterPacket, dataPacket);
  if (!parameters) return EINVAL;
  // The device's file offset is the port number.
  const off_t offset = parameters->port;
  ssize_t transferred;
  do {
    if (function == kReadPortFunction) {
      transferred = ::pread(descriptor_, dataPacket.data(), 1, offset);
    } else {
      transferred = ::pwrite(descriptor_, dataPacket.data(), 1, offset);
    }
  } while (transferred < 0 && errno == EINTR);
  if (transferred < 0) return errno;
  return transferred == 1 ? 0 : EIO;  // nothing transferred: past the end of the device
}

}  // namespace sensors
