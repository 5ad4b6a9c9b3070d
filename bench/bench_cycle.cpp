// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one monitoring cycle on the simulated board with the real windows offscreen: the
// monitoring thread's own CPU (reading, formatting, posting) and the GUI thread's share.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "MonitorState.h"
#include "PortIO.h"
#include "PortSource.h"
#include "SettingsRecord.h"
#include "SimulatedBoard.h"
#include "TLMThread.h"
#include "Unit1.h"
#include "Unit3.h"

namespace {

using sensors::BoardState;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs the cycles of a suspended monitoring thread on a thread of its own, one per request, and
// measures each one's CPU time on that thread.
class CycleRunner {
 public:
  explicit CycleRunner(TLMThread& monitor) : monitor_(monitor), worker_([this] { Loop(); }) {}
  ~CycleRunner() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  // Runs one cycle; the GUI thread (the caller) keeps handling events meanwhile and afterwards
  // until the cycle's changes are shown. Returns the cycle's CPU seconds; guiSeconds gets the
  // caller's CPU spent meanwhile (applying the changes, painting nothing offscreen).
  double RunOne(double& guiSeconds) {
    const double guiStart = ThreadCpuSeconds();
    {
      std::lock_guard lock(mutex_);
      ++requested_;
    }
    wake_.notify_all();
    while (done_.load(std::memory_order_acquire) < requested_) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    guiSeconds = ThreadCpuSeconds() - guiStart;
    return lastCycleSeconds_.load(std::memory_order_acquire);
  }

 private:
  void Loop() {
    std::uint64_t served = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || requested_ > served; });
        if (stop_) return;
      }
      const double start = ThreadCpuSeconds();
      monitor_.RunCycle();
      lastCycleSeconds_.store(ThreadCpuSeconds() - start, std::memory_order_release);
      done_.store(++served, std::memory_order_release);
    }
  }

  TLMThread& monitor_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::uint64_t requested_ = 0;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<double> lastCycleSeconds_{0};
  std::thread worker_;
};

BoardState PlainBoard() {
  BoardState board = sensors::DefaultBoardState();
  board.smbusBusyPolls = 2;
  board.smbusErrorBits = 0;
  return board;
}

enum class Variant {
  Unchanged,      // the usual second: nothing new to show
  AllChanged,     // every text and bar differs from the cycle before
  ChipAbsent,     // only the presence test
};

void CycleBenchmark(benchmark::State& state, Variant variant) {
  Settings.MesUnits = true;
  Settings.AlOntop = false;
  Settings.TempAdj = 0;
  Settings.CPUEn = false;
  Settings.MBEn = false;
  Settings.PlayW = false;
  MiniMode = false;

  auto board = std::make_unique<sensors::SimulatedBoard>(PlainBoard());
  sensors::SimulatedBoard* simulated = board.get();
  sensors::PortDriverSession session(std::move(board));
  if (variant == Variant::ChipAbsent) {
    BoardState absent = PlainBoard();
    absent.lm78Present = false;
    simulated->SetState(absent);
  }

  TForm1 main;
  TForm3 mini;
  QObject::disconnect(&main, &TForm::SetupShow, nullptr, nullptr);  // no thread of its own
  main.CreateWindowHandle();
  main.show();
  ActiveMonitorForm = &main;
  const std::unique_ptr<TLMThread> thread = StartMonitor(main, &mini, std::make_unique<PortSource>(),
                                                       TForm1::CreditLine(QStringLiteral("LM78 ports")),
                                                       /*createSuspended=*/true);
  TLMThread& monitor = *thread;
  CycleRunner runner(monitor);
  double gui = 0;
  runner.RunOne(gui);  // the first cycle writes everything

  std::vector<double> cycleSeconds;
  std::vector<double> guiSeconds;
  BoardState a = PlainBoard();
  BoardState b = a;
  for (std::uint8_t reg = 0x20; reg <= 0x2A; ++reg) b.lm78Registers[reg] = static_cast<std::uint8_t>(a.lm78Registers[reg] - 1);
  b.lm75Temperature = static_cast<std::uint8_t>(a.lm75Temperature + 1);
  bool flip = false;
  for (auto _ : state) {
    if (variant == Variant::AllChanged) {
      simulated->SetState(flip ? a : b);
      flip = !flip;
    }
    const double seconds = runner.RunOne(gui);
    state.SetIterationTime(seconds);
    cycleSeconds.push_back(seconds);
    guiSeconds.push_back(gui);
  }
  const auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["cycle_median_us"] = median(cycleSeconds) * 1e6;
  state.counters["gui_median_us"] = median(guiSeconds) * 1e6;
  ActiveMonitorForm = nullptr;
}

BENCHMARK_CAPTURE(CycleBenchmark, Unchanged, Variant::Unchanged)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CycleBenchmark, AllChanged, Variant::AllChanged)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CycleBenchmark, ChipAbsent, Variant::ChipAbsent)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
