// SPDX-License-Identifier: GPL-3.0-or-later
// What the simulated mainboard answers: LM78 registers and flags, the LM75 byte, SMBus behaviour.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "LM78Access.h"

namespace sensors {

struct BoardState {
  bool lm78Present = true;  // absent: both LM78 ports read 0xFF
  bool lm78Busy = false;    // the busy flag in bit 7 of the address register
  std::array<std::uint8_t, kLM78RegisterCount> lm78Registers{};
  std::uint8_t lm75Temperature = 0;  // whole degrees Celsius, two's complement
  unsigned smbusBusyPolls = 0;       // status reads the host stays busy, before and after a start
  std::uint8_t smbusErrorBits = 0;   // kSmbusStatusErrors bits a transaction ends with

  bool operator==(const BoardState&) const = default;
};

// The built-in board a given time after it was switched on: temperatures between 35 and 50 C,
// fans between 2000 and 5000 rpm, voltages near nominal, all drifting slowly (minutes), so that
// readings a second apart differ by a degree or a count at most.
BoardState BuiltInBoardState(std::chrono::duration<double> sinceStart);

// The built-in board at switch-on: the starting point of every board file.
BoardState DefaultBoardState();

// The register value nearest to a user-unit reading, clamped to 0..255.
std::uint8_t RawFromVolts(double volts, std::int32_t microvoltsPerCount);
std::uint8_t FanCountFromRpm(double rpm, std::uint16_t divisor);

}  // namespace sensors
