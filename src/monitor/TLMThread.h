// TLMThread: the monitoring thread that reads the sensors every interval and shows the readings.
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "ReadingSource.h"
#include "ReadingTargets.h"
#include "TThread.h"

// Repeats one cycle until terminated: sleep Update ms; take one pass of readings from the
// source; show them; check the two alarms.
//
// The thread never touches a window itself. Each cycle's changes (the hide in mini mode, the
// raise with AlOntop, every text and bar position that differs from what this thread last
// wrote) travel to the GUI thread as one posted batch, and the next cycle's batch is posted
// only once the previous one has been applied: the GUI is never flooded, whatever Update is.
// The mini-mode test and the hide run together inside the batch on the GUI thread, so a return
// from the mini window (also on the GUI thread) can never be undone by a cycle.
class TLMThread final : public TThread {
 public:
  // Starts running at once unless createSuspended (then Start() or RunCycle() by hand).
  TLMThread(ReadingTargets targets, std::unique_ptr<ReadingSource> source, bool createSuspended = false);
  ~TLMThread() override;

  // One cycle without the interval sleep: read, show, alarms. Run by Execute; a thread created
  // suspended may have it called from one other thread instead (tests, benchmarks). On the GUI
  // thread the changes are applied at once.
  void RunCycle();

  // Cycles run to their end so far (their changes are posted, not necessarily applied yet).
  std::uint64_t CyclesCompleted() const { return cycles_.load(std::memory_order_acquire); }

  struct GuiTargets;
  struct WindowChanges;
  struct Handoff;

 protected:
  void Execute() override;

 private:
  // What this thread last wrote into each target (nothing yet: empty).
  struct Written {
    std::array<std::optional<QString>, 9> labels;  // fans, then voltages
    std::array<std::optional<QString>, 4> barTexts;
    std::array<std::optional<int>, 4> barPositions;
    std::optional<QString> status;
    bool statusNotDetected = false;
  };

  void ShowTemperature(WindowChanges& changes, int bar, std::optional<int> celsius);
  void ShowCpuTemperature(WindowChanges& changes, int bar, const Readings& readings, std::optional<int> celsius);
  // Posts (or, on the GUI thread, applies) the changes once the previous batch has been
  // applied. False when the thread was terminated while waiting.
  bool Publish(WindowChanges&& changes);

  ReadingTargets targets_;
  std::unique_ptr<ReadingSource> source_;
  // Only the GUI thread goes through these; this thread knows just which targets exist.
  std::shared_ptr<const GuiTargets> gui_;
  std::array<bool, 9> hasLabel_{};
  std::array<bool, 4> hasBar_{};
  std::shared_ptr<Handoff> handoff_;
  std::uint64_t batchesPosted_ = 0;
  Written written_;
  std::atomic<std::uint64_t> cycles_{0};
};
