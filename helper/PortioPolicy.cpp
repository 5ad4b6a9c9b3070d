// The port helper's list of allowed accesses.
#include "PortioPolicy.h"

#include "PortioProtocol.h"

namespace portio {
namespace {

constexpr std::uint8_t kPortCategory = 0x80;
constexpr std::uint8_t kReadFunction = 0x41;
constexpr std::uint8_t kWriteFunction = 0x42;
constexpr std::uint16_t kByteWidth = 1;

constexpr std::uint16_t kLM78AddressPort = 0x295;
constexpr std::uint16_t kLM78DataPort = 0x296;
constexpr std::uint8_t kLM78HighestIndex = 0x7F;
constexpr std::uint16_t kSmbusFirstPort = 0xE800;
constexpr std::uint16_t kSmbusLastPort = 0xE807;
constexpr std::uint16_t kSmbusAddressPort = 0xE804;
constexpr std::uint8_t kLM75ReadAddress = (0x49 << 1) | 1;

std::uint16_t Little16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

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

bool RequestAllowed(const PortRequest& request) {
  const bool smbus = request.port >= kSmbusFirstPort && request.port <= kSmbusLastPort;
  if (!request.write) return request.port == kLM78AddressPort || request.port == kLM78DataPort || smbus;
  if (request.port == kLM78AddressPort) return request.value <= kLM78HighestIndex;
  if (request.port == kSmbusAddressPort) return request.value == kLM75ReadAddress;
  return smbus;
}

}  // namespace portio
