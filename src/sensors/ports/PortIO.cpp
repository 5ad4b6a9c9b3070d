// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-wide I/O port access through the process's one port driver.
#include "PortIO.h"

#include <utility>

namespace sensors {
namespace {

// Written before the monitoring thread starts and after it has been joined; in between only
// that thread makes requests, so no lock is needed.
std::unique_ptr<PortDriver> g_portDriver;

std::uint16_t ReadLittleEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void WriteLittleEndian16(PortParameterPacket& packet, std::size_t offset, std::uint16_t value) {
  packet[offset] = static_cast<std::uint8_t>(value & 0xFF);
  packet[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

PortParameterPacket EncodePortParameters(const PortParameters& parameters) {
  PortParameterPacket packet{};
  WriteLittleEndian16(packet, 0, parameters.port);
  WriteLittleEndian16(packet, 2, parameters.width);
  WriteLittleEndian16(packet, 4, parameters.value);
  return packet;
}

std::optional<PortParameters> CheckPortRequest(std::uint8_t category, std::uint8_t function,
                                               std::span<const std::uint8_t> parameterPacket,
                                               std::span<const std::uint8_t> dataPacket) {
  if (category != kPortIoCategory) return std::nullopt;
  if (function != kReadPortFunction && function != kWritePortFunction) return std::nullopt;
  if (parameterPacket.size() != kPortParameterPacketSize) return std::nullopt;
  if (dataPacket.size() != kPortDataPacketSize) return std::nullopt;
  PortParameters parameters{ReadLittleEndian16(parameterPacket, 0),
                            ReadLittleEndian16(parameterPacket, 2),
                            ReadLittleEndian16(parameterPacket, 4)};
  if (parameters.width != kByteTransfer) return std::nullopt;
  return parameters;
}

bool OpenPortDriver(std::unique_ptr<PortDriver> driver) {
  if (!driver || g_portDriver) return false;
  g_portDriver = std::move(driver);
  return true;
}

void ClosePortDriver() { g_portDriver.reset(); }

bool PortDriverIsOpen() { return g_portDriver != nullptr; }

bool ReadPortByte(std::uint16_t port, std::uint8_t& value) {
  if (!g_portDriver) return false;
  const PortParameterPacket parameters = EncodePortParameters({port, kByteTransfer, 0});
  // The driver writes into a packet of our own: a failed request never touches value.
  std::array<std::uint8_t, kPortDataPacketSize> data{};
  if (g_portDriver->Request(kPortIoCategory, kReadPortFunction, parameters, data) != 0) {
    return false;
  }
  value = data[0];
  return true;
}

bool WritePortByte(std::uint16_t port, std::uint8_t value) {
  if (!g_portDriver) return false;
  const PortParameterPacket parameters = EncodePortParameters({port, kByteTransfer, value});
  std::array<std::uint8_t, kPortDataPacketSize> data{value};
  return g_portDriver->Request(kPortIoCategory, kWritePortFunction, parameters, data) == 0;
}

}  // namespace sensors
