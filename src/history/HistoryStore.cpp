// SPDX-License-Identifier: GPL-3.0-or-later
// HistoryStore: every reading's recent past, bounded in memory whatever the refresh interval.
#include "HistoryStore.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace {

// A NaN stands for a reading without a value; samples start filled with it, and it stays wherever
// no cycle brought a value.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// Each cycle becomes a triple whose lowest, average and highest are one value, so one cycle merges
// like a sample of one; with the chip absent or the reading not ok, all three are NaN.
std::array<HistoryStore::Triple, kReadingCount> TriplesOf(const Readings& readings) {
  std::array<HistoryStore::Triple, kReadingCount> values;
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    const ReadingValue& v = readings.values[i];
    const float value = readings.chipPresent && v.ok() ? static_cast<float>(v.value) : kNone;
    values[i] = {value, value, value};
  }
  return values;
}

}  // namespace

// Resets every field so a sample begun after a closed one carries nothing over; its times are
// those of its first cycle.
void HistoryStore::Open::Start(std::int64_t steadyMs, std::int64_t wallMs) {
  active = true;
  sample.steadyMs = steadyMs;
  sample.wallMs = wallMs;
  sample.values.fill({kNone, kNone, kNone});
  sum.fill(0);
  count.fill(0);
}

// The first value of a reading copies the whole triple; later ones only widen lowest and highest.
// Averages are summed and counted for Closed to divide: cycles of 40, 42 and 44 give 40, 42, 44 as
// lowest, average, highest.
void HistoryStore::Open::Add(const std::array<Triple, kReadingCount>& values) {
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    const Triple& v = values[i];
    if (!v.has()) continue;
    Triple& t = sample.values[i];
    if (!t.has()) {
      t = v;
    } else {
      t.lowest = std::fmin(t.lowest, v.lowest);
      t.highest = std::fmax(t.highest, v.highest);
    }
    sum[i] += v.average;
    ++count[i];
  }
}

// Works on a copy, so the open sample keeps collecting; a reading with no count keeps the NaN
// triple from Start.
HistoryStore::Sample HistoryStore::Open::Closed() const {
  Sample closed = sample;
  for (std::size_t i = 0; i < kReadingCount; ++i)
    if (count[i] != 0) closed.values[i].average = static_cast<float>(sum[i] / count[i]);
  return closed;
}

// Add copies the callback under this lock and calls the copy outside it, so a replacement never
// cuts into a running report.
void HistoryStore::OnMinuteClosed(MinuteClosed callback) {
  std::lock_guard lock(mutex_);
  minuteClosed_ = std::move(callback);
}

void HistoryStore::Add(const Readings& readings, std::int64_t steadyMs, std::int64_t wallMs, std::int64_t slotMs,
                       const SensorInputs* inputs) {
  const auto values = TriplesOf(readings);
  Sample closedMinute;
  MinuteClosed report;
  {
    std::lock_guard lock(mutex_);
    // The slot length may change from call to call; the latest one decides whether the open fine
    // sample closes.
    slotMs_ = slotMs < kMinSlotMs ? kMinSlotMs : slotMs;
    // A monotonic clock never goes back; a caller's clock that does starts new samples.
    if (openFine_.active &&
        (steadyMs < openFine_.sample.steadyMs || steadyMs - openFine_.sample.steadyMs >= slotMs_))
      CloseFine();
    if (!openFine_.active) openFine_.Start(steadyMs, wallMs);
    openFine_.Add(values);

    // The closed minute is copied before CloseMinute so the report can run after the lock is
    // released.
    if (openMinute_.active &&
        (steadyMs < openMinute_.sample.steadyMs || steadyMs - openMinute_.sample.steadyMs >= kMinuteMs)) {
      closedMinute = openMinute_.Closed();
      CloseMinute();
      report = minuteClosed_;
    }
    if (!openMinute_.active) openMinute_.Start(steadyMs, wallMs);
    openMinute_.Add(values);
    // Drops samples by age measured from this cycle, on top of the count limits in CloseFine and
    // CloseMinute.
    Age(steadyMs);
    if (inputs != nullptr) inputs_.Add(*inputs, steadyMs, wallMs);
  }
  // Outside the lock: the report may take its time (a file).
  if (report) report(closedMinute);
}

// Oldest first out once the count passes kMaxFineSamples.
void HistoryStore::CloseFine() {
  fine_.push_back(openFine_.Closed());
  openFine_.active = false;
  if (fine_.size() > kMaxFineSamples) fine_.pop_front();
}

void HistoryStore::CloseMinute() {
  minutes_.push_back(openMinute_.Closed());
  openMinute_.active = false;
  if (minutes_.size() > kMaxCoarseSamples) minutes_.pop_front();
}

// Samples are ordered by steadyMs from the front, so trimming stops at the first one still young
// enough.
void HistoryStore::Age(std::int64_t steadyMs) {
  while (!fine_.empty() && steadyMs - fine_.front().steadyMs > kFineSpanMs) fine_.pop_front();
  while (!minutes_.empty() && steadyMs - minutes_.front().steadyMs > kCoarseSpanMs) minutes_.pop_front();
}

// The open sample is included as it stands, so the latest cycles show before their slot closes.
std::vector<HistoryStore::Sample> HistoryStore::Fine() const {
  std::lock_guard lock(mutex_);
  std::vector<Sample> copy(fine_.begin(), fine_.end());
  if (openFine_.active) copy.push_back(openFine_.Closed());
  return copy;
}

// Scans back from the newest and stops at the first sample that started before sinceSteadyMs.
std::vector<HistoryStore::Sample> HistoryStore::FineSince(std::int64_t sinceSteadyMs) const {
  std::lock_guard lock(mutex_);
  // Samples are in the order they were taken; the monotonic clock orders them by start.
  auto first = fine_.end();
  while (first != fine_.begin() && std::prev(first)->steadyMs >= sinceSteadyMs) --first;
  std::vector<Sample> copy(first, fine_.end());
  if (openFine_.active && openFine_.sample.steadyMs >= sinceSteadyMs) copy.push_back(openFine_.Closed());
  return copy;
}

std::vector<HistoryStore::Sample> HistoryStore::Minutes() const {
  std::lock_guard lock(mutex_);
  std::vector<Sample> copy(minutes_.begin(), minutes_.end());
  if (openMinute_.active) copy.push_back(openMinute_.Closed());
  return copy;
}

// Minutes from the file get a steady time at the same distance from now as their wall time: with
// now at steady 5,000,000, a minute 120,000 ms old lands at 4,880,000. A minute is dropped if it
// lies in the future, is older than the coarse span, is not before this run's own, or is not later
// than the last one kept, so only ascending input survives whole.
void HistoryStore::AddPastMinutes(const std::vector<Sample>& minutes, std::int64_t nowSteadyMs,
                                  std::int64_t nowWallMs) {
  std::lock_guard lock(mutex_);
  // Only before what this run holds: the earliest minute, else the open one, else now.
  std::int64_t before = nowSteadyMs;
  if (openMinute_.active) before = std::min(before, openMinute_.sample.steadyMs);
  if (!minutes_.empty()) before = std::min(before, minutes_.front().steadyMs);
  std::vector<Sample> past;
  for (const Sample& m : minutes) {
    if (m.wallMs > nowWallMs || nowWallMs - m.wallMs > kCoarseSpanMs) continue;
    Sample placed = m;
    placed.steadyMs = nowSteadyMs - (nowWallMs - m.wallMs);
    if (placed.steadyMs >= before || (!past.empty() && placed.steadyMs <= past.back().steadyMs)) continue;
    past.push_back(placed);
  }
  minutes_.insert(minutes_.begin(), past.begin(), past.end());
  while (minutes_.size() > kMaxCoarseSamples) minutes_.pop_front();
}

// An estimate: if a Sample took 100 bytes, a node would hold 5; 12 fine samples then count as 16/5
// = 3 nodes plus one, so 4.
std::size_t HistoryStore::MemoryBytes() const {
  std::lock_guard lock(mutex_);
  // A deque keeps its elements in nodes of 512 bytes (or one element each when larger).
  constexpr std::size_t kNode = 512;
  constexpr std::size_t kPerNode = sizeof(Sample) < kNode ? kNode / sizeof(Sample) : 1;
  constexpr std::size_t kNodeBytes = kPerNode * sizeof(Sample) > kNode ? kPerNode * sizeof(Sample) : kNode;
  const auto nodes = [](std::size_t n) { return (n + kPerNode - 1) / kPerNode + 1; };
  return (nodes(fine_.size()) + nodes(minutes_.size())) * kNodeBytes + 2 * sizeof(Open);
}

// The input series share the readings' mutex, so every reader sees one consistent state.
InputSeries HistoryStore::InputsFineSince(const std::vector<std::string>& keys, std::int64_t sinceSteadyMs) const {
  std::lock_guard lock(mutex_);
  return inputs_.FineSince(keys, sinceSteadyMs);
}

InputSeries HistoryStore::InputMinutes(const std::vector<std::string>& keys) const {
  std::lock_guard lock(mutex_);
  return inputs_.Minutes(keys);
}

std::size_t HistoryStore::InputMemoryBytes() const {
  std::lock_guard lock(mutex_);
  return inputs_.MemoryBytes();
}

std::size_t HistoryStore::InputCount() const {
  std::lock_guard lock(mutex_);
  return inputs_.InputCount();
}
