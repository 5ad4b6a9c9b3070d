// SPDX-License-Identifier: GPL-3.0-or-later
// The port helper's list of allowed accesses and the state of the SMBus transaction.
#include "PortioPolicy.h"

#include "PortioProtocol.h"

namespace portio {
namespace {

// Codes a request must carry to be decoded at all; DecodeRequest returns nullopt for any other
// category or function.
constexpr std::uint8_t kPortCategory = 0x80;
constexpr std::uint8_t kReadFunction = 0x41;
constexpr std::uint8_t kWriteFunction = 0x42;
constexpr std::uint16_t kByteWidth = 1;

// The LM78 on the ISA bus: index register, then data register.
constexpr std::uint16_t kLM78AddressPort = 0x295;
constexpr std::uint16_t kLM78DataPort = 0x296;
// Index writes above this are refused, so 0x80..0xFF never reach the address port.
constexpr std::uint8_t kLM78HighestIndex = 0x7F;

// The SMBus host controller (PIIX4 style) and the one transaction made on it.
constexpr std::uint16_t kSmbusStatusPort = 0xE800;
constexpr std::uint16_t kSmbusControlPort = 0xE802;
constexpr std::uint16_t kSmbusCommandPort = 0xE803;
constexpr std::uint16_t kSmbusAddressPort = 0xE804;
constexpr std::uint16_t kSmbusData0Port = 0xE805;
constexpr std::uint8_t kSmbusStatusFlags = 0x1E;       // completion and error flags, cleared by 1s
constexpr std::uint8_t kSmbusControlStart = 0x40;
// Only bits 0-4 are compared, so bits 5 and 7 may hold anything. For example, 0x4C & 0x1F = 0x0C
// passes as word data with the start bit, while 0x48 gives 0x08 and is refused.
constexpr std::uint8_t kSmbusControlSetBits = 0x1F;    // protocol (bits 2-4) and bits 0-1
constexpr std::uint8_t kSmbusControlWordData = 3 << 2;  // bits 0-1 clear
constexpr std::uint8_t kLM75TemperatureRegister = 0x00;
constexpr std::uint8_t kLM75ReadAddress = (0x49 << 1) | 1;

// Bounds rest on the caller: DecodeRequest checks for exactly kRequestSize bytes first, so at + 1
// stays within the parameter packet. Example: bytes 0x95, 0x02 give 0x0295.
std::uint16_t Little16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The command and address ports are write-only here, and the slave status and the other data
// registers are never read.
bool ReadAllowed(std::uint16_t port) {
  switch (port) {
    case kLM78AddressPort:
    case kLM78DataPort:
    case kSmbusStatusPort:
    case kSmbusControlPort:
    case kSmbusData0Port:
      return true;
    default:
      return false;
  }
}

bool IsWordDataControl(std::uint8_t value) { return (value & kSmbusControlSetBits) == kSmbusControlWordData; }
bool IsStart(const PortRequest& request) {
  return request.write && request.port == kSmbusControlPort && (request.value & kSmbusControlStart) != 0;
}

}  // namespace

// A read keeps value 0 and ignores the parameter value and the data byte. A write must repeat its
// byte in both places, so 0x12 with data 0x12 passes and 0x12 with 0x13 does not.
std::optional<PortRequest> DecodeRequest(std::span<const std::uint8_t> message) {
  if (message.size() != kRequestSize) return std::nullopt;
  if (message[kRequestCategory] != kPortCategory) return std::nullopt;
  const std::uint8_t function = message[kRequestFunction];
  if (function != kReadFunction && function != kWriteFunction) return std::nullopt;
  const std::uint16_t port = Little16(message, kRequestParameters);
  const std::uint16_t width = Little16(message, kRequestParameters + 2);
  const std::uint16_t value = Little16(message, kRequestParameters + 4);
  if (width != kByteWidth) return std::nullopt;
  PortRequest request{function == kWriteFunction, port, 0};
  if (request.write) {
    if (value != message[kRequestData]) return std::nullopt;  // two different bytes to write
    request.value = message[kRequestData];
  }
  return request;
}

// Reads never depend on the transaction state; only a start looks at the three flags.
bool RequestPolicy::Allows(const PortRequest& request) const {
  if (!request.write) return ReadAllowed(request.port);
  const std::uint8_t value = request.value;
  switch (request.port) {
    case kLM78AddressPort:
      return value <= kLM78HighestIndex;
    case kSmbusStatusPort:
      // A zero write would clear nothing and is refused. 0x02 passes; 0x20 sets a bit outside the
      // flags and fails.
      return value != 0 && (value & ~kSmbusStatusFlags) == 0;
    case kSmbusCommandPort:
      return value == kLM75TemperatureRegister;
    case kSmbusAddressPort:
      return value == kLM75ReadAddress;
    case kSmbusControlPort:
      if (!IsWordDataControl(value)) return false;
      if ((value & kSmbusControlStart) == 0) return true;
      return commandWritten_ && addressWritten_ && protocolWritten_;
    default:
      return false;
  }
}

// Clearing on every start, taken or not, means the next start needs the command, address and
// protocol writes again.
void RequestPolicy::Performed(const PortRequest& request, bool ok) {
  if (IsStart(request)) {
    commandWritten_ = addressWritten_ = protocolWritten_ = false;
    return;
  }
  if (!ok || !request.write) return;
  switch (request.port) {
    case kSmbusCommandPort:
      commandWritten_ = true;
      break;
    case kSmbusAddressPort:
      addressWritten_ = true;
      break;
    // Only a control write without the start bit gets here, because a start has already returned
    // above.
    case kSmbusControlPort:
      protocolWritten_ = true;
      break;
    default:
      break;
  }
}

}  // namespace portio
