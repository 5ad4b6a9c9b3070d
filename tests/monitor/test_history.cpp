// The lowest and highest values of the readings, and their texts in both units.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <ostream>
#include <vector>

#include "ReadingExtremes.h"

// PrintTo sits in Qt's namespace so that gtest's lookup finds it for QString. A failed comparison
// then shows the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// ---- Lowest and highest ----------------------------------------------------------------------

struct Step {
  // One pass of readings. When resetBefore is set, the window is reset to time 2000 before this
  // pass is added.
  bool chipPresent = true;
  ReadingState state = ReadingState::Ok;
  double value = 0;
  bool resetBefore = false;
};

struct ExtremesCase {
  const char* name;
  std::vector<Step> steps;  // the CPU temperature of each pass
  // When any is false, lowest and highest are not compared, so their values here do not matter.
  ReadingExtremes::Range expected;
};

void PrintTo(const ExtremesCase& c, std::ostream* out) { *out << c.name; }

class ExtremesOfPasses : public ::testing::TestWithParam<ExtremesCase> {};

// A trace of ResetForgetsTheEarlierValues: 20 and 90 are added, then the reset comes, then 50 and
// 55 are added. The expected range is therefore 50 to 55, not 20 to 90.
TEST_P(ExtremesOfPasses, KeepOnlyValues) {
  const ExtremesCase& c = GetParam();
  ReadingExtremes extremes;
  extremes.Reset(1000);
  for (const Step& step : c.steps) {
    if (step.resetBefore) extremes.Reset(2000);
    Readings readings;
    readings.chipPresent = step.chipPresent;
    readings[ReadingId::CpuTemp] = ReadingValue{step.state, step.value};
    readings.Set(ReadingId::FanCpu, 3000.0);  // another reading is kept apart
    extremes.Add(readings);
  }
  EXPECT_EQ(extremes[ReadingId::CpuTemp].any, c.expected.any);
  if (c.expected.any) {
    EXPECT_EQ(extremes[ReadingId::CpuTemp].lowest, c.expected.lowest);
    EXPECT_EQ(extremes[ReadingId::CpuTemp].highest, c.expected.highest);
  }
  // MbTemp is never set in any pass, so it must never get a value.
  EXPECT_EQ(extremes[ReadingId::MbTemp].any, false);
  // The fan reading should have a value exactly when at least one pass had the chip present.
  const bool anyPass = [&] {
    for (const Step& s : c.steps)
      if (s.chipPresent) return true;
    return false;
  }();
  EXPECT_EQ(extremes[ReadingId::FanCpu].any, anyPass);
}

constexpr auto kOk = ReadingState::Ok;
constexpr auto kTimeout = ReadingState::Timeout;
constexpr auto kMissing = ReadingState::Missing;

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

// A copy compares equal. Resetting the copy alone makes it differ, even though no readings were
// added in between.
TEST(Extremes, ResetSetsTheTimeAndPassesCompareByIt) {
  ReadingExtremes a;
  a.Reset(1000);
  ReadingExtremes b = a;
  EXPECT_EQ(a, b);
  b.Reset(2000);
  EXPECT_NE(a, b) << "a reset must reach the window even when the readings stay the same";
  EXPECT_EQ(b.sinceMs, 2000);
}

// ---- Texts -----------------------------------------------------------------------------------

struct TextCase {
  const char* name;
  ReadingKind kind;
  ReadingExtremes::Range range;
  bool celsius;
  // UTF-8 is needed for the degree sign, and the text is converted with QString::fromUtf8 before
  // comparing.
  const char* expected;  // UTF-8
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class ExtremesTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ExtremesTexts, InTheUnitInForce) {
  const TextCase& c = GetParam();
  EXPECT_EQ(cycletext::ExtremesText(c.kind, c.range, c.celsius, QStringLiteral("14:02")), QString::fromUtf8(c.expected));
}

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

// The QDateTime is built in local time, so ClockText must format in local time. Seconds are cut
// off rather than rounded (14:02:59 gives 14:02), and hours below ten get a leading zero (07:05).
TEST(Extremes, ClockTextIsLocalHoursAndMinutes) {
  const QDateTime local(QDate(2026, 12, 13), QTime(14, 2, 59));
  EXPECT_EQ(cycletext::ClockText(local.toMSecsSinceEpoch()), QStringLiteral("14:02"));
  const QDateTime morning(QDate(2026, 12, 13), QTime(7, 5));
  EXPECT_EQ(cycletext::ClockText(morning.toMSecsSinceEpoch()), QStringLiteral("07:05"));
}

}  // namespace
