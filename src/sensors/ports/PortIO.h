// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-wide I/O port access: each read or write is one request to the open port driver.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace sensors {

// Every port access is one device I/O-control request in this category.
inline constexpr std::uint8_t kPortIoCategory = 0x80;
inline constexpr std::uint8_t kReadPortFunction = 0x41;   // the driver reads the port (IN)
inline constexpr std::uint8_t kWritePortFunction = 0x42;  // the driver writes the port (OUT)

// Parameter packet, little-endian: port (2 bytes), transfer width in bytes (2), value (2).
inline constexpr std::size_t kPortParameterPacketSize = 6;
// Data packet: the one byte read from or written to the port.
inline constexpr std::size_t kPortDataPacketSize = 1;
// The only transfer width the program uses.
inline constexpr std::uint16_t kByteTransfer = 1;

struct PortParameters {
  std::uint16_t port = 0;
  std::uint16_t width = kByteTransfer;
  std::uint16_t value = 0;  // the byte to write, zero-extended; carries no meaning for a read
  bool operator==(const PortParameters&) const = default;
};

using PortParameterPacket = std::array<std::uint8_t, kPortParameterPacketSize>;

PortParameterPacket EncodePortParameters(const PortParameters& parameters);

// The parameters of a well-formed byte request: the port category, a read or write function,
// a 6-byte parameter packet with width 1 and a 1-byte data packet. Anything else: nullopt.
std::optional<PortParameters> CheckPortRequest(std::uint8_t category, std::uint8_t function,
                                               std::span<const std::uint8_t> parameterPacket,
                                               std::span<const std::uint8_t> dataPacket);

// A driver that performs port requests. Destroying it closes it.
class PortDriver {
 public:
  virtual ~PortDriver() = default;

  // Performs one request, like an ioctl: returns 0 on success, otherwise an errno value.
  // A read fills dataPacket[0]; a write takes its byte from the packets.
  virtual int Request(std::uint8_t category, std::uint8_t function,
                      std::span<const std::uint8_t> parameterPacket,
                      std::span<std::uint8_t> dataPacket) = 0;
};

// Makes driver the process's port driver. Called once at start, before the monitoring thread
// exists. Returns false, and leaves no driver open, when driver is null (its open failed) or a
// driver is open already (the new one is closed again).
bool OpenPortDriver(std::unique_ptr<PortDriver> driver);

// Closes the open driver; does nothing when none is open, so the driver is closed exactly once.
// Called after the monitoring thread has been joined.
void ClosePortDriver();

bool PortDriverIsOpen();

// One read request for port. True when it succeeded, and then value holds the byte read.
// On failure, or with no driver open, value is left exactly as it was.
bool ReadPortByte(std::uint16_t port, std::uint8_t& value);

// One write request for port carrying value in both packets. True when it succeeded.
bool WritePortByte(std::uint16_t port, std::uint8_t value);

// Opens a driver for the lifetime of a scope and closes it at the end, whichever way the scope
// ends. Declare it before anything that may still use the ports (windows, monitoring thread).
class PortDriverSession {
 public:
  explicit PortDriverSession(std::unique_ptr<PortDriver> driver)
      : opened_(OpenPortDriver(std::move(driver))) {}
  ~PortDriverSession() {
    if (opened_) ClosePortDriver();
  }
  PortDriverSession(const PortDriverSession&) = delete;
  PortDriverSession& operator=(const PortDriverSession&) = delete;

  bool opened() const { return opened_; }

 private:
  bool opened_;
};

}  // namespace sensors
