// SPDX-License-Identifier: GPL-3.0-or-later
// InputHistory: the recent past of every input of every sensor device, bounded whatever the machine has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SensorInputs.h"

// The lowest, average and highest value of one reading or input within a sample; NaN in all
// three when it had no value in the whole sample.
struct HistoryTriple {
  float lowest;
  float average;
  float highest;
  bool has() const { return lowest == lowest; }  // not NaN
};

// When a sample of the inputs started, on the monotonic clock and on the wall clock.
struct HistoryStamp {
  std::int64_t steadyMs = 0;
  std::int64_t wallMs = 0;
};

// The chosen inputs' samples of one tier, oldest first, the open sample last.
struct InputSeries {
  struct Line {
    std::string key;      // "chip/input", as the settings name it
    std::string caption;  // the input's label, else its name
    std::string device;   // the device's name as the Sensors window gives it
    InputUnit unit = InputUnit::Celsius;
    std::vector<HistoryTriple> values;  // one per stamp
  };
  std::vector<HistoryStamp> stamps;
  std::vector<Line> lines;  // the asked-for inputs that are held, in the order asked
};

// Two tiers, as the readings have, but coarser for the last hour: one sample per kSlotMs at the
// most (the cycles within it combined), and one lowest/average/highest triple per minute for the
// last day. Each input is kept by its stable key ("chip/input"), so a rescan that reorders the
// inputs keeps their past; an input missing from a pass has no value in its sample (a gap).
//
// An input's storage is made once, at its first pass, for both tiers whole (ring buffers): after
// that a cycle only writes values in place. At most kMaxInputs inputs are kept (the first ones
// seen); the rest have no history.
//
// Not locked: HistoryStore holds it under its own lock.
class InputHistory {
 public:
  static constexpr std::int64_t kFineSpanMs = 60LL * 60 * 1000;
  static constexpr std::int64_t kCoarseSpanMs = 24LL * 60 * 60 * 1000;
  static constexpr std::int64_t kMinuteMs = 60 * 1000;
  static constexpr std::int64_t kSlotMs = 2000;
  static constexpr std::size_t kMaxInputs = 128;
  static constexpr std::size_t kFineCapacity = kFineSpanMs / kSlotMs + 1;
  static constexpr std::size_t kMinuteCapacity = kCoarseSpanMs / kMinuteMs + 1;

  // One pass's inputs at steadyMs (wallMs on the wall clock).
  void Add(const SensorInputs& inputs, std::int64_t steadyMs, std::int64_t wallMs);

  // Copies of the tiers for the inputs named by keys: the last hour's samples starting at or
  // after sinceSteadyMs, and the day's minutes.
  InputSeries FineSince(const std::vector<std::string>& keys, std::int64_t sinceSteadyMs) const;
  InputSeries Minutes(const std::vector<std::string>& keys) const;

  // The inputs held.
  std::size_t InputCount() const { return columns_.size(); }
  // Bytes held for the inputs' samples (their rings, stamps and open samples).
  std::size_t MemoryBytes() const;

 private:
  // A sample being filled.
  struct Open {
    HistoryTriple triple;
    double sum = 0;
    std::uint32_t count = 0;
    void Reset();
    void Add(float value);
    HistoryTriple Closed() const;
  };
  struct Column {
    std::string key;
    std::string caption;
    std::string device;
    InputUnit unit = InputUnit::Celsius;
    std::vector<HistoryTriple> fine;     // by the fine ring's slots; room for kFineCapacity
    std::vector<HistoryTriple> minutes;  // by the minutes' ring's slots; room for kMinuteCapacity
    Open openFine;
    Open openMinute;
  };
  // The stamps of one tier's ring; the columns hold the values at the same slots.
  struct Ring {
    std::vector<HistoryStamp> stamps;  // the capacity, made at the first sample
    std::size_t head = 0;              // the oldest
    std::size_t size = 0;
    std::size_t filled = 0;            // slots written at least once (the columns' length)
    bool open = false;
    HistoryStamp openStamp;
    std::size_t Slot(std::size_t i) const { return (head + i) % stamps.size(); }
  };

  void Map(const SensorInputs& inputs);
  // Closes a tier's open sample into its ring (the oldest overwritten when full).
  static void Close(Ring& ring, std::size_t capacity, std::vector<Column>& columns,
                    std::vector<HistoryTriple> Column::*values, Open Column::*open);
  static void Age(Ring& ring, std::int64_t steadyMs, std::int64_t spanMs);
  InputSeries Copy(const Ring& ring, std::vector<HistoryTriple> Column::*values, Open Column::*open,
                   const std::vector<std::string>& keys, std::int64_t sinceSteadyMs) const;

  std::vector<Column> columns_;
  Ring fine_;
  Ring minutes_;
  // The layout last mapped, and its inputs' columns (npos: not kept).
  std::shared_ptr<const SensorInputLayout> layout_;
  std::vector<std::size_t> columnOf_;
};
