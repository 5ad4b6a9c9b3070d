// SPDX-License-Identifier: GPL-3.0-or-later
// TLMThread: the monitoring thread that reads the sensors every interval and hands the readings on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AlarmRunner.h"
#include "HistoryStore.h"
#include "Alarms.h"
#include "HistoryFile.h"
#include "ReadingSource.h"
#include "ReadingsExport.h"
#include "ReadingsPass.h"
#include "TThread.h"

class TAsciiIniFile;

// Repeats one cycle until terminated: sleep Update ms; take one pass of readings from the
// source; hand it to the GUI; check the two alarms.
//
// The thread never touches a window itself. Each pass goes to the GUI thread as one value
// (PassHandoff: a newer pass replaces one not yet shown), where a presenter writes what changed.
// A pass that equals the previous one is not handed over again, except in mini mode, where every
// cycle hides the main window anew. The alarms never make it wait: their sound and box are
// queued for the GUI thread (AlarmBoxes), their commands started there (AlarmCommand).
class TLMThread final : public TThread {
 public:
  // Starts running at once unless createSuspended (then Start() or RunCycle() by hand).
  TLMThread(std::unique_ptr<ReadingSource> source, PassHandoff handoff, AlarmTargets alarms,
            bool createSuspended = false);
  ~TLMThread() override;

  // One cycle without the interval sleep: read, hand over, alarms. Run by Execute; a thread
  // created suspended may have it called from one other thread instead (tests, benchmarks). On
  // the GUI thread the pass is shown at once.
  void RunCycle();

  // Cycles run to their end so far (their passes handed over, not necessarily shown yet).
  // Any thread: the lowest and highest values start afresh with the next cycle.
  void ResetExtremes() { resetExtremes_.store(true, std::memory_order_relaxed); }

  // Any thread: reading id takes the sensor value names ("" for the automatic rules) from the
  // next cycle on (ReadingSource::ChooseSensor).
  void ChooseSensor(ReadingId id, const std::string& value) {
    if (source_) source_->ChooseSensor(id, value);
  }

  std::uint64_t CyclesCompleted() const { return cycles_.load(std::memory_order_acquire); }

  // Every reading's last hour and last day; written by this thread, read by any.
  std::shared_ptr<const HistoryStore> History() const { return history_; }
  // The lowest and highest values as of the latest cycle; written by this thread, read by any.
  std::shared_ptr<const LatestExtremes> Extremes() const { return latestExtremes_; }

  // The latest completed cycle for the export, published after each cycle's alarms.
  std::shared_ptr<const LatestSnapshot> Latest() const { return latest_; }

  // Appends each minute of the history, as it closes, to the file that HistoryFile= in the
  // settings names (nothing when the key is empty or missing); the file's last day is read back
  // into the history first, then it is opened, and closed with the thread. Trouble with it is
  // told once (HistoryFile): in the status line through the alarms' Notice, or without windows
  // as a line through their report. From the thread that made this one, before or after
  // Start(); a second call does nothing.
  void KeepHistoryFile(const TAsciiIniFile& settings);

  // The clock the cycle reads (ms on the monotonic clock, ms since the epoch); the system's
  // unless replaced before the thread starts (tests run minutes in a moment this way).
  struct Clock {
    std::function<std::int64_t()> steadyMs;
    std::function<std::int64_t()> wallMs;
  };
  void UseClock(Clock clock) { clock_ = std::move(clock); }

  // Tells the user of trouble (the history file, the export): in the status line through the
  // alarms' Notice, or without windows as a line through their report. Any thread.
  void Tell(const std::string& message) const;

 protected:
  void Execute() override;

 private:
  std::unique_ptr<ReadingSource> source_;
  PassHandoff handoff_;
  AlarmTargets alarms_;
  AlarmRunner alarmRunner_;
  std::optional<ReadingsPass> lastHanded_;
  ReadingExtremes extremes_;  // this thread's own; each pass carries a copy
  std::atomic<bool> resetExtremes_{true};
  std::shared_ptr<HistoryStore> history_ = std::make_shared<HistoryStore>();
  std::shared_ptr<LatestExtremes> latestExtremes_ = std::make_shared<LatestExtremes>();
  std::unique_ptr<HistoryFile> historyFile_;  // written by this thread only, from the store's callback
  Clock clock_;
  std::atomic<std::uint64_t> cycles_{0};
  std::shared_ptr<LatestSnapshot> latest_ = std::make_shared<LatestSnapshot>();
};
