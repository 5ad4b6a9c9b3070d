// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated board's LM78 and bus behaviour, and the built-in board's moving readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "BoardState.h"
#include "LM78Access.h"
#include "PortIO.h"
#include "RecordingPortDriver.h"
#include "SimulatedBoard.h"
#include "SmbusHost.h"

namespace sensors {
namespace {

using namespace std::chrono_literals;
using testing::RecordedBoardTest;

class SimulatedLM78Test : public RecordedBoardTest {
 protected:
  std::uint8_t ReadPort(std::uint16_t port) {
    // Starts at 0x5A so that a read which leaves value untouched cannot pass as the 0x00 or 0xFF
    // that these tests expect.
    std::uint8_t value = 0x5A;
    EXPECT_TRUE(ReadPortByte(port, value));
    return value;
  }
  // Copies the whole board state, lets edit change it and stores it back with SetState. edit is a
  // plain function pointer, so only captureless lambdas convert to it.
  void Change(void (*edit)(BoardState&)) {
    BoardState state = board().State();
    edit(state);
    board().SetState(state);
  }
};

// Writing 0xA7 stores only the low seven bits, 0x27. With lm78Busy set, bit 7 reads back as 1,
// which gives 0xA7 again.
TEST_F(SimulatedLM78Test, TheAddressRegisterKeepsSevenBitsAndShowsTheBusyFlag) {
  WritePortByte(kLM78AddressPort, 0xA7);  // bit 7 is the chip's, not the writer's
  EXPECT_EQ(ReadPort(kLM78AddressPort), 0x27);
  Change([](BoardState& s) { s.lm78Busy = true; });
  EXPECT_EQ(ReadPort(kLM78AddressPort), 0xA7);
}

// The data port reads whichever register the address port last selected. The write of 99 to it
// leaves register 0x27 at 40.
TEST_F(SimulatedLM78Test, TheDataRegisterReadsTheSelectedRegisterAndTakesNoWrites) {
  board().SetLM78Register(0x27, 40);
  board().SetLM78Register(0x28, 120);
  WritePortByte(kLM78AddressPort, 0x27);
  EXPECT_EQ(ReadPort(kLM78DataPort), 40);
  WritePortByte(kLM78DataPort, 99);  // measured values are the chip's own
  EXPECT_EQ(ReadPort(kLM78DataPort), 40);
  WritePortByte(kLM78AddressPort, 0x28);
  EXPECT_EQ(ReadPort(kLM78DataPort), 120);
}

// With lm78Present false, both ports read 0xFF even after a register was selected, and DetectLM78
// fails. Once the chip is put back it succeeds again, so detection looks at the board on each
// call.
TEST_F(SimulatedLM78Test, AnAbsentChipReadsAllOnesOnBothPorts) {
  Change([](BoardState& s) { s.lm78Present = false; });
  WritePortByte(kLM78AddressPort, 0x20);
  EXPECT_EQ(ReadPort(kLM78AddressPort), 0xFF);
  EXPECT_EQ(ReadPort(kLM78DataPort), 0xFF);
  EXPECT_FALSE(DetectLM78());
  Change([](BoardState& s) { s.lm78Present = true; });
  EXPECT_TRUE(DetectLM78());
}

// Unclaimed ports read 0xFF, but the SMBus slave status port must read 0x00, so the board answers
// that port too.
TEST_F(SimulatedLM78Test, PortsNobodyAnswersReadAllOnes) {
  EXPECT_EQ(ReadPort(0x0000), 0xFF);
  EXPECT_EQ(ReadPort(0x0294), 0xFF);
  EXPECT_EQ(ReadPort(0x0297), 0xFF);
  EXPECT_EQ(ReadPort(0xE807), 0xFF);
  EXPECT_EQ(ReadPort(kSmbusSlaveStatusPort), 0x00);
}

// --- The built-in board -------------------------------------------------------------------------

struct Readings {
  // The raw LM78 temperature register, taken as whole degrees.
  int boardCelsius;
  // The LM75 byte reinterpreted as signed, so 0xFB would give -5.
  int cpuCelsius;
  // Speeds of fans 1 to 3, or 0 where FanSpeed yields none.
  std::uint32_t fanRpm[3];
  // Volts in the order VCore, 3.3, 5, 12, -12, -5, which matches nominal in the hours-long test.
  double volts[6];
};

// Converts raw registers with the shared helpers. Fans 1 and 2 take their divisors from the
// divisor register and fan 3 takes the fixed kFan3Divisor. Each voltage uses its input's register
// and its microvolts per count.
Readings ReadingsOf(const BoardState& s) {
  const auto& r = s.lm78Registers;
  const auto rpm = [&](std::uint8_t reg, std::uint16_t divisor) {
    // A count with no speed records a failure and yields 0, so the range check below fails for it
    // as well.
    EXPECT_TRUE(FanCountHasSpeed(r[reg]));
    return FanSpeed(r[reg], divisor).value_or(0);
  };
  const auto volts = [&](const LM78VoltageInput& in) {
    return VoltsFromRaw(r[in.reg], in.microvoltsPerCount);
  };
  return Readings{r[kLM78RegTemperature],
                  static_cast<std::int8_t>(s.lm75Temperature),
                  {rpm(kLM78RegFan1Count, Fan1DivisorFromRaw(r[kLM78RegFanDivisors])),
                   rpm(kLM78RegFan2Count, Fan2DivisorFromRaw(r[kLM78RegFanDivisors])),
                   rpm(kLM78RegFan3Count, kFan3Divisor)},
                  {volts(kVCoreInput), volts(kV3_3Input), volts(kV5Input), volts(kV12Input),
                   volts(kV12MInput), volts(kV5MInput)}};
}

// Samples BuiltInBoardState once a second for four hours, 14400 steps. It checks the ranges, the
// steadiness between neighbouring seconds, and that the board temperature and fan 2 speed each
// take at least five values.
TEST(BuiltInBoard, ReadingsStayPlausibleAndMoveGentlyForHours) {
  const double nominal[6] = {1.65, 3.3, 5.0, 12.0, -12.0, -5.0};
  std::set<int> boardTemperatures;
  std::set<std::uint32_t> cpuFanSpeeds;
  BoardState previous = BuiltInBoardState(0s);
  for (int second = 1; second <= 4 * 3600; ++second) {
    const BoardState state = BuiltInBoardState(std::chrono::seconds(second));
    ASSERT_TRUE(state.lm78Present);
    ASSERT_FALSE(state.lm78Busy);
    ASSERT_EQ(state.smbusBusyPolls, 0u);
    ASSERT_EQ(state.smbusErrorBits, 0);
    const Readings now = ReadingsOf(state);
    // Labels every failure below with the second at which it happened.
    SCOPED_TRACE(::testing::Message() << "after " << second << " s");
    ASSERT_GE(now.boardCelsius, 35);
    ASSERT_LE(now.boardCelsius, 50);
    ASSERT_GE(now.cpuCelsius, 35);
    ASSERT_LE(now.cpuCelsius, 50);
    for (int fan = 0; fan < 3; ++fan) {
      ASSERT_GE(now.fanRpm[fan], 2000u);
      ASSERT_LE(now.fanRpm[fan], 5000u);
    }
    for (int v = 0; v < 6; ++v) {
      // The tolerance scales with the nominal's magnitude: for -12 V it is 0.6, so readings from
      // -12.6 to -11.4 pass.
      ASSERT_NEAR(now.volts[v], nominal[v], std::abs(nominal[v]) * 0.05);  // within 5 %
    }
    // Gently: from one second to the next, no register moves by more than one count.
    for (std::size_t reg = 0; reg < kLM78RegisterCount; ++reg) {
      // The register bytes promote to int before the subtraction, so a step from 0 to 255 counts
      // as 255 and does not wrap to 1.
      ASSERT_LE(std::abs(state.lm78Registers[reg] - previous.lm78Registers[reg]), 1)
          << "register 0x" << std::hex << reg;
    }
    ASSERT_LE(std::abs(state.lm75Temperature - previous.lm75Temperature), 1);
    boardTemperatures.insert(now.boardCelsius);
    // fanRpm[1] is fan 2, which this test treats as the CPU fan.
    cpuFanSpeeds.insert(now.fanRpm[1]);
    previous = state;
  }
  EXPECT_GE(boardTemperatures.size(), 5u);  // it does move
  EXPECT_GE(cpuFanSpeeds.size(), 5u);
}

// The clock starts at one hour, yet the first read gives the state at 0s, so the board's time
// counts from its first clock value. A 200 ms refresh interval means a read 150 ms later must
// still show the old reading.
TEST(BuiltInBoard, MovesWithItsClockAtMostOncePerRefreshInterval) {
  auto now = SimulatedBoard::Clock::time_point{} + 1h;
  SimulatedBoardOptions options;
  // The lambda captures now by reference, so each advance of now below moves the board's clock.
  options.clock = [&now] { return now; };
  options.refreshInterval = 200ms;
  PortDriverSession session(SimulatedBoard::Moving(options));
  ASSERT_TRUE(session.opened());

  const auto boardTemperatureAt = [](std::chrono::seconds t) {
    return BuiltInBoardState(t).lm78Registers[kLM78RegTemperature];
  };
  // Find a moment a little later when the board temperature differs from the start.
  std::chrono::seconds later = 1s;
  while (boardTemperatureAt(later) == boardTemperatureAt(0s)) later += 1s;

  EXPECT_TRUE(DetectLM78());
  EXPECT_EQ(ReadLM78Register(kLM78RegTemperature), boardTemperatureAt(0s));
  now += 150ms;  // within the interval: the readings stand
  const std::uint8_t unchanged = ReadLM78Register(kLM78RegTemperature);
  EXPECT_EQ(unchanged, boardTemperatureAt(0s));
  // This brings the total advance to exactly later, which is at least 1 s and well past the 200 ms
  // interval, so the next read refreshes.
  now += later - 150ms;
  EXPECT_EQ(ReadLM78Register(kLM78RegTemperature), boardTemperatureAt(later));
  // The LM75 reading over SMBus follows the same refreshed state.
  EXPECT_EQ(SmbusReadTemperature().temperature, BuiltInBoardState(later).lm75Temperature);
}

// One thread keeps flipping the temperature register between 30 and 60 while this thread reads it
// 2000 times. Each read must be 30, 60 or the default, because the changer may not have written
// yet.
TEST(SimulatedBoardThreads, ReadingsMayChangeWhileAnotherThreadReads) {
  auto board = std::make_unique<SimulatedBoard>();
  // The raw pointer is taken before the unique_ptr moves into the session, so the changer thread
  // can still reach the board.
  SimulatedBoard* target = board.get();
  PortDriverSession session(std::move(board));
  std::atomic<bool> stop{false};
  std::thread changer([&] {
    // t wraps at 256, which does no harm since only its parity chooses the value.
    for (std::uint8_t t = 0; !stop; ++t)
      target->SetLM78Register(kLM78RegTemperature, t % 2 ? 30 : 60);
  });
  for (int i = 0; i < 2000; ++i) {
    const std::uint8_t t = ReadLM78Register(kLM78RegTemperature);
    ASSERT_TRUE(t == 30 || t == 60 || t == DefaultBoardState().lm78Registers[kLM78RegTemperature]);
  }
  // stop must be set before the join, or the changer loops forever and join never returns.
  stop = true;
  changer.join();
}

}  // namespace
}  // namespace sensors
