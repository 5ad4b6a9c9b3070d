// SPDX-License-Identifier: GPL-3.0-or-later
// HistoryStore: every reading's and every input's recent past, bounded in memory whatever the refresh interval.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "InputHistory.h"
#include "ReadingSource.h"

// Two tiers: the last hour as it was read (cycles closer together than a slot are combined into
// one sample), and the last 24 hours as one lowest/average/highest triple per minute.
//
// Samples age and minutes close by the monotonic clock the caller gives, so a wall clock that is
// set back or forward neither drops nor keeps samples beyond their time; each sample also keeps
// the wall-clock time it was taken, for the labels and the file.
//
// Written by the monitoring thread (Add), read from any thread (the copies below): every member
// function takes the store's lock, held only for the copy.
class HistoryStore {
 public:
  // One reading within a sample: no value in the whole sample is NaN in all three.
  using Triple = HistoryTriple;
  struct Sample {
    std::int64_t steadyMs = 0;  // start of the sample on the monotonic clock
    std::int64_t wallMs = 0;    // the wall-clock time at its start
    std::array<Triple, kReadingCount> values{};
  };

  static constexpr std::int64_t kFineSpanMs = 60LL * 60 * 1000;         // the last hour
  static constexpr std::int64_t kCoarseSpanMs = 24LL * 60 * 60 * 1000;  // the last day
  static constexpr std::int64_t kMinuteMs = 60 * 1000;
  // Cycles closer together than this are combined; at Update=0 one sample a second.
  static constexpr std::int64_t kMinSlotMs = 250;
  static constexpr std::int64_t kBackToBackSlotMs = 1000;
  // The most the two tiers can hold.
  static constexpr std::size_t kMaxFineSamples = kFineSpanMs / kMinSlotMs;
  static constexpr std::size_t kMaxCoarseSamples = kCoarseSpanMs / kMinuteMs + 1;

  // Called with each minute as it closes (the monitoring thread; for the history file).
  using MinuteClosed = std::function<void(const Sample&)>;
  void OnMinuteClosed(MinuteClosed callback);

  // One pass (an absent chip adds a sample without values: a gap). slotMs: the refresh interval's
  // slot, SlotFor(Update). inputs: every input of the pass, kept as InputHistory keeps them.
  void Add(const Readings& readings, std::int64_t steadyMs, std::int64_t wallMs, std::int64_t slotMs,
           const SensorInputs* inputs = nullptr);
  static std::int64_t SlotFor(int updateMs) { return updateMs <= 0 ? kBackToBackSlotMs : kMinSlotMs; }

  // Copies of the tiers, oldest first; the open sample and the open minute are included last.
  std::vector<Sample> Fine() const;
  // The last hour's samples that start at or after sinceSteadyMs (a shorter period's copy).
  std::vector<Sample> FineSince(std::int64_t sinceSteadyMs) const;
  std::vector<Sample> Minutes() const;

  // Minutes from before this run (read back from the history file), oldest first by wallMs: each
  // goes where its wall-clock time lies before nowWallMs, on the monotonic clock before
  // nowSteadyMs. Minutes from the future, older than a day, or not older than the minutes held
  // already are left out.
  void AddPastMinutes(const std::vector<Sample>& minutes, std::int64_t nowSteadyMs, std::int64_t nowWallMs);

  // Copies of the inputs' tiers for the inputs named by keys ("chip/input"): the last hour's
  // samples from sinceSteadyMs on, and the day's minutes (of this run only: the history file
  // holds the eleven readings).
  InputSeries InputsFineSince(const std::vector<std::string>& keys, std::int64_t sinceSteadyMs) const;
  InputSeries InputMinutes(const std::vector<std::string>& keys) const;

  // Bytes held by the samples (the tiers' element storage), the inputs' not included.
  std::size_t MemoryBytes() const;
  // Bytes held by the inputs' samples, and how many inputs are kept.
  std::size_t InputMemoryBytes() const;
  std::size_t InputCount() const;

 private:
  // A sample being filled: sums for the averages.
  struct Open {
    bool active = false;
    Sample sample;
    std::array<double, kReadingCount> sum{};
    std::array<std::uint32_t, kReadingCount> count{};
    void Start(std::int64_t steadyMs, std::int64_t wallMs);
    void Add(const std::array<Triple, kReadingCount>& values);
    Sample Closed() const;
  };

  void CloseFine();
  void CloseMinute();
  void Age(std::int64_t steadyMs);

  mutable std::mutex mutex_;
  std::deque<Sample> fine_;
  std::deque<Sample> minutes_;
  Open openFine_;
  Open openMinute_;
  std::int64_t slotMs_ = kMinSlotMs;
  MinuteClosed minuteClosed_;
  InputHistory inputs_;
};
