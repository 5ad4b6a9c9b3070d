// SPDX-License-Identifier: GPL-3.0-or-later
// Port driver on the Linux port device: one pread or pwrite of one byte at offset = port.
#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "PortIO.h"

namespace sensors {

class DevPortDriver final : public PortDriver {
 public:
  static constexpr const char* kDefaultPath = "/dev/port";

  // Opens the device for reading and writing (never creates it). Returns nullptr when the open
  // fails, and then error, if given, says why: /dev/port needs CAP_SYS_RAWIO, so an ordinary
  // user gets "permission denied". Any path works, which lets a plain file stand in for the device.
  static std::unique_ptr<DevPortDriver> Open(const std::string& path = kDefaultPath,
                                             std::error_code* error = nullptr);

  ~DevPortDriver() override;  // closes the device
  DevPortDriver(const DevPortDriver&) = delete;
  DevPortDriver& operator=(const DevPortDriver&) = delete;

  int Request(std::uint8_t category, std::uint8_t function,
              std::span<const std::uint8_t> parameterPacket,
              std::span<std::uint8_t> dataPacket) override;

 private:
  explicit DevPortDriver(int descriptor) : descriptor_(descriptor) {}

  int descriptor_;
};

}  // namespace sensors
