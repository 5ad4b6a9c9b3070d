// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the history of the readings into what the history window's three graphs draw.
#include "HistoryGraphs.h"

#include <QCoreApplication>
#include <algorithm>
#include <span>

#include "CycleText.h"

namespace {

double Shown(ReadingKind kind, double value, bool celsius) {
  if (kind == ReadingKind::Temperature && !celsius) return value * 9.0 / 5.0 + 32.0;
  return value;
}

// One reading's runs of points: the samples of each slice of time give its lowest and its
// highest (one point when they are equal); a slice without a value breaks the line, and so does
// a time without samples (the program was not running), which is never bridged by a straight line. Slices are
// fixed steps of the monotonic clock, not shares of the samples at hand, so a slice drawn once
// keeps its points while the period slides on: a refresh changes only the newest slice and the
// oldest, and the graph can add and drop points instead of drawing every line anew.
std::vector<std::vector<QPointF>> RunsOf(std::span<const HistoryStore::Sample> samples, std::size_t index,
                                         ReadingKind kind, const HistoryView& view) {
  std::vector<std::vector<QPointF>> runs;
  const std::int64_t sliceMs = SliceMs(view.period);
  auto sliceOf = [sliceMs](std::int64_t steadyMs) {
    return steadyMs >= 0 ? steadyMs / sliceMs : -((-steadyMs + sliceMs - 1) / sliceMs);
  };
  const std::int64_t joinedWithinMs = JoinedWithinMs(view);
  bool open = false;
  for (std::size_t begin = 0; begin < samples.size();) {
    if (begin > 0 && samples[begin].steadyMs - samples[begin - 1].steadyMs > joinedWithinMs) open = false;
    const std::int64_t slice = sliceOf(samples[begin].steadyMs);
    std::size_t end = begin + 1;
    while (end < samples.size() && sliceOf(samples[end].steadyMs) == slice) ++end;
    float lowest = 0, highest = 0;
    bool any = false;
    for (std::size_t i = begin; i < end; ++i) {
      const HistoryStore::Triple& t = samples[i].values[index];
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
    const double x =
        static_cast<double>(view.nowWallMs - (view.nowSteadyMs - samples[first].steadyMs));
    runs.back().emplace_back(x, Shown(kind, lowest, view.celsius));
    if (highest != lowest) runs.back().emplace_back(x, Shown(kind, highest, view.celsius));
  }
  return runs;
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
