// SPDX-License-Identifier: GPL-3.0-or-later
// The lowest and highest values of the readings, and their texts in both units.
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <thread>
#include <QString>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "HistoryStore.h"
#include "ReadingExtremes.h"

// The printer sits in Qt's namespace so that Google Test finds it by argument-dependent lookup and
// shows a failed QString comparison as readable text instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// ---- Lowest and highest ----------------------------------------------------------------------

struct Step {
  bool chipPresent = true;
  ReadingState state = ReadingState::Ok;
  double value = 0;
  // When set, the extremes are reset at 2000 ms just before this pass is added, so only this pass
  // and later ones count.
  bool resetBefore = false;
};

struct ExtremesCase {
  const char* name;
  std::vector<Step> steps;  // the CPU temperature of each pass
  // The lowest and highest are compared only when any is true, so cases with no value can hold
  // zeros there.
  ReadingExtremes::Range expected;
};

// Prints only the case name, so a failure names the row of the table.
void PrintTo(const ExtremesCase& c, std::ostream* out) { *out << c.name; }

class ExtremesOfPasses : public ::testing::TestWithParam<ExtremesCase> {};

TEST_P(ExtremesOfPasses, KeepOnlyValues) {
  const ExtremesCase& c = GetParam();
  ReadingExtremes extremes;
  // The window starts at 1000 ms here; the start time itself is checked in
  // ResetSetsTheTimeAndPassesCompareByIt.
  extremes.Reset(1000);
  for (const Step& step : c.steps) {
    if (step.resetBefore) extremes.Reset(2000);
    Readings readings;
    readings.chipPresent = step.chipPresent;
    // The state is set explicitly so that a non-Ok state can carry a number that must be ignored,
    // such as the 99 in TimeoutIsNoValue.
    readings[ReadingId::CpuTemp] = ReadingValue{step.state, step.value};
    // The fan gets a value on every pass, so any mixing of readings would show up in the CPU
    // temperature's lowest or highest.
    readings.Set(ReadingId::FanCpu, 3000.0);  // another reading is kept apart
    extremes.Add(readings);
  }
  EXPECT_EQ(extremes[ReadingId::CpuTemp].any, c.expected.any);
  if (c.expected.any) {
    EXPECT_EQ(extremes[ReadingId::CpuTemp].lowest, c.expected.lowest);
    EXPECT_EQ(extremes[ReadingId::CpuTemp].highest, c.expected.highest);
  }
  // The board temperature is never set in any pass, so it must stay without a value.
  EXPECT_EQ(extremes[ReadingId::MbTemp].any, false);
  // A pass with the chip absent gives no reading a value, so the fan has one only if at least one
  // pass had the chip present.
  const bool anyPass = [&] {
    for (const Step& s : c.steps)
      if (s.chipPresent) return true;
    return false;
  }();
  EXPECT_EQ(extremes[ReadingId::FanCpu].any, anyPass);
}

// Short aliases keep each row of the table on one line.
constexpr auto kOk = ReadingState::Ok;
constexpr auto kTimeout = ReadingState::Timeout;
constexpr auto kMissing = ReadingState::Missing;

// In ResetForgetsTheEarlierValues, 20 and 90 are added, then the reset drops them before 50, and
// 55 follows, giving {50, 55}. In ResetThenNoValue, the only pass after the reset is a timeout, so
// nothing remains.
INSTANTIATE_TEST_SUITE_P(
    Passes, ExtremesOfPasses,
    ::testing::Values(
        ExtremesCase{"RiseAndFall", {{true, kOk, 40}, {true, kOk, 70}, {true, kOk, 40}}, {true, 40, 70}},
        ExtremesCase{"TimeoutIsNoValue", {{true, kTimeout, 0}, {true, kOk, 50}, {true, kTimeout, 99}}, {true, 50, 50}},
        ExtremesCase{"MissingIsNoValue", {{true, kOk, 45}, {true, kMissing, 0}, {true, kMissing, -3}}, {true, 45, 45}},
        ExtremesCase{"NeverAValue", {{true, kMissing, 0}, {true, kTimeout, 0}}, {false, 0, 0}},
        ExtremesCase{"AbsentChipIsNoValue", {{false, kOk, 90}, {true, kOk, 41}}, {true, 41, 41}},
        ExtremesCase{"BelowZero", {{true, kOk, -5}, {true, kOk, 3}, {true, kOk, -12}}, {true, -12, 3}},
        ExtremesCase{"ResetForgetsTheEarlierValues",
                     {{true, kOk, 20}, {true, kOk, 90}, {true, kOk, 50, true}, {true, kOk, 55}},
                     {true, 50, 55}},
        ExtremesCase{"ResetThenNoValue", {{true, kOk, 20}, {true, kTimeout, 0, true}}, {false, 0, 0}}),
    [](const ::testing::TestParamInfo<ExtremesCase>& info) { return std::string(info.param.name); });

TEST(Extremes, ResetSetsTheTimeAndPassesCompareByIt) {
  ReadingExtremes a;
  a.Reset(1000);
  ReadingExtremes b = a;
  EXPECT_EQ(a, b);
  b.Reset(2000);
  // Equality must cover sinceMs as well as the ranges: b differs from a only by its reset time.
  EXPECT_NE(a, b) << "a reset must reach the window even when the readings stay the same";
  EXPECT_EQ(b.sinceMs, 2000);
}

// ---- Texts -----------------------------------------------------------------------------------

struct TextCase {
  const char* name;
  ReadingKind kind;
  ReadingExtremes::Range range;
  bool celsius;
  // The text is compared in UTF-8 because of the degree sign.
  const char* expected;  // UTF-8
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class ExtremesTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ExtremesTexts, InTheUnitInForce) {
  const TextCase& c = GetParam();
  // The clock text is passed in ready-made, so these cases test only the numbers and units around
  // it.
  EXPECT_EQ(cycletext::ExtremesText(c.kind, c.range, c.celsius, QStringLiteral("14:02")), QString::fromUtf8(c.expected));
}

// Fahrenheit values are rounded to whole degrees: 38 °C gives 100.4, shown as 100; 71 gives 159.8,
// shown as 160; −5 gives 23; 0 gives 32. Voltages keep one decimal (−12.14 becomes −12.1). Fan
// speeds have no unit. A range with no value gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExtremesTexts,
    ::testing::Values(
        TextCase{"Celsius", ReadingKind::Temperature, {true, 38, 71}, true, "Lowest 38°C, highest 71°C since 14:02"},
        TextCase{"Fahrenheit", ReadingKind::Temperature, {true, 38, 71}, false,
                 "Lowest 100°F, highest 160°F since 14:02"},
        TextCase{"BelowZeroFahrenheit", ReadingKind::Temperature, {true, -5, 0}, false,
                 "Lowest 23°F, highest 32°F since 14:02"},
        TextCase{"Fan", ReadingKind::Fan, {true, 2045, 4500}, true, "Lowest 2045, highest 4500 since 14:02"},
        TextCase{"NegativeSupply", ReadingKind::Voltage, {true, -12.14, -11.86}, true,
                 "Lowest -12.1v, highest -11.9v since 14:02"},
        TextCase{"NoValueYet", ReadingKind::Temperature, {false, 0, 0}, true, ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(Extremes, ClockTextIsLocalHoursAndMinutes) {
  const QDateTime local(QDate(2026, 12, 13), QTime(14, 2, 59));
  // Seconds are dropped rather than rounded, so 14:02:59 still reads 14:02.
  EXPECT_EQ(cycletext::ClockText(local.toMSecsSinceEpoch()), QStringLiteral("14:02"));
  const QDateTime morning(QDate(2026, 12, 13), QTime(7, 5));
  // The hour is zero-padded to two digits.
  EXPECT_EQ(cycletext::ClockText(morning.toMSecsSinceEpoch()), QStringLiteral("07:05"));
}

}  // namespace

// ---- The history store -----------------------------------------------------------------------

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

// Every reading with a value that follows the time, or none while in a gap.
Readings AllReadingsAt(std::int64_t ms, bool gap) {
  // The chip stays present during a gap; only the values are left unset, so the gap is missing
  // values and not a missing chip.
  Readings readings;
  readings.chipPresent = true;
  for (const ReadingInfo& info : kReadingTable)
    if (!gap) readings.Set(info.id, static_cast<double>((ms / kSecond) % 60));
  return readings;
}

struct StoreCase {
  const char* name;
  std::int64_t cycleMs;   // time between cycles
  int update;             // the Update setting
  std::int64_t spanMs;    // how long the cycles run
  std::size_t fine;       // samples of the last hour (the open one included)
  std::size_t minutes;    // minutes (the open one included)
  std::int64_t gapFrom = -1, gapTo = -1;        // readings without values in [from, to)
  std::int64_t wallJumpAt = -1, wallJumpBy = 0;  // the wall clock set forward or back
};

void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }

class StoreBounds : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreBounds, KeepsTheLastHourAndOneTripleAMinuteForADay) {
  const StoreCase& c = GetParam();
  HistoryStore store;
  // Wall time is steady time plus this offset, so a wall-clock jump changes only the offset.
  std::int64_t wallOffset = 1'700'000'000'000;
  std::int64_t previousWall = 0;
  for (std::int64_t t = 0; t < c.spanMs; t += c.cycleMs) {
    // Applies the jump once, on the first cycle at or after wallJumpAt. At one-second cycles with
    // the jump at 30 minutes, only t = 1,800,000 meets both bounds.
    if (c.wallJumpAt >= 0 && t >= c.wallJumpAt && t - c.cycleMs < c.wallJumpAt) wallOffset += c.wallJumpBy;
    const bool gap = t >= c.gapFrom && t < c.gapTo;
    store.Add(AllReadingsAt(t, gap), t, t + wallOffset, HistoryStore::SlotFor(c.update));
    // Keeps the newest cycle's wall time for the check that the newest sample carries it.
    previousWall = t + wallOffset;
  }
  const auto fine = store.Fine();
  const auto minutes = store.Minutes();
  EXPECT_EQ(fine.size(), c.fine);
  EXPECT_EQ(minutes.size(), c.minutes);
  ASSERT_FALSE(fine.empty());
  // The time of the newest cycle: for an hour at 1 s, (3,600,000 − 1) / 1000 × 1000 = 3,599,000;
  // at 250 ms it is 3,599,750.
  const std::int64_t last = (c.spanMs - 1) / c.cycleMs * c.cycleMs;
  // Nothing older than an hour / a day, and the newest cycle is there, at its wall time.
  EXPECT_LE(last - fine.front().steadyMs, HistoryStore::kFineSpanMs);
  EXPECT_LE(last - minutes.front().steadyMs, HistoryStore::kCoarseSpanMs);
  // The newest fine sample is the open one, so it lies within one slot of the last cycle.
  EXPECT_LE(last - fine.back().steadyMs, HistoryStore::SlotFor(c.update));
  EXPECT_LE(previousWall - fine.back().wallMs, HistoryStore::SlotFor(c.update));
  // Steady times must rise strictly even when the wall clock jumps back.
  for (std::size_t i = 1; i < fine.size(); ++i) ASSERT_LT(fine[i - 1].steadyMs, fine[i].steadyMs);
  // A gap is a gap in every tier; outside it every sample has all eleven readings.
  for (const auto* tier : {&fine, &minutes}) {
    for (const HistoryStore::Sample& s : *tier) {
      // A minute counts as in the gap only if all of it lies inside, and as clear only if all of
      // it lies outside; minutes across a gap edge are checked by neither.
      const bool inGap = s.steadyMs >= c.gapFrom && s.steadyMs + kMinute <= c.gapTo;
      const bool clear = s.steadyMs + kMinute <= c.gapFrom || s.steadyMs >= c.gapTo;
      for (const HistoryStore::Triple& v : s.values) {
        // Fine samples are checked by their start time alone, since a fine sample is shorter than
        // the minute.
        if (tier == &fine && s.steadyMs >= c.gapFrom && s.steadyMs < c.gapTo) {
          EXPECT_FALSE(v.has()) << s.steadyMs;
        }
        if (inGap) {
          EXPECT_FALSE(v.has()) << s.steadyMs;
        }
        if (clear) {
          ASSERT_TRUE(v.has()) << s.steadyMs;
        }
      }
    }
  }
}

// At one second an hour gives 3600 fine samples and 60 minutes. With an Update of 0, cycles 10 ms
// apart still give 3600 samples, so samples are a second apart; an Update of 10 gives 14,400, a
// sample per quarter second. Runs past the hour keep the full hour plus the open sample (3601, or
// 61 at one-minute cycles). The wall-clock cases keep the same counts, so the tiers follow steady
// time.
INSTANTIATE_TEST_SUITE_P(
    Intervals, StoreBounds,
    ::testing::Values(
        StoreCase{"HourAtOneSecond", kSecond, 1000, kHour, 3600, 60},
        StoreCase{"HourAt250ms", 250, 250, kHour, 14400, 60},
        StoreCase{"HourBackToBackCombinedPerSecond", 10, 0, kHour, 3600, 60},
        StoreCase{"HourAt10msCombinedPerQuarterSecond", 10, 10, kHour, 14400, 60},
        StoreCase{"DayAtOneSecond", kSecond, 1000, 24 * kHour, 3601, 1440},
        StoreCase{"TwoDaysAtOneMinute", kMinute, 60000, 48 * kHour, 61, 1441},
        StoreCase{"GapOfNotAvailable", kSecond, 1000, kHour, 3600, 60, 10 * kMinute, 20 * kMinute},
        StoreCase{"WallClockSetBackTwoHours", kSecond, 1000, kHour, 3600, 60, -1, -1, 30 * kMinute, -2 * kHour},
        StoreCase{"WallClockSetForwardADay", kSecond, 1000, 2 * kHour, 3601, 120, -1, -1, 90 * kMinute, 24 * kHour}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

TEST(Store, AMinuteIsItsLowestAverageAndHighestOfTheValuesOnly) {
  HistoryStore store;
  std::vector<HistoryStore::Sample> closed;
  // Collects each minute as it closes.
  store.OnMinuteClosed([&](const HistoryStore::Sample& s) { closed.push_back(s); });
  // The bound includes 60 s, making 61 cycles; the cycle at 60 s opens a second minute, which
  // closes the first.
  for (std::int64_t t = 0; t <= kMinute; t += kSecond) {
    Readings readings;
    readings.chipPresent = true;
    readings.Set(ReadingId::CpuTemp, static_cast<double>(t / kSecond));  // 0 .. 59, then 60
    // Every tenth second the board temperature is a timeout carrying 99, which must not reach the
    // highest.
    if (t % (10 * kSecond) == 0) readings[ReadingId::MbTemp] = ReadingValue{ReadingState::Timeout, 99};
    else readings.Set(ReadingId::MbTemp, 30.0);
    // The wall time starts at 5000, so the closed minute's wall time is that of its first cycle.
    store.Add(readings, t, 5000 + t, HistoryStore::SlotFor(1000));
  }
  ASSERT_EQ(closed.size(), 1u);
  const HistoryStore::Triple cpu = closed[0].values[IndexOf(ReadingId::CpuTemp)];
  EXPECT_EQ(cpu.lowest, 0.f);
  // The mean of 0 through 59 is 1770 / 60 = 29.5.
  EXPECT_FLOAT_EQ(cpu.average, 29.5f);
  EXPECT_EQ(cpu.highest, 59.f);
  const HistoryStore::Triple mb = closed[0].values[IndexOf(ReadingId::MbTemp)];
  EXPECT_EQ(mb.highest, 30.f) << "a T/O is no value";
  // A reading never set in the minute has no value in it.
  EXPECT_FALSE(closed[0].values[IndexOf(ReadingId::V5)].has());
  EXPECT_EQ(closed[0].wallMs, 5000);
  // The open minute is read with the closed ones.
  const auto minutes = store.Minutes();
  ASSERT_EQ(minutes.size(), 2u);
  // The open minute holds only the 60 s cycle, so its average is 60.
  EXPECT_EQ(minutes[1].values[IndexOf(ReadingId::CpuTemp)].average, 60.f);
}

TEST(Store, FullDayOfElevenReadingsStaysUnderFourMegabytes) {
  HistoryStore store;
  const std::int64_t slot = HistoryStore::SlotFor(250);
  // Steady and wall times are equal here; only the store's size matters.
  for (std::int64_t t = 0; t < 24 * kHour; t += slot) store.Add(AllReadingsAt(t, false), t, t, slot);
  // The full ring of fine samples plus the open one.
  EXPECT_EQ(store.Fine().size(), HistoryStore::kMaxFineSamples + 1);
  const std::size_t bytes = store.MemoryBytes();
  EXPECT_LT(bytes, 4u * 1024 * 1024);
  // Reports the size so that changes in memory use show up in the test output.
  std::printf("full store: %zu bytes\n", bytes);
}

}  // namespace

TEST(Store, AShorterPeriodCopiesOnlyItsOwnSamples) {
  HistoryStore store;
  // Starts five hours in, so that the times are far from zero.
  const std::int64_t start = 5 * kHour;
  std::int64_t now = start;
  // Ten minutes at one second each: 600 cycles.
  for (; now < start + 10 * kMinute; now += kSecond)
    store.Add(AllReadingsAt(now, false), now, now + 1'700'000'000'000, HistoryStore::SlotFor(1000));
  const std::int64_t last = now - kSecond;
  // The values are five minutes back, exactly the newest sample, one millisecond past it (an empty
  // result), and before any sample (every sample).
  for (const std::int64_t since : {last - 5 * kMinute, last, last + 1, start - kHour}) {
    const std::vector<HistoryStore::Sample> all = store.Fine();
    const std::vector<HistoryStore::Sample> part = store.FineSince(since);
    // The expected count is taken by filtering the full copy, so FineSince must agree with Fine on
    // every boundary.
    const auto expected = std::count_if(all.begin(), all.end(), [since](const auto& s) { return s.steadyMs >= since; });
    ASSERT_EQ(static_cast<std::ptrdiff_t>(part.size()), expected) << "since " << since - start;
    if (!part.empty()) {
      EXPECT_GE(part.front().steadyMs, since);
      // A part that is not empty always ends at the newest sample.
      EXPECT_EQ(part.back().steadyMs, all.back().steadyMs);
    }
  }
}

// ---- Every input in the store ----------------------------------------------------------------

namespace {

// A machine of n inputs on devices of eight inputs each: "chip0/temp0", "chip0/temp1", ...
std::shared_ptr<SensorInputLayout> LayoutOf(std::size_t n, std::uint64_t generation = 1) {
  // With n = 10 this builds chip0 holding temp0 to temp7 and chip1 holding temp8 and temp9; each
  // input points at its device by i / 8.
  auto layout = std::make_shared<SensorInputLayout>();
  layout->generation = generation;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 8 == 0) {
      const std::string chip = "chip" + std::to_string(i / 8);
      // The last string is what the store's lines carry as device, as the check of the device
      // field in KeyOf-based series shows.
      layout->devices.push_back({chip, "nct6798", "/sys/devices/" + chip, "", "Mainboard (nct6798)"});
    }
    layout->inputs.push_back({static_cast<std::uint32_t>(i / 8), "temp" + std::to_string(i), "", InputUnit::Celsius});
  }
  return layout;
}

// Matches LayoutOf's naming: input 9 has the key "chip1/temp9".
std::string KeyOf(std::size_t i) { return "chip" + std::to_string(i / 8) + "/temp" + std::to_string(i); }

using InputValueAt = std::optional<double> (*)(std::int64_t ms, std::size_t input);

// The seconds since the start, a hundred apart per input.
std::optional<double> Rising(std::int64_t ms, std::size_t input) {
  // Input 1 at 5 s gives 105.
  return static_cast<double>(ms / kSecond) + 100.0 * static_cast<double>(input);
}
// As Rising, but input 1 has no value from 4 s to 8 s.
std::optional<double> SecondGapped(std::int64_t ms, std::size_t input) {
  // Input 1 has no value at 4, 5, 6 and 7 s.
  if (input == 1 && ms >= 4 * kSecond && ms < 8 * kSecond) return std::nullopt;
  return Rising(ms, input);
}

struct InputCheck {
  bool minutes;  // which tier
  std::size_t sample;
  std::size_t input;
  std::optional<HistoryStore::Triple> expected;  // none: no value in the sample
};

struct InputCase {
  const char* name;
  std::int64_t cycleMs;
  std::int64_t spanMs;
  InputValueAt value;
  std::size_t fine;     // samples of the last hour, the open one included
  std::size_t minutes;  // minutes, the open one included
  std::vector<InputCheck> checks;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class StoreInputs : public ::testing::TestWithParam<InputCase> {};

TEST_P(StoreInputs, KeepEachInputsSamplesAndMinutesBesideTheReadings) {
  const InputCase& c = GetParam();
  HistoryStore store;
  SensorInputs inputs;
  inputs.layout = LayoutOf(2);
  for (std::int64_t t = 0; t < c.spanMs; t += c.cycleMs) {
    // The values are cleared every cycle, so a nullopt from the value function leaves the input
    // without a value.
    inputs.values.assign(2, {});
    for (std::size_t i = 0; i < 2; ++i) inputs.values[i].value = c.value(t, i);
    store.Add(AllReadingsAt(t, false), t, t + 1'700'000'000'000, HistoryStore::SlotFor(1000), &inputs);
  }
  // The middle key names no held input and must be left out of the result.
  const std::vector<std::string> keys{KeyOf(1), "chip9/temp99", KeyOf(0)};
  const InputSeries fine = store.InputsFineSince(keys, 0);
  const InputSeries minutes = store.InputMinutes(keys);
  for (const InputSeries* tier : {&fine, &minutes}) {
    // The asked-for inputs that are held, in the order asked; one value per stamp.
    ASSERT_EQ(tier->lines.size(), 2u);
    EXPECT_EQ(tier->lines[0].key, KeyOf(1));
    EXPECT_EQ(tier->lines[1].key, KeyOf(0));
    EXPECT_EQ(tier->lines[0].caption, "temp1");
    EXPECT_EQ(tier->lines[0].device, "Mainboard (nct6798)");
    for (const auto& line : tier->lines) ASSERT_EQ(line.values.size(), tier->stamps.size());
    for (std::size_t i = 1; i < tier->stamps.size(); ++i) ASSERT_LT(tier->stamps[i - 1].steadyMs, tier->stamps[i].steadyMs);
    // Each stamp keeps both clocks; the newest one's difference is the wall offset used in Add.
    EXPECT_EQ(tier->stamps.back().wallMs - tier->stamps.back().steadyMs, 1'700'000'000'000);
  }
  EXPECT_EQ(fine.stamps.size(), c.fine);
  EXPECT_EQ(minutes.stamps.size(), c.minutes);
  // The readings' own tiers are as they were without the inputs.
  EXPECT_EQ(store.Minutes().size(), c.minutes);
  for (const InputCheck& check : c.checks) {
    const InputSeries& tier = check.minutes ? minutes : fine;
    ASSERT_LT(check.sample, tier.stamps.size());
    // The lines follow the asked order: input 1 first, then input 0.
    const HistoryStore::Triple got = tier.lines[check.input == 0 ? 1 : 0].values[check.sample];
    const std::string where = std::string(check.minutes ? "minute " : "sample ") + std::to_string(check.sample) +
                              " of input " + std::to_string(check.input);
    if (!check.expected) {
      EXPECT_FALSE(got.has()) << where;
      continue;
    }
    ASSERT_TRUE(got.has()) << where;
    EXPECT_FLOAT_EQ(got.lowest, check.expected->lowest) << where;
    EXPECT_FLOAT_EQ(got.average, check.expected->average) << where;
    EXPECT_FLOAT_EQ(got.highest, check.expected->highest) << where;
  }
}

// Inputs get one sample per two seconds at this slot. In TwoCyclesPerSample, sample 1 covers 2 and
// 3 s, giving {2, 2.5, 3}; input 1 adds 100; sample 4 is the open one (8 and 9 s); the open minute
// holds 0 to 9 s. In MinutesAreLowestAverageHighest, minute 1 of input 1 spans 160 to 219,
// averaging 189.5, and minute 2 holds only the 120 s cycle. In GapInOneInput, minute 0 of input 1
// averages the 16 values 100–103 and 108–119: 1768 / 16 = 110.5. Two hours at 5 s keep 720 samples
// plus the open one, the last at 7195 s.
INSTANTIATE_TEST_SUITE_P(
    Passes, StoreInputs,
    ::testing::Values(
        // Two cycles a second apart share a two-second sample; the open one is read last.
        InputCase{"TwoCyclesPerSample", kSecond, 10 * kSecond, Rising, 5, 1,
                  {{false, 1, 0, HistoryStore::Triple{2, 2.5, 3}},
                   {false, 1, 1, HistoryStore::Triple{102, 102.5, 103}},
                   {false, 4, 0, HistoryStore::Triple{8, 8.5, 9}},
                   {true, 0, 0, HistoryStore::Triple{0, 4.5, 9}}}},
        InputCase{"MinutesAreLowestAverageHighest", kSecond, 2 * kMinute + kSecond, Rising, 61, 3,
                  {{true, 0, 0, HistoryStore::Triple{0, 29.5, 59}},
                   {true, 1, 1, HistoryStore::Triple{160, 189.5, 219}},
                   {true, 2, 0, HistoryStore::Triple{120, 120, 120}}}},
        // Slower cycles than the slot: one sample each.
        InputCase{"OneSamplePerSlowCycle", 5 * kSecond, kMinute, Rising, 12, 1,
                  {{false, 3, 0, HistoryStore::Triple{15, 15, 15}}}},
        // An input without values is a gap in its samples only; its minute has the rest.
        InputCase{"GapInOneInput", kSecond, 20 * kSecond, SecondGapped, 10, 1,
                  {{false, 2, 1, std::nullopt},
                   {false, 3, 1, std::nullopt},
                   {false, 2, 0, HistoryStore::Triple{4, 4.5, 5}},
                   {false, 4, 1, HistoryStore::Triple{108, 108.5, 109}},
                   {true, 0, 1, HistoryStore::Triple{100, 110.5, 119}}}},
        // Two hours: the last hour's samples and two hours of minutes stay.
        InputCase{"TwoHoursAgeTheHour", 5 * kSecond, 2 * kHour, Rising, 721, 120,
                  {{false, 720, 0, HistoryStore::Triple{7195, 7195, 7195}}}}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

TEST(StoreInputs, AreKeptByKeyAcrossANewLayoutAndNoMoreThanTheCap) {
  HistoryStore store;
  SensorInputs inputs;
  // Eight inputs past the cap, on one more device.
  inputs.layout = LayoutOf(InputHistory::kMaxInputs + 8);
  inputs.values.assign(inputs.layout->inputs.size(), {});
  for (std::size_t i = 0; i < inputs.values.size(); ++i) inputs.values[i].value = static_cast<double>(i);
  // Empty readings: only the inputs matter here.
  store.Add(Readings{}, 0, 0, HistoryStore::SlotFor(1000), &inputs);
  EXPECT_EQ(store.InputCount(), InputHistory::kMaxInputs);
  const std::vector<std::string> lastKept{KeyOf(InputHistory::kMaxInputs - 1)};
  // Inputs are kept in layout order until the cap, so the first one past it is not held.
  EXPECT_EQ(store.InputsFineSince({KeyOf(InputHistory::kMaxInputs)}, 0).lines.size(), 0u) << "over the cap";

  // A rescan that finds the inputs in the opposite order: each keeps its own past.
  auto reversed = std::make_shared<SensorInputLayout>(*inputs.layout);
  // A new generation marks a new layout; each input must still be matched by its key, not by its
  // position.
  reversed->generation = 2;
  std::reverse(reversed->inputs.begin(), reversed->inputs.end());
  SensorInputs after;
  after.layout = reversed;
  after.values.assign(reversed->inputs.size(), {});
  // Input i of the reversed layout is the original input size − 1 − i, so each input's value is
  // 1000 plus its original index.
  for (std::size_t i = 0; i < after.values.size(); ++i) after.values[i].value = 1000.0 + static_cast<double>(after.values.size() - 1 - i);
  store.Add(Readings{}, 5 * kSecond, 5 * kSecond, HistoryStore::SlotFor(1000), &after);
  EXPECT_EQ(store.InputCount(), InputHistory::kMaxInputs);
  // Input 3 had 3 at 0 s and 1003 at 5 s; the last kept input must likewise have carried on from
  // its own past.
  const InputSeries series = store.InputsFineSince({KeyOf(3), lastKept[0]}, 0);
  ASSERT_EQ(series.lines.size(), 2u);
  ASSERT_EQ(series.stamps.size(), 2u);
  EXPECT_EQ(series.lines[0].values[0].average, 3.f);
  EXPECT_EQ(series.lines[0].values[1].average, 1003.f);
  EXPECT_EQ(series.lines[1].values[1].average, 1000.f + static_cast<float>(InputHistory::kMaxInputs - 1));

  // An input gone from the next scan has no value from then on.
  SensorInputs fewer;
  // Generation 3 holds only inputs 0 and 1.
  fewer.layout = LayoutOf(2, 3);
  fewer.values.assign(2, {});
  fewer.values[0].value = 7;
  fewer.values[1].value = 8;
  store.Add(Readings{}, 10 * kSecond, 10 * kSecond, HistoryStore::SlotFor(1000), &fewer);
  const InputSeries later = store.InputsFineSince({KeyOf(1), KeyOf(3)}, 0);
  // Cycles at 0, 5 and 10 s fall in separate two-second samples.
  ASSERT_EQ(later.stamps.size(), 3u);
  EXPECT_EQ(later.lines[0].values[2].average, 8.f);
  // Input 3 is still held, but it has no value in the sample taken after it disappeared.
  EXPECT_FALSE(later.lines[1].values[2].has());
}

// An input that a later scan brings has no value in the samples before it; its column grows
// with the others' and wraps with them once the hour's ring is full.
TEST(StoreInputs, AnInputSeenLaterHasNoValueBeforeItAndWrapsWithTheOthers) {
  HistoryStore store;
  SensorInputs one{LayoutOf(1), std::vector<SensorInputValue>(1)};
  SensorInputs two{LayoutOf(2), std::vector<SensorInputValue>(2)};
  const std::int64_t slot = HistoryStore::SlotFor(1000);
  // Input 1 first appears at 3 minutes.
  for (std::int64_t t = 0; t < 90 * kMinute; t += 2 * kSecond) {  // 2700 samples: past the ring's end
    SensorInputs& inputs = t < 3 * kMinute ? one : two;
    for (std::size_t i = 0; i < inputs.values.size(); ++i) inputs.values[i].value = Rising(t, i);
    store.Add(AllReadingsAt(t, false), t, t, slot, &inputs);
  }
  const InputSeries minutes = store.InputMinutes({KeyOf(0), KeyOf(1)});
  ASSERT_EQ(minutes.lines.size(), 2u);
  ASSERT_EQ(minutes.stamps.size(), 90u);
  for (std::size_t m = 0; m < minutes.stamps.size(); ++m) {
    EXPECT_TRUE(minutes.lines[0].values[m].has()) << "minute " << m;
    // Minutes 0 to 2 ended before input 1 existed.
    EXPECT_EQ(minutes.lines[1].values[m].has(), m >= 3) << "minute " << m;
  }
  const InputSeries fine = store.InputsFineSince({KeyOf(1)}, 0);
  ASSERT_EQ(fine.lines.size(), 1u);
  // Enough samples to show that the ring has wrapped, past the 1700 it can hold.
  ASSERT_GT(fine.stamps.size(), 1700u);
  for (std::size_t i = 0; i < fine.stamps.size(); ++i) {
    ASSERT_TRUE(fine.lines[0].values[i].has()) << "sample " << i;
    // Each value matches Rising at its own stamp, so after wrapping the column is still aligned
    // with the stamps.
    EXPECT_FLOAT_EQ(fine.lines[0].values[i].average, static_cast<float>(*Rising(fine.stamps[i].steadyMs, 1)))
        << "sample " << i;
  }
}

TEST(StoreInputs, ASourceWithoutInputsHoldsNothingForThem) {
  HistoryStore store;
  const SensorInputs none;
  // A default SensorInputs has no layout, so nothing is stored for inputs even though readings are
  // added.
  for (std::int64_t t = 0; t < 10 * kMinute; t += kSecond) store.Add(AllReadingsAt(t, false), t, t, 250, &none);
  EXPECT_EQ(store.InputMemoryBytes(), 0u);
  EXPECT_TRUE(store.InputMinutes({KeyOf(0)}).stamps.empty());
}

// What a day of the inputs costs: the big desktop's sixty, and the most the store ever holds.
TEST(StoreInputs, ADayOfSixtyInputsAndTheCapStayBounded) {
  // One input, sixty inputs, and forty past the cap.
  for (const std::size_t n : {std::size_t{1}, std::size_t{60}, InputHistory::kMaxInputs + 40}) {
    HistoryStore store;
    SensorInputs inputs;
    inputs.layout = LayoutOf(n);
    inputs.values.assign(n, {});
    const std::int64_t slot = HistoryStore::SlotFor(1000);
    // Five minutes past a day, so that both rings are full and have wrapped.
    for (std::int64_t t = 0; t < 24 * kHour + 5 * kMinute; t += kSecond) {
      // Values cycle through 0 to 89 and differ between inputs.
      for (std::size_t i = 0; i < n; ++i) inputs.values[i].value = static_cast<double>((t / kSecond + i) % 90);
      store.Add(AllReadingsAt(t, false), t, t, slot, &inputs);
    }
    const std::size_t kept = std::min(n, InputHistory::kMaxInputs);
    ASSERT_EQ(store.InputCount(), kept);
    const InputSeries day = store.InputMinutes({KeyOf(kept - 1)});
    ASSERT_EQ(day.lines.size(), 1u);
    // A day of minutes as the readings have, and an hour of one sample per two seconds.
    EXPECT_EQ(day.stamps.size(), 1440u);
    EXPECT_EQ(day.stamps.size(), store.Minutes().size());
    // An hour at one sample per two seconds.
    EXPECT_EQ(store.InputsFineSince({KeyOf(0)}, 0).stamps.size(), 1800u);
    const std::size_t bytes = store.InputMemoryBytes();
    // Two rings of triples per input, the stamps once.
    const std::size_t perInput = (InputHistory::kFineCapacity + InputHistory::kMinuteCapacity) * sizeof(HistoryStore::Triple);
    EXPECT_GE(bytes, kept * perInput);
    // Allows 512 bytes of overhead per input and 64 KiB shared.
    EXPECT_LT(bytes, kept * (perInput + 512) + 64 * 1024);
    std::printf("a day of %zu inputs (%zu kept): %zu bytes, %zu per input\n", n, kept, bytes, bytes / kept);
  }
}

}  // namespace

namespace {

// The monitoring thread adds while the GUI thread copies (run under ThreadSanitizer too).
TEST(StoreInputs, AddAndCopiesFromTwoThreads) {
  HistoryStore store;
  std::atomic<bool> done{false};
  std::thread monitor([&] {
    SensorInputs inputs;
    inputs.layout = LayoutOf(16);
    inputs.values.assign(16, {});
    for (std::int64_t t = 0; t < 30 * kMinute; t += kSecond) {
      // A rescan now and then, as when a device comes or goes.
      if (t % (5 * kMinute) == 0) inputs.layout = LayoutOf(16, static_cast<std::uint64_t>(t));
      for (std::size_t i = 0; i < 16; ++i) inputs.values[i].value = static_cast<double>(i);
      store.Add(AllReadingsAt(t, false), t, t, HistoryStore::SlotFor(1000), &inputs);
    }
    // Set only after the last Add, so the copies below run alongside the adding.
    done = true;
  });
  std::size_t copies = 0;
  while (!done) {
    const InputSeries fine = store.InputsFineSince({KeyOf(3)}, 0);
    const InputSeries day = store.InputMinutes({KeyOf(3)});
    for (const InputSeries* tier : {&fine, &day})
      for (const auto& line : tier->lines) ASSERT_EQ(line.values.size(), tier->stamps.size());
    ++copies;
  }
  monitor.join();
  EXPECT_GT(copies, 0u);
  const InputSeries fine = store.InputsFineSince({KeyOf(3)}, 0);
  ASSERT_EQ(fine.lines.size(), 1u);
  // 1800 one-second cycles, two per sample.
  EXPECT_EQ(fine.stamps.size(), 900u);  // half an hour, a sample per two seconds
  // Input 3 is always 3, so any mixing of inputs across a rescan would show up here.
  for (const HistoryStore::Triple& t : fine.lines[0].values) EXPECT_EQ(t.average, 3.f);
}

}  // namespace
