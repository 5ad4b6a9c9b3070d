// SPDX-License-Identifier: GPL-3.0-or-later
// InputHistory: the recent past of every input of every sensor device, bounded whatever the machine has.
#include "InputHistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// NaN marks no value: an Open that got nothing closes to kNoTriple, and HistoryTriple::has
// compares lowest with itself, which NaN fails.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
constexpr HistoryTriple kNoTriple{kNone, kNone, kNone};
// Marks a layout index without a column, because its device index is out of range or kMaxInputs
// columns are taken already.
constexpr std::size_t kNotKept = static_cast<std::size_t>(-1);

}  // namespace

void InputHistory::Open::Reset() {
  triple = kNoTriple;
  sum = 0;
  count = 0;
}

void InputHistory::Open::Add(float value) {
  if (count == 0) {
    triple = {value, value, value};
  } else {
    triple.lowest = std::fmin(triple.lowest, value);
    triple.highest = std::fmax(triple.highest, value);
  }
  sum += value;
  ++count;
}

// The average is taken only here, from the running double sum: values 40, 42 and 44 close to {40,
// 42, 44}.
HistoryTriple InputHistory::Open::Closed() const {
  if (count == 0) return kNoTriple;
  return {triple.lowest, static_cast<float>(sum / count), triple.highest};
}

// Runs only when the layout pointer changes. Columns are found by key, so an input at a new index
// after a rescan lands in its old column, with caption, device name and unit refreshed.
void InputHistory::Map(const SensorInputs& inputs) {
  layout_ = inputs.layout;
  columnOf_.assign(layout_ ? layout_->inputs.size() : 0, kNotKept);
  if (!layout_) return;
  for (std::size_t i = 0; i < layout_->inputs.size(); ++i) {
    const SensorInputInfo& info = layout_->inputs[i];
    if (info.device >= layout_->devices.size()) continue;
    const SensorDevice& device = layout_->devices[info.device];
    std::string key = InputKey(device, info);
    auto found = std::find_if(columns_.begin(), columns_.end(), [&key](const Column& c) { return c.key == key; });
    if (found == columns_.end()) {
      if (columns_.size() >= kMaxInputs) continue;
      Column column;
      column.key = std::move(key);
      // Room for a day, taken from the allocator at once but written (and so resident) only
      // as samples come; an input seen later has no value in the samples before it.
      column.fine.reserve(kFineCapacity);
      column.minutes.reserve(kMinuteCapacity);
      // Backfilled with no-value triples up to the slots written so far, so index i is the same
      // ring slot in every column.
      column.fine.assign(fine_.filled, kNoTriple);
      column.minutes.assign(minutes_.filled, kNoTriple);
      column.openFine.Reset();
      column.openMinute.Reset();
      // A new input has no value in the sample under way so far.
      columns_.push_back(std::move(column));
      found = columns_.end() - 1;
    }
    found->caption = info.Caption();
    found->device = device.DisplayName();
    found->unit = info.unit;
    columnOf_[i] = static_cast<std::size_t>(found - columns_.begin());
  }
}

void InputHistory::Close(Ring& ring, std::size_t capacity, std::vector<Column>& columns,
                         std::vector<HistoryTriple> Column::*values, Open Column::*open) {
  if (ring.stamps.empty()) ring.stamps.resize(capacity);
  std::size_t slot;
  // While not full the next slot follows the newest; once full the oldest, at head, is overwritten
  // and head moves on, so size stays at capacity.
  if (ring.size < capacity) {
    slot = ring.Slot(ring.size);
    ++ring.size;
  } else {
    slot = ring.head;
    ring.head = (ring.head + 1) % capacity;
  }
  ring.stamps[slot] = ring.openStamp;
  // Slots are taken in turn from the first, so a column grows by one until the ring is full.
  ring.filled = std::max(ring.filled, slot + 1);
  for (Column& column : columns) {
    std::vector<HistoryTriple>& kept = column.*values;
    // A column shorter than the slot is extended with no-value triples before the write.
    if (kept.size() <= slot) kept.resize(slot + 1, kNoTriple);
    kept[slot] = (column.*open).Closed();
    (column.*open).Reset();
  }
  ring.open = false;
}

void InputHistory::Age(Ring& ring, std::int64_t steadyMs, std::int64_t spanMs) {
  // Drops the oldest samples while they started more than spanMs before steadyMs; one exactly
  // spanMs old stays.
  while (ring.size > 0 && steadyMs - ring.stamps[ring.head].steadyMs > spanMs) {
    ring.head = (ring.head + 1) % ring.stamps.size();
    --ring.size;
  }
}

void InputHistory::Add(const SensorInputs& inputs, std::int64_t steadyMs, std::int64_t wallMs) {
  // A source without such inputs (the LM78 ports) costs nothing.
  if (!inputs.layout && columns_.empty()) return;
  if (inputs.layout != layout_) Map(inputs);

  // A monotonic clock never goes back; a caller's clock that does starts new samples.
  const auto due = [steadyMs](const Ring& ring, std::int64_t slotMs) {
    // For the fine tier, a sample opened at 10000 closes on a pass at 12000 (2000 reaches kSlotMs)
    // but not at 11999; a pass at 9000 closes it too.
    return ring.open && (steadyMs < ring.openStamp.steadyMs || steadyMs - ring.openStamp.steadyMs >= slotMs);
  };
  if (due(fine_, kSlotMs)) Close(fine_, kFineCapacity, columns_, &Column::fine, &Column::openFine);
  if (due(minutes_, kMinuteMs)) Close(minutes_, kMinuteCapacity, columns_, &Column::minutes, &Column::openMinute);
  // Each closed or never-opened ring opens a new sample stamped with this pass, so a minute runs
  // from its first pass, not from a clock minute.
  for (Ring* ring : {&fine_, &minutes_}) {
    if (ring->open) continue;
    ring->open = true;
    ring->openStamp = {steadyMs, wallMs};
  }

  // Layout and values are matched by index, bounded by the shorter; an input without a column or
  // with a missing or non-finite value adds nothing to either open sample.
  const std::size_t n = std::min(columnOf_.size(), inputs.values.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t c = columnOf_[i];
    const std::optional<double>& value = inputs.values[i].value;
    if (c == kNotKept || !value || !std::isfinite(*value)) continue;
    const auto v = static_cast<float>(*value);
    columns_[c].openFine.Add(v);
    columns_[c].openMinute.Add(v);
  }
  Age(fine_, steadyMs, kFineSpanMs);
  Age(minutes_, steadyMs, kCoarseSpanMs);
}

InputSeries InputHistory::Copy(const Ring& ring, std::vector<HistoryTriple> Column::*values, Open Column::*open,
                               const std::vector<std::string>& keys, std::int64_t sinceSteadyMs) const {
  InputSeries series;
  // Samples are in the order they were taken; the monotonic clock orders them by start.
  std::size_t first = ring.size;
  while (first > 0 && ring.stamps[ring.Slot(first - 1)].steadyMs >= sinceSteadyMs) --first;
  const bool withOpen = ring.open && ring.openStamp.steadyMs >= sinceSteadyMs;
  const std::size_t count = ring.size - first + (withOpen ? 1 : 0);
  series.stamps.reserve(count);
  for (std::size_t i = first; i < ring.size; ++i) series.stamps.push_back(ring.stamps[ring.Slot(i)]);
  if (withOpen) series.stamps.push_back(ring.openStamp);
  // Keys naming no column are skipped, so there can be fewer lines than keys; each line has one
  // value per stamp.
  for (const std::string& key : keys) {
    const auto column = std::find_if(columns_.begin(), columns_.end(), [&key](const Column& c) { return c.key == key; });
    if (column == columns_.end()) continue;
    InputSeries::Line line{column->key, column->caption, column->device, column->unit, {}};
    line.values.reserve(count);
    for (std::size_t i = first; i < ring.size; ++i) line.values.push_back(((*column).*values)[ring.Slot(i)]);
    if (withOpen) line.values.push_back(((*column).*open).Closed());
    series.lines.push_back(std::move(line));
  }
  return series;
}

InputSeries InputHistory::FineSince(const std::vector<std::string>& keys, std::int64_t sinceSteadyMs) const {
  return Copy(fine_, &Column::fine, &Column::openFine, keys, sinceSteadyMs);
}

InputSeries InputHistory::Minutes(const std::vector<std::string>& keys) const {
  // The lowest int64 as the bound takes every held minute and the open one.
  return Copy(minutes_, &Column::minutes, &Column::openMinute, keys, std::numeric_limits<std::int64_t>::min());
}

std::size_t InputHistory::MemoryBytes() const {
  // Counts capacities, so a column's storage reserved for a whole day counts from its first pass,
  // written or not.
  std::size_t bytes = (fine_.stamps.capacity() + minutes_.stamps.capacity()) * sizeof(HistoryStamp) +
                      columns_.capacity() * sizeof(Column) + columnOf_.capacity() * sizeof(std::size_t);
  for (const Column& column : columns_) {
    bytes += (column.fine.capacity() + column.minutes.capacity()) * sizeof(HistoryTriple);
    bytes += column.key.capacity() + column.caption.capacity() + column.device.capacity();
  }
  return bytes;
}
