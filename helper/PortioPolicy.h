// What the port helper does for anyone who holds its socket: a fixed list of port accesses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace portio {

struct PortRequest {
  bool write = false;
  std::uint16_t port = 0;
  std::uint8_t value = 0;  // the byte to write; 0 for a read
  bool operator==(const PortRequest&) const = default;
};

// Decodes a request message: exactly kRequestSize bytes, the port category, the read or write
// function, a byte-wide transfer and, for a write, the same byte in both packets. nullopt for
// anything else.
std::optional<PortRequest> DecodeRequest(std::span<const std::uint8_t> message);

// The accesses the monitor needs and nothing more:
//  - the LM78 at 0x295/0x296: an index (0x00..0x7F) written to 0x295, reads of 0x295 and 0x296;
//  - the SMBus host controller at 0xE800..0xE807, reads and writes, except that the slave
//    address register (0xE804) only ever takes the LM75 at 0x49 with the read bit (0x93).
bool RequestAllowed(const PortRequest& request);

}  // namespace portio
