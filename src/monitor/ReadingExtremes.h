// SPDX-License-Identifier: GPL-3.0-or-later
// The lowest and highest value of every reading since the start or the user's last reset.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <mutex>

#include "ReadingSource.h"

// Kept by the monitoring thread from the readings as the windows show them (the CPU temperature
// with TempAdj); a reading without a value ("n/a", "T/O") leaves its lowest and highest alone.
// A copy travels with each pass to the GUI thread, so the two threads share nothing.
struct ReadingExtremes {
  struct Range {
    bool any = false;  // a value was seen since `sinceMs`
    double lowest = 0;
    double highest = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };

  std::array<Range, kReadingCount> ranges{};
  std::int64_t sinceMs = 0;  // wall-clock time of the start or the reset, ms since the epoch

  void Reset(std::int64_t nowMs) {
    ranges = {};
    sinceMs = nowMs;
  }
  void Add(const Readings& readings) {
    if (!readings.chipPresent) return;
    for (std::size_t i = 0; i < kReadingCount; ++i) {
      const ReadingValue& v = readings.values[i];
      if (!v.ok()) continue;
      Range& r = ranges[i];
      if (!r.any) {
        r = Range{true, v.value, v.value};
      } else {
        if (v.value < r.lowest) r.lowest = v.value;
        if (v.value > r.highest) r.highest = v.value;
      }
    }
  }
  const Range& operator[](ReadingId id) const { return ranges[IndexOf(id)]; }

  friend bool operator==(const ReadingExtremes&, const ReadingExtremes&) = default;
};

// The monitoring thread's latest lowest and highest values for windows that ask for them
// (the history window's legend); either thread, copied whole under a lock.
class LatestExtremes {
 public:
  void Publish(const ReadingExtremes& extremes) {
    std::lock_guard lock(mutex_);
    extremes_ = extremes;
  }
  ReadingExtremes Get() const {
    std::lock_guard lock(mutex_);
    return extremes_;
  }

 private:
  mutable std::mutex mutex_;
  ReadingExtremes extremes_;
};

namespace cycletext {

// "HH:mm" of a wall-clock time in local time.
QString ClockText(std::int64_t msSinceEpoch);

// One value of a reading as its window shows it: "38°C"/"100°F", "4500", "12.0v".
QString ValueText(ReadingKind kind, double value, bool inCelsius);

// "Lowest 38°C, highest 71°C since 14:02" in the unit in force; empty while the reading has had
// no value since then.
QString ExtremesText(ReadingKind kind, const ReadingExtremes::Range& range, bool inCelsius, const QString& since);

}  // namespace cycletext
