// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the history of the readings into what the history window's three graphs draw.
#include "HistoryGraphs.h"

#include <QCoreApplication>
#include <algorithm>
#include <iterator>
#include <span>

#include "CycleText.h"

namespace {

double Shown(ReadingKind kind, double value, bool celsius) {
  if (kind == ReadingKind::Temperature && !celsius) return value * 9.0 / 5.0 + 32.0;
  return value;
}

// Runs of points from count samples (steadyAt(i): a sample's start, tripleAt(i): its triple,
// shown(value): the value in the unit drawn); see the readings' RunsOf below.
template <typename SteadyAt, typename TripleAt, typename Shown>
std::vector<std::vector<QPointF>> RunsOf(std::size_t count, SteadyAt steadyAt, TripleAt tripleAt, Shown shown,
                                         std::int64_t joinedWithinMs, const HistoryView& view) {
  std::vector<std::vector<QPointF>> runs;
  const std::int64_t sliceMs = SliceMs(view.period);
  auto sliceOf = [sliceMs](std::int64_t steadyMs) {
    return steadyMs >= 0 ? steadyMs / sliceMs : -((-steadyMs + sliceMs - 1) / sliceMs);
  };
  bool open = false;
  for (std::size_t begin = 0; begin < count;) {
    if (begin > 0 && steadyAt(begin) - steadyAt(begin - 1) > joinedWithinMs) open = false;
    const std::int64_t slice = sliceOf(steadyAt(begin));
    std::size_t end = begin + 1;
    while (end < count && sliceOf(steadyAt(end)) == slice) ++end;
    float lowest = 0, highest = 0;
    bool any = false;
    for (std::size_t i = begin; i < end; ++i) {
      const HistoryStore::Triple& t = tripleAt(i);
      if (!t.has()) continue;
      lowest = any ? std::min(lowest, t.lowest) : t.lowest;
      highest = any ? std::max(highest, t.highest) : t.highest;
      any = true;
    }
    const std::size_t first = begin;
    begin = end;
    if (!any) {
      open = false;
      continue;
    }
    if (!open) runs.emplace_back();
    open = true;
    const double x = static_cast<double>(view.nowWallMs - (view.nowSteadyMs - steadyAt(first)));
    runs.back().emplace_back(x, shown(lowest));
    if (highest != lowest) runs.back().emplace_back(x, shown(highest));
  }
  return runs;
}

// One reading's runs of points: the samples of each slice of time give its lowest and its
// highest (one point when they are equal); a slice without a value breaks the line, and so does
// a time without samples (the program was not running), which is never bridged by a straight line. Slices are
// fixed steps of the monotonic clock, not shares of the samples at hand, so a slice drawn once
// keeps its points while the period slides on: a refresh changes only the newest slice and the
// oldest, and the graph can add and drop points instead of drawing every line anew.
std::vector<std::vector<QPointF>> RunsOf(std::span<const HistoryStore::Sample> samples, std::size_t index,
                                         ReadingKind kind, const HistoryView& view) {
  return RunsOf(
      samples.size(), [samples](std::size_t i) { return samples[i].steadyMs; },
      [samples, index](std::size_t i) -> const HistoryStore::Triple& { return samples[i].values[index]; },
      [kind, &view](float value) { return Shown(kind, value, view.celsius); }, JoinedWithinMs(view), view);
}

QString LineName(const ReadingInfo& info, const HistoryView& view) {
  // The graph says what kind of reading it is: "CPU", "Mainboard", "Chassis", "+3.3 V".
  QString name = QString::fromUtf8(info.caption);
  for (const char* kind : {" temperature", " fan"})
    if (name.endsWith(QLatin1String(kind))) name.chop(static_cast<int>(qstrlen(kind)));
  if (info.kind != ReadingKind::Voltage) name[0] = name[0].toUpper();
  const ReadingExtremes::Range& range = view.extremes[info.id];
  if (!range.any) return name;
  return QCoreApplication::translate("HistoryGraphs", "%1: %2 to %3")
      .arg(name, cycletext::ValueText(info.kind, range.lowest, view.celsius),
           cycletext::ValueText(info.kind, range.highest, view.celsius));
}

}  // namespace

std::int64_t PeriodMs(HistoryPeriod period) {
  switch (period) {
    case HistoryPeriod::FiveMinutes:
      return 5LL * 60 * 1000;
    case HistoryPeriod::OneHour:
      return 60LL * 60 * 1000;
    case HistoryPeriod::OneDay:
      break;
  }
  return 24LL * 60 * 60 * 1000;
}

std::int64_t JoinedWithinMs(const HistoryView& view) {
  // Twice the usual distance and a second more: a late pass or a minute closed a little late
  // still joins, a stop of the program does not.
  const std::int64_t every = view.period == HistoryPeriod::OneDay
                                 ? HistoryStore::kMinuteMs
                                 : std::max(view.sampleEveryMs, HistoryStore::kBackToBackSlotMs);
  return 2 * every + 1000;
}

std::int64_t SliceMs(HistoryPeriod period) {
  // At most kMaxSlicesPerLine slices meet the period, the partly covered first one included.
  constexpr auto slices = static_cast<std::int64_t>(kMaxSlicesPerLine) - 1;
  return (PeriodMs(period) + slices - 1) / slices;
}

std::int64_t RedrawMs(HistoryPeriod period) { return std::clamp<std::int64_t>(SliceMs(period), 1000, 60'000); }

QColor ReadingColour(ReadingId id) {
  // The CPU temperature keeps the windows' reading red; the rest are told apart at a glance.
  switch (id) {
    case ReadingId::CpuTemp: return QColor(0xFF, 0x00, 0x00);
    case ReadingId::MbTemp: return QColor(0x00, 0x00, 0xFF);
    case ReadingId::FanChassis: return QColor(0x00, 0x80, 0x00);
    case ReadingId::FanCpu: return QColor(0xFF, 0x00, 0x00);
    case ReadingId::FanPower: return QColor(0x80, 0x00, 0x80);
    case ReadingId::VCore: return QColor(0xFF, 0x00, 0x00);
    case ReadingId::V3_3: return QColor(0xE0, 0x80, 0x00);
    case ReadingId::V5: return QColor(0x00, 0x80, 0x00);
    case ReadingId::V12: return QColor(0x00, 0x00, 0xFF);
    case ReadingId::V12M: return QColor(0x80, 0x00, 0x80);
    case ReadingId::V5M: return QColor(0x00, 0x80, 0x80);
  }
  return QColor(Qt::black);
}

HistoryChartData MakeHistoryChartData(const std::vector<HistoryStore::Sample>& samples, const HistoryView& view) {
  HistoryChartData data;
  data.toMs = view.nowWallMs;
  data.fromMs = view.nowWallMs - PeriodMs(view.period);
  // A label a minute for five minutes; every ten minutes for the hour, every four hours for the day.
  const bool minutes = view.period == HistoryPeriod::FiveMinutes;
  data.timeFormat = minutes ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
  data.timeTicks = minutes ? 6 : 7;

  // Only the samples within the period (a copy may reach a little further back), without copying them again.
  const std::int64_t fromSteady = view.nowSteadyMs - PeriodMs(view.period);
  const auto first = std::find_if(samples.begin(), samples.end(),
                                  [fromSteady](const HistoryStore::Sample& s) { return s.steadyMs >= fromSteady; });
  const std::span<const HistoryStore::Sample> within(first, samples.end());

  const QString degrees = QString::fromUtf8("\xC2\xB0") + (view.celsius ? QLatin1Char('C') : QLatin1Char('F'));
  const QString whole = QStringLiteral("%.0f");
  // The legends give each reading's lowest and highest since the start or the last reset.
  const QString since = cycletext::ClockText(view.extremes.sinceMs);
  auto title = [&since](const char* what) {
    return QCoreApplication::translate("HistoryGraphs", "%1, lowest to highest since %2")
        .arg(QCoreApplication::translate("HistoryGraphs", what), since);
  };
  data.graphs = {HistoryGraph{title(QT_TRANSLATE_NOOP("HistoryGraphs", "Temperatures")), degrees, whole, {}, {}},
                 HistoryGraph{title(QT_TRANSLATE_NOOP("HistoryGraphs", "Fans")), QStringLiteral("rpm"), whole, {}, {}},
                 HistoryGraph{title(QT_TRANSLATE_NOOP("HistoryGraphs", "Voltages")), QStringLiteral("V"),
                              QStringLiteral("%.1f"), {}, {}}};
  for (const ReadingInfo& info : kReadingTable) {
    HistoryGraph& graph = data.graphs[static_cast<std::size_t>(info.kind)];
    graph.lines.push_back({LineName(info, view), ReadingColour(info.id), RunsOf(within, IndexOf(info.id), info.kind, view)});
  }
  auto level = [&view](const char* what, int limitC, bool on, ReadingId id) {
    QColor colour = ReadingColour(id);
    colour.setAlpha(160);
    const QString limit = cycletext::TemperatureText(limitC, view.celsius);
    return HistoryGraph::Level{QCoreApplication::translate("HistoryGraphs", what).arg(limit) +
                                   (on ? QString() : QCoreApplication::translate("HistoryGraphs", " (off)")),
                               Shown(ReadingKind::Temperature, limitC, view.celsius), colour};
  };
  data.graphs[0].levels = {level(QT_TRANSLATE_NOOP("HistoryGraphs", "CPU alarm at %1"), view.cpuLimitC, view.cpuAlarmOn, ReadingId::CpuTemp),
                           level(QT_TRANSLATE_NOOP("HistoryGraphs", "Mainboard alarm at %1"), view.mbLimitC, view.mbAlarmOn, ReadingId::MbTemp)};
  return data;
}

namespace {

// Lines of a graph told apart: the readings' colours first, then more.
QColor InputColour(std::size_t index) {
  static const QColor colours[] = {QColor(0xFF, 0x00, 0x00), QColor(0x00, 0x00, 0xFF), QColor(0x00, 0x80, 0x00),
                                   QColor(0x80, 0x00, 0x80), QColor(0xE0, 0x80, 0x00), QColor(0x00, 0x80, 0x80),
                                   QColor(0x80, 0x40, 0x00), QColor(0xFF, 0x00, 0xC0), QColor(0x60, 0x60, 0x60),
                                   QColor(0x40, 0xA0, 0xFF)};
  return colours[index % std::size(colours)];
}

// How much a graph of the unit spans at least: a flat line is drawn with a few whole labels.
double MinimumSpan(InputUnit unit) {
  switch (unit) {
    case InputUnit::Rpm:
      return 200;
    case InputUnit::Volts:
      return 0.5;
    case InputUnit::Amperes:
      return 1;
    case InputUnit::Celsius:
    case InputUnit::Watts:
    case InputUnit::Joules:
    case InputUnit::Percent:
    case InputUnit::Duty:
      break;
  }
  return 10;
}

}  // namespace

void AddInputGraphs(HistoryChartData& data, const InputSeries& series, const HistoryView& view) {
  if (series.lines.empty()) return;
  const std::int64_t fromSteady = view.nowSteadyMs - PeriodMs(view.period);
  std::size_t first = 0;
  while (first < series.stamps.size() && series.stamps[first].steadyMs < fromSteady) ++first;
  const std::size_t count = series.stamps.size() - first;
  // The inputs' last hour is sampled more coarsely than the readings'.
  HistoryView inputView = view;
  inputView.sampleEveryMs = std::max(view.sampleEveryMs, InputHistory::kSlotMs);
  const std::int64_t joinedWithinMs = JoinedWithinMs(inputView);

  std::vector<InputUnit> units;
  for (const InputSeries::Line& line : series.lines)
    if (std::find(units.begin(), units.end(), line.unit) == units.end()) units.push_back(line.unit);
  std::sort(units.begin(), units.end());
  for (const InputUnit unit : units) {
    // Temperatures in the unit the windows show, as the readings' graph has them.
    const bool fahrenheit = unit == InputUnit::Celsius && !view.celsius;
    QString unitText = QString::fromUtf8(UnitText(unit).data(), static_cast<qsizetype>(UnitText(unit).size()));
    if (fahrenheit) unitText = QString::fromUtf8("\xC2\xB0" "F");
    HistoryGraph graph;
    graph.title = QCoreApplication::translate("HistoryGraphs", "Chosen inputs in %1").arg(unitText);
    graph.unit = unitText;
    graph.labelFormat = UnitDecimals(unit) >= 2 ? QStringLiteral("%.1f") : QStringLiteral("%.0f");
    graph.minimumSpan = MinimumSpan(unit);
    for (const InputSeries::Line& line : series.lines) {
      if (line.unit != unit) continue;
      const QString name = QStringLiteral("%1 (%2)").arg(QString::fromStdString(line.caption),
                                                          QString::fromStdString(line.device));
      graph.lines.push_back(
          {name, InputColour(graph.lines.size()),
           RunsOf(
               count, [&series, first](std::size_t i) { return series.stamps[first + i].steadyMs; },
               [&line, first](std::size_t i) -> const HistoryStore::Triple& { return line.values[first + i]; },
               [fahrenheit](float value) {
                 return fahrenheit ? Shown(ReadingKind::Temperature, value, false) : static_cast<double>(value);
               },
               joinedWithinMs, view)});
    }
    data.graphs.push_back(std::move(graph));
  }
}

std::vector<std::string> ParseHistoryInputs(std::string_view value) {
  std::vector<std::string> keys;
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    std::string_view key = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    while (!key.empty() && (key.front() == ' ' || key.front() == '\t')) key.remove_prefix(1);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.emplace_back(key);
  }
  return keys;
}

std::string HistoryInputsValue(const std::vector<std::string>& keys) {
  std::string value;
  for (const std::string& key : keys) {
    if (!value.empty()) value += ',';
    value += key;
  }
  return value;
}
