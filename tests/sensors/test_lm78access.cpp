// SPDX-License-Identifier: GPL-3.0-or-later
// LM78Access: the port traffic of the presence test and register reads, divisors, fan speeds
// and voltages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "LM78Access.h"
#include "RecordingPortDriver.h"

namespace sensors {
namespace {

using testing::PortAccess;
using testing::RecordedBoardTest;
using testing::RecordingPortDriver;

// --- Presence test ------------------------------------------------------------------------------

using LM78TrafficTest = RecordedBoardTest;

// Checks the LM78 code against a simulated board seen through a recording driver: the exact port
// accesses of the presence test and of register reads, the fan divisor fields of register 0x47,
// the fan speed arithmetic and the voltage scaling. Fixture tests set a register on board(), call
// the code, and compare recorder().Accesses() with the expected index writes to port 0x295 and
// reads from port 0x296. The arithmetic tests need no board and sweep every count, divisor and raw
// byte, so each rounding rule is checked over its whole range, not just on samples. The presence
// test writes index 0x20, reads the data port (103 here), then reads 0x295 back and expects the
// same index.
TEST_F(LM78TrafficTest, PresenceTestIsWriteIndexReadDataReadAddress) {
  board().SetLM78Register(0x20, 103);
  EXPECT_TRUE(DetectLM78());
  EXPECT_EQ(recorder().Accesses(),
            (std::vector<PortAccess>{PortAccess::Write(0x295, 0x20), PortAccess::Read(0x296, 103),
                                     PortAccess::Read(0x295, 0x20)}));
}

// One presence scenario: arrange changes the board state or makes the recorder fail chosen ports
// before DetectLM78 runs, and detected is the expected answer.
struct PresenceCase {
  const char* name;
  std::function<void(SimulatedBoard&, RecordingPortDriver&)> arrange;
  bool detected;
};

// Test lists show the case's name or its values.
void PrintTo(const PresenceCase& c, std::ostream* out) { *out << c.name; }

class PresenceTest : public RecordedBoardTest,
                     public ::testing::WithParamInterface<PresenceCase> {};

// Even when every request fails, the count is still three, so a failure early in the sequence does
// not cut the presence test short.
TEST_P(PresenceTest, DetectsOnlyTheIndexReadBackWithTheBusyFlagClear) {
  GetParam().arrange(board(), recorder());
  EXPECT_EQ(DetectLM78(), GetParam().detected);
  EXPECT_EQ(recorder().Requests().size(), 3u);  // always the same three accesses
}

// Only the read-back of 0x295 decides the result: a busy chip, a missing chip or a failed address
// read each give false, while a failed data read still gives true.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresenceTest,
    ::testing::Values(
        PresenceCase{"ChipIdle", [](SimulatedBoard&, RecordingPortDriver&) {}, true},
        PresenceCase{"BusyFlagReads0xA0",
                     [](SimulatedBoard& b, RecordingPortDriver&) {
                       // BoardState is copied out, changed in one field and set back whole, so the
                       // other fields keep their current values.
                       BoardState s = b.State();
                       s.lm78Busy = true;
                       b.SetState(s);
                     },
                     false},
        PresenceCase{"ChipAbsent",
                     [](SimulatedBoard& b, RecordingPortDriver&) {
                       BoardState s = b.State();
                       s.lm78Present = false;
                       b.SetState(s);
                     },
                     false},
        PresenceCase{"AddressReadFails",
                     [](SimulatedBoard&, RecordingPortDriver& r) { r.FailReadsOf(0x295); }, false},
        PresenceCase{"EveryRequestFails",
                     [](SimulatedBoard&, RecordingPortDriver& r) { r.FailEverything(); }, false},
        // The data byte is discarded: its failure does not matter.
        PresenceCase{"OnlyTheDataReadFails",
                     [](SimulatedBoard&, RecordingPortDriver& r) { r.FailReadsOf(0x296); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With no driver open, detection is false and a register read returns kFanCountStalled, so a fan
// read without hardware shows as stalled rather than as a speed.
TEST(LM78WithoutDriver, NothingIsDetectedAndRegistersReadAsStalled) {
  ASSERT_FALSE(PortDriverIsOpen());
  EXPECT_FALSE(DetectLM78());
  EXPECT_EQ(ReadLM78Register(kLM78RegFan2Count), kFanCountStalled);
}

// --- Register reads -----------------------------------------------------------------------------

TEST_F(LM78TrafficTest, ARegisterReadIsWriteIndexThenReadData) {
  board().SetLM78Register(0x29, 0x77);
  EXPECT_EQ(ReadLM78Register(0x29), 0x77);
  // A plain read is two accesses, with no read-back of the address port as in the presence test.
  EXPECT_EQ(recorder().Accesses(), (std::vector<PortAccess>{PortAccess::Write(0x295, 0x29),
                                                            PortAccess::Read(0x296, 0x77)}));
}

TEST_F(LM78TrafficTest, AFailedDataReadGivesTheStalledCount) {
  board().SetLM78Register(0x28, 100);
  recorder().FailReadsOf(0x296);
  // The failing driver writes into the data byte, but the read still returns 0xFF, so the
  // scribbled byte never comes back as a register value.
  recorder().ScribbleOnFailure(true);
  EXPECT_EQ(ReadLM78Register(0x28), 0xFF);
  // 0xFF is a count that FanCountHasSpeed rejects, so a failed read never turns into an RPM.
  EXPECT_FALSE(FanCountHasSpeed(ReadLM78Register(0x28)));
}

// --- Fan divisors -------------------------------------------------------------------------------

struct DivisorCase {
  // Only bits 4 to 7 are set here; the test ORs in every low nibble from 0 to 15.
  std::uint8_t reg47;
  // Expected divisors are 1 shifted left by bits 4-5 for fan 1 and by bits 6-7 for fan 2: 0x90 has
  // 01 and 10, giving 2 and 4.
  std::uint8_t fan1;
  std::uint8_t fan2;
};

void PrintTo(const DivisorCase& c, std::ostream* out) { *out << "reg47=" << int{c.reg47}; }

class FanDivisorTest : public RecordedBoardTest,
                       public ::testing::WithParamInterface<DivisorCase> {};

TEST_P(FanDivisorTest, BitsFourToSevenSelectAndBitsZeroToThreeChangeNothing) {
  const DivisorCase& c = GetParam();
  for (std::uint8_t low = 0; low < 16; ++low) {
    SCOPED_TRACE(::testing::Message() << "register 0x47 = 0x" << std::hex << (c.reg47 | low));
    board().SetLM78Register(kLM78RegFanDivisors, static_cast<std::uint8_t>(c.reg47 | low));
    // The log is cleared after the board write, so it holds only the two divisor calls. Each call
    // reads register 0x47 afresh, which gives two index-write/data-read pairs.
    recorder().Clear();
    EXPECT_EQ(Fan1Divisor(), c.fan1);
    EXPECT_EQ(Fan2Divisor(), c.fan2);
    EXPECT_EQ(recorder().Accesses(),
              (std::vector<PortAccess>{
                  PortAccess::Write(0x295, 0x47), PortAccess::Read(0x296, c.reg47 | low),
                  PortAccess::Write(0x295, 0x47), PortAccess::Read(0x296, c.reg47 | low)}));
  }
}

// 0x60 and 0x30 put different values in the two fields, so swapping fan 1 and fan 2 would fail:
// 0x30 (11, then 00) gives 8 and 1.
INSTANTIATE_TEST_SUITE_P(Register47, FanDivisorTest,
                         ::testing::Values(DivisorCase{0x00, 1, 1}, DivisorCase{0x50, 2, 2},
                                           DivisorCase{0x90, 2, 4}, DivisorCase{0xF0, 8, 8},
                                           DivisorCase{0x60, 4, 2}, DivisorCase{0x30, 8, 1}));

// --- Fan speed ----------------------------------------------------------------------------------

struct SpeedCase {
  std::uint16_t count;
  std::uint16_t divisor;
  // Expected speed is 1350000 / (count x divisor) rounded to nearest with ties to even, or nullopt
  // when the count or the divisor is zero.
  std::optional<std::uint32_t> rpm;
};

void PrintTo(const SpeedCase& c, std::ostream* out) { *out << "count=" << c.count << " divisor=" << c.divisor; }

class FanSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(FanSpeedTest, IsTheRoundedTrueSpeed) {
  const SpeedCase& c = GetParam();
  // EXPECT_EQ on optionals compares presence as well as value, so a nullopt case fails if any
  // number comes back.
  EXPECT_EQ(FanSpeed(c.count, c.divisor), c.rpm) << c.count << " x " << c.divisor;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FanSpeedTest,
    ::testing::Values(SpeedCase{96, 1, 14062},   // 14062.5: the half goes to the even side
                      SpeedCase{48, 2, 14062},   // the same product
                      SpeedCase{135, 2, 5000},   //
                      SpeedCase{42, 1, 32143},   // 32142.86
                      SpeedCase{41, 1, 32927},   // 32926.83: beyond 16 bits signed
                      SpeedCase{1, 1, 1350000},  // the fastest count the chip can give
                      SpeedCase{254, 8, 664},    // 664.37: the slowest measurable
                      SpeedCase{0, 2, std::nullopt}, SpeedCase{0, 1, std::nullopt},
                      SpeedCase{100, 0, std::nullopt}));

TEST(FanSpeed, EveryCountAndDivisorRoundsToTheNearestSpeedWithHalvesToEven) {
  for (std::uint16_t divisor : {1, 2, 4, 8}) {
    // Counts run from 1 to 254 for each divisor; 0 and the stalled count 0xFF carry no speed and
    // are checked separately.
    for (std::uint16_t count = 1; count <= 254; ++count) {
      const auto rpm = FanSpeed(count, divisor);
      ASSERT_TRUE(rpm);
      // |1350000 - rpm x n| <= n / 2, in whole numbers: 2 x |1350000 - rpm x n| <= n.
      const long long n = count * divisor;
      const long long error = 2 * std::llabs(1350000LL - static_cast<long long>(*rpm) * n);
      // This bound accepts both neighbours of a tie; the check that follows picks the even one.
      ASSERT_LE(error, n) << count << " x " << divisor;
      if (error == n) {
        EXPECT_EQ(*rpm % 2, 0u) << count << " x " << divisor;
      }
    }
  }
}

TEST(FanSpeed, CountsWithoutASpeed) {
  // 0 and kFanCountStalled have no speed; 1 and 254, the ends of the swept range, do.
  EXPECT_FALSE(FanCountHasSpeed(0));
  EXPECT_FALSE(FanCountHasSpeed(kFanCountStalled));
  EXPECT_TRUE(FanCountHasSpeed(1));
  EXPECT_TRUE(FanCountHasSpeed(254));
}

// --- Voltages -----------------------------------------------------------------------------------

struct VoltageCase {
  const char* name;
  ReadingId supply;
  std::uint8_t reg;
  std::uint8_t raw;
  // volts is the decimal product of raw and the input's step, e.g. 206 x 16000 microvolts = 3.296.
  double volts;
};

void PrintTo(const VoltageCase& c, std::ostream* out) { *out << c.name << " raw=" << int{c.raw}; }

class VoltageTest : public RecordedBoardTest, public ::testing::WithParamInterface<VoltageCase> {};

TEST_P(VoltageTest, IsTheRegisterTimesItsScaleExactly) {
  const VoltageCase& c = GetParam();
  board().SetLM78Register(c.reg, c.raw);
  EXPECT_EQ(ReadVoltage(c.supply), c.volts);  // the same double as the decimal literal, not just close
  // Each reading is exactly one register read: the index write of c.reg, then its byte.
  EXPECT_EQ(recorder().Accesses(), (std::vector<PortAccess>{PortAccess::Write(0x295, c.reg),
                                                            PortAccess::Read(0x296, c.raw)}));
}

// From these expectations the steps in microvolts are 16000 for VCore and 3.3 V, 26500 for 5 V,
// 61000 for 12 V, -56400 for -12 V and -24200 for -5 V. Raw 0 gives 0.0 on every input.
INSTANTIATE_TEST_SUITE_P(
    Examples, VoltageTest,
    ::testing::Values(VoltageCase{"V3_3", ReadingId::V3_3, 0x22, 206, 3.296},
                      VoltageCase{"V5", ReadingId::V5, 0x23, 189, 5.0085},
                      VoltageCase{"V12", ReadingId::V12, 0x24, 197, 12.017},
                      VoltageCase{"V12M", ReadingId::V12M, 0x25, 213, -12.0132},
                      VoltageCase{"V5M", ReadingId::V5M, 0x26, 207, -5.0094},
                      VoltageCase{"VCore", ReadingId::VCore, 0x20, 103, 1.648},
                      // Just below 3.05 as stored, so it shows as 3.0 with one decimal.
                      VoltageCase{"V12Low", ReadingId::V12, 0x24, 50, 3.05},
                      VoltageCase{"VCoreZero", ReadingId::VCore, 0x20, 0, 0.0},
                      VoltageCase{"V3_3Zero", ReadingId::V3_3, 0x22, 0, 0.0},
                      VoltageCase{"V5Zero", ReadingId::V5, 0x23, 0, 0.0},
                      VoltageCase{"V12Zero", ReadingId::V12, 0x24, 0, 0.0},
                      VoltageCase{"V12MZero", ReadingId::V12M, 0x25, 0, 0.0},
                      VoltageCase{"V5MZero", ReadingId::V5M, 0x26, 0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoltsFromRaw, EveryReadingIsTheDecimalProductRoundedOnce) {
  const LM78VoltageInput inputs[] = {kVCoreInput, kV3_3Input, kV5Input,
                                     kV12Input,   kV12MInput, kV5MInput};
  for (const LM78VoltageInput& input : inputs) {
    for (int raw = 0; raw <= 255; ++raw) {
      // The exact product in decimal (microvolts), read back by the C library.
      const long long microvolts = static_cast<long long>(raw) * input.microvoltsPerCount;
      char text[32];
      std::snprintf(text, sizeof text, "%s%lld.%06lld", microvolts < 0 ? "-" : "",
                    std::llabs(microvolts) / 1000000, std::llabs(microvolts) % 1000000);
      ASSERT_EQ(VoltsFromRaw(static_cast<std::uint8_t>(raw), input.microvoltsPerCount),
                std::strtod(text, nullptr))
          << "register 0x" << std::hex << int{input.reg} << " = " << std::dec << raw;
    }
  }
}

TEST(VoltsFromRaw, TheStoredLowReadingShowsAsThreePointZero) {
  char text[16];
  // This pins the printed form and not just the double: with one decimal, the 12 V reading of raw
  // 50 (3050000 microvolts) shows as 3.0.
  std::snprintf(text, sizeof text, "%.1f", VoltsFromRaw(50, kV12Input.microvoltsPerCount));
  EXPECT_STREQ(text, "3.0");
}

}  // namespace
}  // namespace sensors
