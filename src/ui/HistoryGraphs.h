// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the history of the readings into what the history window's three graphs draw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "HistoryCharts.h"
#include "HistoryStore.h"
#include "ReadingExtremes.h"

enum class HistoryPeriod { FiveMinutes, OneHour, OneDay };

struct HistoryView {
  HistoryPeriod period = HistoryPeriod::OneHour;
  // Now on both clocks: samples are placed by their age on the monotonic clock, so a wall clock
  // that was set meanwhile neither squeezes nor stretches the graph.
  std::int64_t nowSteadyMs = 0;
  std::int64_t nowWallMs = 0;
  bool celsius = true;
  // How far apart the last hour's samples are when the program runs (the refresh interval, at
  // least a second); the day's are a minute apart. Two samples much further apart mean the
  // program was not running, or not reading, in between: the lines break there.
  std::int64_t sampleEveryMs = HistoryStore::kMinuteMs;
  ReadingExtremes extremes;
  int cpuLimitC = 0;  // the alarm limits in °C and whether they are on
  int mbLimitC = 0;
  bool cpuAlarmOn = false;
  bool mbAlarmOn = false;
};

// How long a period is, and its caption in the period choice.
std::int64_t PeriodMs(HistoryPeriod period);

// The longest time between two samples that a line still joins in a period's graph.
std::int64_t JoinedWithinMs(const HistoryView& view);

// The slice of time a line's point stands for in a period's graph (see kMaxSlicesPerLine).
std::int64_t SliceMs(HistoryPeriod period);

// How often a period's graphs are drawn again while they are seen: when they can have gained a
// point, every slice (every second for five minutes, every 6 s for the hour), and at least every
// minute, when the day's graph gains its minute.
std::int64_t RedrawMs(HistoryPeriod period);

// At most this many slices per line: a longer stretch of samples is drawn as the lowest and the
// highest of each slice of time (a period's 600th part, rounded up), so a short peak is never lost.
inline constexpr std::size_t kMaxSlicesPerLine = 600;

// The graphs: temperatures (°C or °F as in force, with the two alarm limits), fans, voltages;
// one line per reading in its own colour, named with its lowest and highest since the start or
// the last reset. samples: the period's samples, oldest first (HistoryStore's fine tier for
// the shorter periods, its minutes for a day).
HistoryChartData MakeHistoryChartData(const std::vector<HistoryStore::Sample>& samples, const HistoryView& view);

// The line colour of a reading in the graphs.
QColor ReadingColour(ReadingId id);

// The graphs of the inputs chosen for the history (series: the period's samples of the chosen
// inputs, HistoryStore's inputs tiers), added after the three: one graph per unit among them, in
// the units' order, titled with the unit; each line an input named with its label and its
// device. Lines break where the input had no value and across times without samples, as the
// readings' do. Nothing is added when no chosen input is held.
void AddInputGraphs(HistoryChartData& data, const InputSeries& series, const HistoryView& view);

inline constexpr const char* kHistoryInputsKey = "HistoryInputs";

// The settings' list of the inputs in the history graph, HistoryInputs=chip/input,chip/input:
// the keys in their order, blanks and repeats left out; and the value for a list.
std::vector<std::string> ParseHistoryInputs(std::string_view value);
std::string HistoryInputsValue(const std::vector<std::string>& keys);
