// SPDX-License-Identifier: GPL-3.0-or-later
// The LM78 hardware monitor on the ISA bus: register map, presence test, fan and voltage readings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ReadingTable.h"

namespace sensors {

// --- Ports --------------------------------------------------------------------------------------
// Writing the address port selects a register; reading it returns the index last written, with
// the chip's busy flag in bit 7. The data port then reads the selected register.
inline constexpr std::uint16_t kLM78AddressPort = 0x295;
inline constexpr std::uint16_t kLM78DataPort = 0x296;
inline constexpr std::uint8_t kLM78BusyFlag = 0x80;
inline constexpr std::uint8_t kLM78IndexMask = 0x7F;
inline constexpr std::size_t kLM78RegisterCount = 0x80;

// --- Registers (each an unsigned byte) ----------------------------------------------------------
inline constexpr std::uint8_t kLM78RegVCore = 0x20;        // IN0, CPU core voltage
inline constexpr std::uint8_t kLM78RegV3_3 = 0x22;         // IN2, +3.3 V supply
inline constexpr std::uint8_t kLM78RegV5 = 0x23;           // IN3, +5 V supply
inline constexpr std::uint8_t kLM78RegV12 = 0x24;          // IN4, +12 V supply
inline constexpr std::uint8_t kLM78RegV12M = 0x25;         // IN5, -12 V supply
inline constexpr std::uint8_t kLM78RegV5M = 0x26;          // IN6, -5 V supply
inline constexpr std::uint8_t kLM78RegTemperature = 0x27;  // mainboard, whole degrees Celsius
inline constexpr std::uint8_t kLM78RegFan1Count = 0x28;    // chassis fan
inline constexpr std::uint8_t kLM78RegFan2Count = 0x29;    // CPU fan
inline constexpr std::uint8_t kLM78RegFan3Count = 0x2A;    // power-supply fan
inline constexpr std::uint8_t kLM78RegFanDivisors = 0x47;  // bits 4-5 fan 1, bits 6-7 fan 2

// The presence test selects this index and expects to read it back with the busy flag clear.
inline constexpr std::uint8_t kLM78PresenceIndex = kLM78RegVCore;

// What a register read returns when a port read fails: never the presence index, and the
// stalled-fan count, so a missing driver shows as "not detected" and fans as "n/a".
inline constexpr std::uint8_t kFailedReadByte = 0xFF;

// --- Fans ---------------------------------------------------------------------------------------
// The chip counts a 22.5 kHz clock (1350000 ticks a minute), slowed down by the divisor, over
// one fan revolution: rpm = 1350000 / (count x divisor).
inline constexpr std::uint32_t kFanCountClockPerMinute = 1350000;
// The counter's full scale: the fan is stalled or slower than the divisor can measure.
inline constexpr std::uint8_t kFanCountStalled = 0xFF;
// Fan 3 has no divisor field; the chip always divides its count by 2.
inline constexpr std::uint16_t kFan3Divisor = 2;

// The divisor a 2-bit field selects: 0, 1, 2, 3 give 1, 2, 4, 8.
constexpr std::uint8_t FanDivisorFromField(std::uint8_t field) {
  return static_cast<std::uint8_t>(1u << (field & 3u));
}
constexpr std::uint8_t Fan1DivisorFromRaw(std::uint8_t divisorRegister) {
  return FanDivisorFromField(static_cast<std::uint8_t>(divisorRegister >> 4));
}
constexpr std::uint8_t Fan2DivisorFromRaw(std::uint8_t divisorRegister) {
  return FanDivisorFromField(static_cast<std::uint8_t>(divisorRegister >> 6));
}

// A count that stands for a speed: neither 0 nor the stalled value.
constexpr bool FanCountHasSpeed(std::uint16_t count) {
  return count != 0 && count != kFanCountStalled;
}

// Revolutions per minute for a raw count and its divisor: 1350000 / (count x divisor), rounded
// to nearest with halves to even. No speed (nullopt) when count x divisor is 0.
std::optional<std::uint32_t> FanSpeed(std::uint16_t count, std::uint16_t divisor);

// --- Voltages -----------------------------------------------------------------------------------
// The supply voltages come from the analog inputs IN0, IN2..IN6 (register 0x20 + n); which input
// carries which supply, and the board's divider in microvolts per count, are in the table of
// readings (ReadingTable.h): 16 mV/bit for vCore and +3.3 V, 26.5 mV/bit for +5 V, 61 mV/bit
// for +12 V, -56.4 and -24.2 mV/bit for -12 V and -5 V.
struct LM78VoltageInput {
  std::uint8_t reg;
  std::int32_t microvoltsPerCount;
};
constexpr LM78VoltageInput LM78InputOf(ReadingId supply) {
  return {static_cast<std::uint8_t>(kLM78RegVCore + InfoOf(supply).lm78Input), InfoOf(supply).lm78MicrovoltsPerCount};
}
inline constexpr LM78VoltageInput kVCoreInput = LM78InputOf(ReadingId::VCore);
inline constexpr LM78VoltageInput kV3_3Input = LM78InputOf(ReadingId::V3_3);
inline constexpr LM78VoltageInput kV5Input = LM78InputOf(ReadingId::V5);
inline constexpr LM78VoltageInput kV12Input = LM78InputOf(ReadingId::V12);
inline constexpr LM78VoltageInput kV12MInput = LM78InputOf(ReadingId::V12M);
inline constexpr LM78VoltageInput kV5MInput = LM78InputOf(ReadingId::V5M);
static_assert(kV5MInput.reg == kLM78RegV5M && kVCoreInput.reg == kLM78RegVCore);

// Volts for a raw register value: the exact product of count and scale, rounded once to double
// (both integers are exact and the division rounds correctly), so 206 x 16 mV is 3.296 exactly
// as the literal 3.296 is stored.
constexpr double VoltsFromRaw(std::uint8_t raw, std::int32_t microvoltsPerCount) {
  return static_cast<double>(raw * microvoltsPerCount) / 1e6;
}

// --- Chip access (each call makes its port accesses anew; only the monitoring thread calls) -----
// Writes index to the address port, then reads the data port. kFailedReadByte if the read fails.
std::uint8_t ReadLM78Register(std::uint8_t index);

// Writes the presence index to the address port, reads the data port (discarded), reads the
// address port: present exactly when it returns the index with the busy flag clear.
bool DetectLM78();

// Count divisors of fan 1 and fan 2 (1, 2, 4 or 8), one register read each.
std::uint8_t Fan1Divisor();
std::uint8_t Fan2Divisor();

// A supply voltage in volts (a voltage reading of the table), one register read.
double ReadVoltage(ReadingId supply);

}  // namespace sensors
