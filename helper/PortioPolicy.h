// SPDX-License-Identifier: GPL-3.0-or-later
// What the port helper does for anyone who holds its socket: the accesses of the LM78 reads and
// of the one SMBus transaction the monitor makes, in that transaction's order, and nothing more.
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

// The accesses one connection may make, and the state of its SMBus transaction.
//
// The LM78 at 0x295/0x296 is read only: an index (0x00..0x7F) written to 0x295, reads of 0x295
// and 0x296.
//
// The SMBus host controller at 0xE800 is used for one word-data read of the LM75 (0x49):
//  - reads of the host status (0xE800), the host control (0xE802) and host data 0 (0xE805);
//  - the status written back with completion and error flags only (bits 1-4), which clears them;
//  - the command 0x00 (the LM75's temperature register) to 0xE803;
//  - the LM75's read address 0x93 to 0xE804;
//  - the control set to word data (bits 2-4 = 3, bits 0-1 clear; bits 5 and 7 as they were);
//  - the same with the start bit (bit 6), only when this connection has itself written the
//    command, the address and the word-data protocol since its last start. A slave address left
//    in 0xE804 by someone else (the kernel's own SMBus driver, the firmware) is never used, and
//    every start needs the three writes again.
// Nothing else is written: not the slave status (0xE801), the data or block registers
// (0xE805-0xE807), nor any port outside these two chips.
class RequestPolicy {
 public:
  // Whether request may reach the device now.
  bool Allows(const PortRequest& request) const;
  // Records an allowed request that was carried out (ok: the device took it). A start ends the
  // transaction whether or not the device took it.
  void Performed(const PortRequest& request, bool ok);

 private:
  bool commandWritten_ = false;
  bool addressWritten_ = false;
  bool protocolWritten_ = false;
};

}  // namespace portio
