// SPDX-License-Identifier: GPL-3.0-or-later
// The history window: what its graphs draw from the store, and the window with the real module.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLibrary>
#include <QLineSeries>
#include <QTest>
#include <QTemporaryDir>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "HistoryGraphs.h"
#include "HistoryWindow.h"
#include "IniFile.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kNowSteady = 10'000'000;
constexpr std::int64_t kNowWall = 1'765'000'000'000;

// A sample of every reading at value (NaN: no value) that started ageMs before now.
HistoryStore::Sample SampleAt(std::int64_t ageMs, float value, std::int64_t wallOffset = 0) {
  HistoryStore::Sample s;
  s.steadyMs = kNowSteady - ageMs;
  s.wallMs = kNowWall - ageMs + wallOffset;
  s.values.fill({value, value, value});
  return s;
}

HistoryView ViewOf(HistoryPeriod period, bool celsius = true) {
  HistoryView view;
  view.period = period;
  view.nowSteadyMs = kNowSteady;
  view.nowWallMs = kNowWall;
  view.celsius = celsius;
  view.cpuLimitC = 70;
  view.mbLimitC = 50;
  view.cpuAlarmOn = true;
  return view;
}

const HistoryGraph::Line& LineOf(const HistoryChartData& data, ReadingId id) {
  std::size_t graph = static_cast<std::size_t>(kReadingTable[IndexOf(id)].kind);
  std::size_t line = 0;
  for (const ReadingInfo& info : kReadingTable) {
    if (info.id == id) break;
    if (static_cast<std::size_t>(info.kind) == graph) ++line;
  }
  return data.graphs[graph].lines[line];
}

std::vector<double> ValuesOf(const HistoryGraph::Line& line) {
  std::vector<double> values;
  for (const auto& run : line.runs)
    for (const QPointF& p : run) values.push_back(p.y());
  return values;
}

TEST(HistoryGraphs, ThreeGraphsWithEveryReadingOnceInItsColourAndTheAlarmLimits) {
  const HistoryChartData data = MakeHistoryChartData({SampleAt(30 * kSecond, 40)}, ViewOf(HistoryPeriod::OneHour));
  ASSERT_EQ(data.graphs.size(), 3u);
  EXPECT_EQ(data.graphs[0].lines.size(), 2u);
  EXPECT_EQ(data.graphs[1].lines.size(), 3u);
  EXPECT_EQ(data.graphs[2].lines.size(), 6u);
  for (const HistoryGraph& graph : data.graphs) {
    std::vector<QRgb> colours;
    for (const HistoryGraph::Line& line : graph.lines) colours.push_back(line.colour.rgb());
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(std::adjacent_find(colours.begin(), colours.end()), colours.end()) << "two lines alike in " << graph.title.toStdString();
  }
  ASSERT_EQ(data.graphs[0].levels.size(), 2u);
  EXPECT_EQ(data.graphs[0].levels[0].name, QString::fromUtf8("CPU alarm at 70°C"));
  EXPECT_EQ(data.graphs[0].levels[1].name, QString::fromUtf8("Mainboard alarm at 50°C (off)"));
  EXPECT_TRUE(data.graphs[1].levels.empty());
  EXPECT_EQ(data.toMs - data.fromMs, 60 * kMinute);
}

struct UnitCase {
  bool celsius;
  double point;      // 40 °C as drawn
  double cpuLimit;   // 70 °C as drawn
  const char* unit;
  const char* cpuName;  // with lowest 38 °C and highest 71 °C
};

class HistoryGraphUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(HistoryGraphUnits, TemperaturesAndLimitsInTheUnitInForceOthersUnchanged) {
  const UnitCase& c = GetParam();
  HistoryView view = ViewOf(HistoryPeriod::FiveMinutes, c.celsius);
  view.extremes.ranges[IndexOf(ReadingId::CpuTemp)] = {true, 38, 71};
  const HistoryChartData data = MakeHistoryChartData({SampleAt(10 * kSecond, 40)}, view);
  EXPECT_EQ(ValuesOf(LineOf(data, ReadingId::CpuTemp)), std::vector<double>{c.point});
  EXPECT_EQ(ValuesOf(LineOf(data, ReadingId::FanCpu)), std::vector<double>{40});
  EXPECT_EQ(ValuesOf(LineOf(data, ReadingId::V12)), std::vector<double>{40});
  EXPECT_DOUBLE_EQ(data.graphs[0].levels[0].value, c.cpuLimit);
  EXPECT_EQ(data.graphs[0].unit, QString::fromUtf8(c.unit));
  EXPECT_EQ(LineOf(data, ReadingId::CpuTemp).name, QString::fromUtf8(c.cpuName));
  EXPECT_EQ(LineOf(data, ReadingId::MbTemp).name, QStringLiteral("Mainboard"));  // no value yet
}

INSTANTIATE_TEST_SUITE_P(BothUnits, HistoryGraphUnits,
                         ::testing::Values(UnitCase{true, 40, 70, "°C", "CPU: 38°C to 71°C"},
                                           UnitCase{false, 104, 158, "°F", "CPU: 100°F to 160°F"}),
                         [](const auto& info) { return info.param.celsius ? "Celsius" : "Fahrenheit"; });

TEST(HistoryGraphs, AGapBreaksTheLineAndSamplesBeforeThePeriodAreLeftOut) {
  const float none = std::nanf("");
  const std::vector<HistoryStore::Sample> samples = {
      SampleAt(6 * kMinute, 99),  // before the five minutes
      SampleAt(4 * kMinute, 40), SampleAt(3 * kMinute, 41), SampleAt(2 * kMinute, none),
      SampleAt(1 * kMinute, 42), SampleAt(0, 43)};
  const HistoryChartData data = MakeHistoryChartData(samples, ViewOf(HistoryPeriod::FiveMinutes));
  const HistoryGraph::Line& line = LineOf(data, ReadingId::MbTemp);
  ASSERT_EQ(line.runs.size(), 2u);
  EXPECT_EQ(line.runs[0].size(), 2u);
  EXPECT_EQ(line.runs[1].size(), 2u);
  EXPECT_EQ(ValuesOf(line), (std::vector<double>{40, 41, 42, 43}));
}

// A time without samples (the program stopped, or did not read) breaks every line instead of
// being bridged by a straight line; samples at their usual distance, a late one included, join.
struct AbsenceCase {
  const char* name;
  HistoryPeriod period;
  std::int64_t sampleEveryMs;
  std::vector<std::int64_t> ages;  // of the samples, oldest first
  std::size_t runs;
};
class HistoryGraphAbsence : public ::testing::TestWithParam<AbsenceCase> {};

TEST_P(HistoryGraphAbsence, BreaksTheLinesOnlyWhereThereWasNoData) {
  const AbsenceCase& c = GetParam();
  std::vector<HistoryStore::Sample> samples;
  for (const std::int64_t age : c.ages) samples.push_back(SampleAt(age, 40));
  HistoryView view = ViewOf(c.period);
  view.sampleEveryMs = c.sampleEveryMs;
  const HistoryChartData data = MakeHistoryChartData(samples, view);
  for (const HistoryGraph& graph : data.graphs)
    for (const HistoryGraph::Line& line : graph.lines)
      EXPECT_EQ(line.runs.size(), c.runs) << line.name.toStdString();
}

constexpr std::int64_t kHour = 60 * kMinute;
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryGraphAbsence,
    ::testing::Values(
        // The day: minutes until 9 h ago, five hours without the program, minutes again.
        AbsenceCase{"DayWithFiveHoursAway", HistoryPeriod::OneDay, 1000,
                    {9 * kHour + 2 * kMinute, 9 * kHour + kMinute, 9 * kHour, 4 * kHour, 4 * kHour - kMinute}, 2},
        AbsenceCase{"DayMinutesInARow", HistoryPeriod::OneDay, 1000, {3 * kMinute, 2 * kMinute, kMinute, 0}, 1},
        // The hour at a 1 s interval: a pass 2.5 s late still joins; a minute away does not.
        AbsenceCase{"HourPassLate", HistoryPeriod::OneHour, 1000, {10'000, 9'000, 6'500, 5'500}, 1},
        AbsenceCase{"HourMinuteAway", HistoryPeriod::OneHour, 1000, {70'000, 69'000, 9'000, 8'000}, 2},
        // A 30 s refresh interval: samples 30 s apart are one line.
        AbsenceCase{"HourSlowInterval", HistoryPeriod::OneHour, 30'000, {120'000, 90'000, 60'000, 30'000, 0}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryGraphs, SamplesArePlacedByTheirAgeWhateverTheWallClockSaid) {
  // The wall clock was set back an hour after the first sample was taken.
  const std::vector<HistoryStore::Sample> samples = {SampleAt(2 * kMinute, 40, 0),
                                                     SampleAt(1 * kMinute, 41, -60 * kMinute)};
  const HistoryChartData data = MakeHistoryChartData(samples, ViewOf(HistoryPeriod::FiveMinutes));
  const HistoryGraph::Line& line = LineOf(data, ReadingId::CpuTemp);
  ASSERT_EQ(line.runs.size(), 1u);
  ASSERT_EQ(line.runs[0].size(), 2u);
  EXPECT_DOUBLE_EQ(line.runs[0][0].x(), static_cast<double>(kNowWall - 2 * kMinute));
  EXPECT_DOUBLE_EQ(line.runs[0][1].x(), static_cast<double>(kNowWall - 1 * kMinute));
}

TEST(HistoryGraphs, AnHourOfQuarterSecondsIsSlicedWithoutLosingAPeak) {
  std::vector<HistoryStore::Sample> samples;
  const std::size_t n = 14400;  // an hour at 250 ms
  for (std::size_t i = 0; i < n; ++i) samples.push_back(SampleAt(static_cast<std::int64_t>(n - i) * 250, i == 7777 ? 95.f : 40.f));
  const HistoryChartData data = MakeHistoryChartData(samples, ViewOf(HistoryPeriod::OneHour));
  const HistoryGraph::Line& line = LineOf(data, ReadingId::CpuTemp);
  const std::vector<double> values = ValuesOf(line);
  EXPECT_LE(values.size(), 2 * kMaxSlicesPerLine);
  EXPECT_EQ(*std::max_element(values.begin(), values.end()), 95);
  EXPECT_EQ(*std::min_element(values.begin(), values.end()), 40);
  for (const auto& run : line.runs)
    EXPECT_TRUE(std::is_sorted(run.begin(), run.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
}

TEST(HistoryGraphs, ASlidPeriodKeepsTheOldPointsAndTheGraphsAddAndDropInsteadOfDrawingAnew) {
  // Five minutes at 1 s, then one second later: the oldest sample gone, a new one at 60.
  std::vector<HistoryStore::Sample> before, after;
  for (std::int64_t age = 300; age >= 1; --age) before.push_back(SampleAt(age * kSecond, 40.f + static_cast<float>(age % 7)));
  HistoryView now = ViewOf(HistoryPeriod::FiveMinutes);
  HistoryView later = now;
  later.nowSteadyMs += kSecond;
  later.nowWallMs += kSecond;
  after.assign(before.begin() + 1, before.end());
  HistoryStore::Sample newest = SampleAt(0, 60.f);
  newest.steadyMs += kSecond;
  after.push_back(newest);
  const HistoryChartData first = MakeHistoryChartData(before, now);
  const HistoryChartData second = MakeHistoryChartData(after, later);
  const std::vector<QPointF>& a = LineOf(first, ReadingId::CpuTemp).runs.at(0);
  const std::vector<QPointF>& b = LineOf(second, ReadingId::CpuTemp).runs.at(0);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(std::equal(a.begin() + 1, a.end(), b.begin())) << "the points in between moved";
  EXPECT_EQ(b.back(), QPointF(static_cast<double>(later.nowWallMs), 60.0));
  {
    // An hour at 1 s is drawn in slices: all but the first and the newest stay as they were.
    std::vector<HistoryStore::Sample> hour, hourLater;
    for (std::int64_t age = 3600; age >= 1; --age) hour.push_back(SampleAt(age * kSecond, 40.f + static_cast<float>(age % 11)));
    hourLater.assign(hour.begin() + 1, hour.end());
    hourLater.push_back(newest);
    HistoryView hourNow = ViewOf(HistoryPeriod::OneHour), hourThen = hourNow;
    hourThen.nowSteadyMs += kSecond;
    hourThen.nowWallMs += kSecond;
    const std::vector<QPointF> x = LineOf(MakeHistoryChartData(hour, hourNow), ReadingId::CpuTemp).runs.at(0);
    const std::vector<QPointF> y = LineOf(MakeHistoryChartData(hourLater, hourThen), ReadingId::CpuTemp).runs.at(0);
    ASSERT_GT(x.size(), 100u);
    EXPECT_LE(x.size(), 2 * kMaxSlicesPerLine);
    EXPECT_NE(std::search(y.begin(), y.end(), x.begin() + 2, x.end() - 2), y.end()) << "the slices in between moved";
  }

  QLibrary library(QStringLiteral(VARNO_HISTORY_CHARTS));
  auto* make = reinterpret_cast<MakeHistoryChartsFunction*>(library.resolve(kMakeHistoryChartsSymbol));
  ASSERT_NE(make, nullptr) << library.errorString().toStdString();
  QWidget parent;
  HistoryCharts* charts = make(&parent);
  charts->Show(first);
  auto cpuSeries = [&parent] {
    for (QChartView* view : parent.findChildren<QChartView*>())
      for (QAbstractSeries* series : view->chart()->series())
        if (series->name() == QStringLiteral("CPU")) return qobject_cast<QLineSeries*>(series);
    return static_cast<QLineSeries*>(nullptr);
  };
  QLineSeries* cpu = cpuSeries();
  ASSERT_NE(cpu, nullptr);
  int replaced = 0;
  QObject::connect(cpu, &QXYSeries::pointsReplaced, [&replaced] { ++replaced; });
  charts->Show(second);
  EXPECT_EQ(cpuSeries(), cpu) << "the series was made anew";
  EXPECT_EQ(replaced, 0) << "all points were replaced";
  const QList<QPointF> shown = cpu->points();
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), b.begin(), b.end()));
}

TEST(HistoryGraphs, AreDrawnAgainWhenTheyCanHaveGainedAPoint) {
  struct Case {
    HistoryPeriod period;
    std::int64_t lowestMs, highestMs;
  };
  // Five minutes move on by a point every second; the hour's slices are 6 s; the day gains a minute.
  for (const Case& c : {Case{HistoryPeriod::FiveMinutes, 1000, 1000}, Case{HistoryPeriod::OneHour, 6000, 6100},
                        Case{HistoryPeriod::OneDay, 60'000, 60'000}}) {
    EXPECT_GE(RedrawMs(c.period), c.lowestMs);
    EXPECT_LE(RedrawMs(c.period), c.highestMs);
    EXPECT_LE(PeriodMs(c.period) / SliceMs(c.period), static_cast<std::int64_t>(kMaxSlicesPerLine));
  }
}

// The texts of a graph as drawn (title, axis labels and titles, legend entries), each with
// whether it lies wholly within the graph.
std::vector<std::pair<QString, bool>> DrawnTexts(const QChartView& view) {
  std::vector<std::pair<QString, bool>> texts;
  const QRectF within(QPointF(0, 0), view.size());
  for (const QGraphicsItem* item : view.scene()->items())
    if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item); text != nullptr && text->isVisible())
      texts.emplace_back(text->toPlainText(), within.contains(text->sceneBoundingRect()));
  return texts;
}

// Under a 16-point desktop font the window's graphs cut none of their texts short (an ellipsis
// would end them) and leave none out of sight: not the legends with their lowest and highest,
// not the axes' values and clock times.
TEST(HistoryGraphs, NoTextIsCutShortUnderASixteenPointFont) {
  const QFont desktop = QApplication::font();
  QFont large = desktop;
  large.setPointSize(16);
  QApplication::setFont(large);
  struct Restore {
    QFont font;
    ~Restore() { QApplication::setFont(font); }
  } restore{desktop};

  std::vector<HistoryStore::Sample> samples;
  for (std::int64_t age = 3600; age >= 1; age -= 10) samples.push_back(SampleAt(age * kSecond, 40.f + static_cast<float>(age % 7)));
  QLibrary library(QStringLiteral(VARNO_HISTORY_CHARTS));
  auto* make = reinterpret_cast<MakeHistoryChartsFunction*>(library.resolve(kMakeHistoryChartsSymbol));
  ASSERT_NE(make, nullptr) << library.errorString().toStdString();
  // The graphs' part of the window as it opens under that font on a 1280 x 1024 screen, and on a
  // 1024 x 768 one.
  for (const QSize size : {QSize(1268, 900), QSize(1012, 660)})
  for (const HistoryPeriod period : {HistoryPeriod::FiveMinutes, HistoryPeriod::OneHour, HistoryPeriod::OneDay}) {
    SCOPED_TRACE(size.width());
    HistoryView view = ViewOf(period);
    for (std::size_t i = 0; i < kReadingCount; ++i) view.extremes.ranges[i] = {true, -12.0, 5400.0};
    QWidget parent;
    parent.resize(size);
    HistoryCharts* charts = make(&parent);
    charts->Widget()->resize(parent.size());
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    charts->Show(MakeHistoryChartData(samples, view));
    QTest::qWait(50);
    const QList<QChartView*> graphs = parent.findChildren<QChartView*>();
    ASSERT_EQ(graphs.size(), 3);
    for (const QChartView* graph : graphs) {
      const auto texts = DrawnTexts(*graph);
      ASSERT_FALSE(texts.empty());
      for (const auto& [text, inside] : texts) {
        SCOPED_TRACE(graph->accessibleName().toStdString() + ": " + text.toStdString());
        EXPECT_FALSE(text.endsWith(QStringLiteral("...")) || text.contains(QChar(0x2026))) << "cut short";
        EXPECT_TRUE(inside) << "out of sight";
      }
    }
  }
}

// ---- The chosen inputs' graphs ----------------------------------------------------------------

// The chosen inputs' samples every two seconds over the last periodMs: a board temperature that
// has no value for its own stretch, a drive's temperature, a fan; and a time without samples
// (the program not running) from holeFrom to holeTo ms before now.
InputSeries ChosenInputs(std::int64_t periodMs, std::int64_t stepMs, std::int64_t holeFrom, std::int64_t holeTo) {
  InputSeries series;
  series.lines = {{"nct6798-isa-0290/temp1", "SYSTIN", "Mainboard (nct6798)", InputUnit::Celsius, {}},
                  {"nct6798-isa-0290/fan2", "fan2", "Mainboard (nct6798)", InputUnit::Rpm, {}},
                  {"nvme-pci-0100/temp1", "Composite", "WD_BLACK SN850X", InputUnit::Celsius, {}}};
  const float none = std::nanf("");
  for (std::int64_t age = periodMs + 10 * kSecond; age >= 0; age -= stepMs) {
    if (age < holeFrom && age > holeTo) continue;
    series.stamps.push_back({kNowSteady - age, kNowWall - age});
    const bool systinGap = age <= 60 * kSecond && age > 30 * kSecond;
    const float systin = systinGap ? none : 30.f;
    series.lines[0].values.push_back({systin, systin, systin});
    series.lines[1].values.push_back({1200.f, 1200.f, 1200.f});
    series.lines[2].values.push_back({45.f, 45.f, 45.f});
  }
  return series;
}

struct InputGraphCase {
  const char* name;
  HistoryPeriod period;
  std::int64_t stepMs;
  std::int64_t holeFrom, holeTo;  // a time without samples, ms before now (none when equal)
  std::size_t systinRuns;  // runs of the board temperature's line
  std::vector<std::size_t> systinPoints;  // points per run, where checked
};

void PrintTo(const InputGraphCase& c, std::ostream* out) { *out << c.name; }

class InputGraphs : public ::testing::TestWithParam<InputGraphCase> {};

TEST_P(InputGraphs, OneGraphPerUnitAfterTheThreeWithLinesBrokenWhereThereWasNoData) {
  const InputGraphCase& c = GetParam();
  const HistoryView view = ViewOf(c.period, /*celsius=*/false);
  HistoryChartData data = MakeHistoryChartData({SampleAt(10 * kSecond, 40)}, view);
  AddInputGraphs(data, ChosenInputs(PeriodMs(c.period), c.stepMs, c.holeFrom, c.holeTo), view);
  ASSERT_EQ(data.graphs.size(), 5u);
  // The readings' graphs come first, unchanged.
  EXPECT_TRUE(data.graphs[0].title.startsWith(QStringLiteral("Temperatures")));
  // Then the temperatures before rpm; temperatures in the unit the window shows (°F here).
  const HistoryGraph& degrees = data.graphs[3];
  const HistoryGraph& fans = data.graphs[4];
  EXPECT_EQ(degrees.title, QString::fromUtf8("Chosen inputs in \xC2\xB0" "F"));
  EXPECT_EQ(degrees.unit, QString::fromUtf8("\xC2\xB0" "F"));
  EXPECT_EQ(fans.title, QStringLiteral("Chosen inputs in rpm"));
  ASSERT_EQ(degrees.lines.size(), 2u);
  ASSERT_EQ(fans.lines.size(), 1u);
  EXPECT_EQ(degrees.lines[0].name, QStringLiteral("SYSTIN (Mainboard (nct6798))"));
  EXPECT_EQ(degrees.lines[1].name, QStringLiteral("Composite (WD_BLACK SN850X)"));
  EXPECT_EQ(fans.lines[0].name, QStringLiteral("fan2 (Mainboard (nct6798))"));
  EXPECT_NE(degrees.lines[0].colour, degrees.lines[1].colour);
  EXPECT_TRUE(degrees.levels.empty());
  for (const HistoryGraph* graph : {&degrees, &fans}) {
    for (const HistoryGraph::Line& line : graph->lines) {
      for (const auto& run : line.runs) {
        for (const QPointF& p : run) {
          // Only the period, on the wall clock of the view.
          EXPECT_GE(p.x(), static_cast<double>(data.fromMs)) << line.name.toStdString();
          EXPECT_LE(p.x(), static_cast<double>(data.toMs)) << line.name.toStdString();
        }
      }
    }
  }
  EXPECT_EQ(ValuesOf(degrees.lines[1]).front(), 113.0);  // 45 °C
  EXPECT_EQ(ValuesOf(fans.lines[0]).front(), 1200.0);
  EXPECT_EQ(degrees.lines[0].runs.size(), c.systinRuns);
  if (!c.systinPoints.empty()) {
    std::vector<std::size_t> points;
    for (const auto& run : degrees.lines[0].runs) points.push_back(run.size());
    EXPECT_EQ(points, c.systinPoints);
  }
  // The other lines break only where there were no samples.
  const std::size_t expected = c.holeFrom > c.holeTo ? 2 : 1;
  EXPECT_EQ(degrees.lines[1].runs.size(), expected);
  EXPECT_EQ(fans.lines[0].runs.size(), expected);
  // Under Celsius the same inputs keep their own unit.
  HistoryView celsius = view;
  celsius.celsius = true;
  HistoryChartData inCelsius = MakeHistoryChartData({SampleAt(10 * kSecond, 40)}, celsius);
  AddInputGraphs(inCelsius, ChosenInputs(PeriodMs(c.period), c.stepMs, c.holeFrom, c.holeTo), celsius);
  ASSERT_EQ(inCelsius.graphs.size(), 5u);
  EXPECT_EQ(inCelsius.graphs[3].unit, QString::fromUtf8("\xC2\xB0" "C"));
  EXPECT_EQ(ValuesOf(inCelsius.graphs[3].lines[1]).front(), 45.0);
  EXPECT_EQ(ValuesOf(inCelsius.graphs[4].lines[0]).front(), 1200.0);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, InputGraphs,
    ::testing::Values(
        // Every two seconds: the board temperature's half minute without values breaks it; a
        // point per sample from five minutes ago on.
        InputGraphCase{"FiveMinutes", HistoryPeriod::FiveMinutes, 2 * kSecond, 0, 0, 2, {120, 16}},
        // Ten minutes not running break every line, though the values on both sides are equal.
        InputGraphCase{"HourWithAStop", HistoryPeriod::OneHour, 2 * kSecond, 40 * kMinute, 30 * kMinute, 3, {}},
        // A day of minutes: a slice of the day with a value in any of its minutes keeps the
        // line; the hundred minutes not running break it.
        InputGraphCase{"DayWithAStop", HistoryPeriod::OneDay, kMinute, 300 * kMinute, 200 * kMinute, 2, {}}),
    [](const ::testing::TestParamInfo<InputGraphCase>& info) { return std::string(info.param.name); });

TEST(InputGraphs, NothingChosenOrNothingHeldLeavesTheThreeGraphs) {
  const HistoryView view = ViewOf(HistoryPeriod::OneHour);
  HistoryChartData data = MakeHistoryChartData({SampleAt(10 * kSecond, 40)}, view);
  const HistoryChartData before = data;
  AddInputGraphs(data, InputSeries{}, view);
  InputSeries stampsOnly = ChosenInputs(kMinute, 2 * kSecond, 0, 0);
  stampsOnly.lines.clear();
  AddInputGraphs(data, stampsOnly, view);
  ASSERT_EQ(data.graphs.size(), 3u);
  for (std::size_t g = 0; g < 3; ++g) EXPECT_EQ(data.graphs[g].title, before.graphs[g].title);
}

struct KeysCase {
  const char* value;
  std::vector<std::string> keys;
  const char* written;
};

TEST(InputGraphs, TheSettingsListOfChosenInputs) {
  const KeysCase cases[] = {
      {"", {}, ""},
      {"coretemp-isa-0000/temp1", {"coretemp-isa-0000/temp1"}, "coretemp-isa-0000/temp1"},
      {" a/temp1 , b/fan2,,a/temp1, ", {"a/temp1", "b/fan2"}, "a/temp1,b/fan2"},
      {",,", {}, ""},
  };
  for (const KeysCase& c : cases) {
    EXPECT_EQ(ParseHistoryInputs(c.value), c.keys) << c.value;
    EXPECT_EQ(HistoryInputsValue(c.keys), c.written) << c.value;
  }
}

// The window as a user opens it: its place from the settings file, the real graph module.
class HistoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SetSettingsFile(dir_.filePath(QStringLiteral("VARNO.INI")).toStdString());
    THistoryForm::setChartsModulePath(QStringLiteral(VARNO_HISTORY_CHARTS));
  }
  QTemporaryDir dir_;
};

TEST_F(HistoryWindowTest, OpensAtItsStoredPlaceDrawsThreeGraphsAndStoresItsPlaceAtClosing) {
  {
    TAsciiIniFile ini(SettingsFilePath());
    ini.WriteInteger(kSection, "HistPos_LEFT", 120);
    ini.WriteInteger(kSection, "HistPos_BOTTOM", 80);
    ini.UpdateFile();
  }
  THistoryForm form;
  form.resize(form.minimumSize());  // on the small test screen whole, where it was put
  form.Show();
  QTest::qWait(400);  // the window system's frame becomes known
  EXPECT_EQ(form.Left(), 120);
  EXPECT_EQ(form.Bottom(), 80);
  EXPECT_FALSE(form.Unavailable->isVisible());
  const QList<QChartView*> graphs = form.findChildren<QChartView*>();
  ASSERT_EQ(graphs.size(), 3);
  EXPECT_TRUE(graphs[0]->accessibleName().startsWith(QStringLiteral("Temperatures")));
  EXPECT_TRUE(graphs[0]->accessibleDescription().contains(QStringLiteral("CPU alarm at")));
  form.Period->setCurrentIndex(2);  // a day: drawn again at once
  EXPECT_EQ(form.findChildren<QChartView*>().size(), 3);
  EXPECT_TRUE(form.ChosenInputs().empty());
  form.setLeft(200);
  form.setBottom(150);
  form.Close();
  TAsciiIniFile ini(SettingsFilePath());
  EXPECT_EQ(ini.ReadInteger(kSection, "HistPos_LEFT", 0), 200);
  EXPECT_EQ(ini.ReadInteger(kSection, "HistPos_BOTTOM", 0), 150);
}

TEST_F(HistoryWindowTest, ReadsTheChosenInputsAtOpening) {
  {
    TAsciiIniFile ini(SettingsFilePath());
    ini.WriteString(kSection, "HistoryInputs", "k10temp-pci-00c3/temp1, nvme-pci-0100/temp1");
    ini.UpdateFile();
  }
  THistoryForm form;
  form.Show();
  EXPECT_EQ(form.ChosenInputs(), (std::vector<std::string>{"k10temp-pci-00c3/temp1", "nvme-pci-0100/temp1"}));
  // Without a monitor's store there is nothing of them to draw: the three graphs only.
  EXPECT_EQ(form.findChildren<QChartView*>().size(), 3);
  form.setChosenInputs({});
  EXPECT_TRUE(form.ChosenInputs().empty());
}

TEST_F(HistoryWindowTest, WithoutTheModuleTheWindowSaysWhyAndShowsNoGraphs) {
  THistoryForm::setChartsModulePath(dir_.filePath(QStringLiteral("missing.so")));
  THistoryForm form;
  form.Show();
  EXPECT_TRUE(form.Unavailable->isVisible());
  EXPECT_TRUE(form.Unavailable->text().startsWith(QStringLiteral("The graphs cannot be shown: ")));
  EXPECT_TRUE(form.findChildren<QChartView*>().isEmpty());
  form.Refresh();  // nothing to draw into, no crash
}

}  // namespace
