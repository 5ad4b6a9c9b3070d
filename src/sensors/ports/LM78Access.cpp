// SPDX-License-Identifier: GPL-3.0-or-later
// The LM78 hardware monitor on the ISA bus: register protocol, presence test and conversions.
#include "LM78Access.h"

#include <cstdint>

#include "PortIO.h"

namespace sensors {
namespace {

std::uint8_t ReadPortOrFailedByte(std::uint16_t port) {
  std::uint8_t value = kFailedReadByte;
  ReadPortByte(port, value);  // a failed read leaves kFailedReadByte
  return value;
}

double ReadInputVolts(const LM78VoltageInput& input) {
  return VoltsFromRaw(ReadLM78Register(input.reg), input.microvoltsPerCount);
}

}  // namespace

std::optional<std::uint32_t> FanSpeed(std::uint16_t count, std::uint16_t divisor) {
  const std::uint64_t period = std::uint64_t{count} * divisor;
  if (period == 0) return std::nullopt;
  // Integer division with the remainder deciding the rounding: exact for every input.
  std::uint64_t speed = kFanCountClockPerMinute / period;
  const std::uint64_t twiceRemainder = 2 * (kFanCountClockPerMinute % period);
  if (twiceRemainder > period || (twiceRemainder == period && speed % 2 == 1)) ++speed;
  return static_cast<std::uint32_t>(speed);
}

std::uint8_t ReadLM78Register(std::uint8_t index) {
  WritePortByte(kLM78AddressPort, index);
  return ReadPortOrFailedByte(kLM78DataPort);
}

bool DetectLM78() {
  WritePortByte(kLM78AddressPort, kLM78PresenceIndex);
  ReadPortOrFailedByte(kLM78DataPort);  // part of the test sequence; the byte is not used
  return ReadPortOrFailedByte(kLM78AddressPort) == kLM78PresenceIndex;
}

std::uint8_t Fan1Divisor() { return Fan1DivisorFromRaw(ReadLM78Register(kLM78RegFanDivisors)); }
std::uint8_t Fan2Divisor() { return Fan2DivisorFromRaw(ReadLM78Register(kLM78RegFanDivisors)); }

double ReadVoltage(ReadingId supply) { return ReadInputVolts(LM78InputOf(supply)); }

}  // namespace sensors
