// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in simulated mainboard's readings and the conversions from user units to registers.
#include "BoardState.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sensors {
namespace {

// Fan 1 runs slowest; a divisor of 4 keeps its count within range. Fan 2 (CPU) divides by 2.
constexpr std::uint8_t kBuiltInFanDivisors = (2u << 4) | (1u << 6);  // fan 1 / 4, fan 2 / 2
constexpr std::uint16_t kBuiltInFan1Divisor = Fan1DivisorFromRaw(kBuiltInFanDivisors);
constexpr std::uint16_t kBuiltInFan2Divisor = Fan2DivisorFromRaw(kBuiltInFanDivisors);

// A slow wave between -1 and 1; periods in seconds, so values drift over minutes.
double Wave(double seconds, double period, double phase) {
  return std::sin(2 * std::numbers::pi * seconds / period + phase);
}

std::uint8_t RoundedByte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::uint8_t RawFromVolts(double volts, std::int32_t microvoltsPerCount) {
  return RoundedByte(volts * 1e6 / microvoltsPerCount);
}

std::uint8_t FanCountFromRpm(double rpm, std::uint16_t divisor) {
  return RoundedByte(kFanCountClockPerMinute / (rpm * divisor));
}

BoardState BuiltInBoardState(std::chrono::duration<double> sinceStart) {
  const double t = sinceStart.count();
  BoardState board;
  auto& regs = board.lm78Registers;

  regs[kLM78RegTemperature] = RoundedByte(40 + 3 * Wave(t, 300, 0) + 1 * Wave(t, 47, 1));
  board.lm75Temperature = RoundedByte(45 + 3.5 * Wave(t, 180, 2) + 1 * Wave(t, 29, 0.5));

  regs[kLM78RegFanDivisors] = kBuiltInFanDivisors;
  regs[kLM78RegFan1Count] = FanCountFromRpm(2600 + 300 * Wave(t, 240, 0.3), kBuiltInFan1Divisor);
  regs[kLM78RegFan2Count] = FanCountFromRpm(4500 + 250 * Wave(t, 150, 1.1), kBuiltInFan2Divisor);
  regs[kLM78RegFan3Count] = FanCountFromRpm(3000 + 150 * Wave(t, 420, 2.2), kFan3Divisor);

  const auto setVolts = [&](const LM78VoltageInput& input, double nominal, double swing,
                            double period) {
    regs[input.reg] =
        RawFromVolts(nominal + swing * Wave(t, period, input.reg), input.microvoltsPerCount);
  };
  setVolts(kVCoreInput, 1.65, 0.02, 90);
  setVolts(kV3_3Input, 3.30, 0.02, 200);
  setVolts(kV5Input, 5.00, 0.03, 260);
  setVolts(kV12Input, 12.00, 0.08, 330);
  setVolts(kV12MInput, -12.00, 0.08, 370);
  setVolts(kV5MInput, -5.00, 0.03, 410);
  return board;
}

BoardState DefaultBoardState() { return BuiltInBoardState(std::chrono::duration<double>(0)); }

}  // namespace sensors
