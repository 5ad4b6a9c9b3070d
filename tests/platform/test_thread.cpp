// SPDX-License-Identifier: GPL-3.0-or-later
// TThread: interruptible sleep, terminate, Synchronize and its give-up on stop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "GuiThread.h"
#include "TThread.h"

namespace {

using Clock = std::chrono::steady_clock;

class Sleeper final : public TThread {
 public:
  explicit Sleeper(int ms) : ms_(ms) { Start(); }
  ~Sleeper() override {
    Terminate();
    WaitFor();
  }
  std::atomic<int> cycles{0};

 protected:
  void Execute() override {
    while (!Terminated()) {
      if (!Sleep(ms_)) break;
      ++cycles;
    }
  }

 private:
  int ms_;
};

TEST(TThreadTest, TerminateWakesALongSleepAtOnce) {
  Sleeper thread(60'000);
  QTest::qWait(50);
  const auto start = Clock::now();
  thread.Terminate();
  thread.WaitFor();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(thread.cycles.load(), 0);
  EXPECT_TRUE(thread.Finished());
}

TEST(TThreadTest, ZeroIntervalRunsBackToBack) {
  Sleeper thread(0);
  QTRY_VERIFY(thread.cycles.load() > 100);
}

class Caller final : public TThread {
 public:
  explicit Caller(std::function<void()> work) : work_(std::move(work)) { Start(); }
  ~Caller() override {
    Terminate();
    WaitFor();
  }
  std::atomic<int> result{-1};

 protected:
  void Execute() override { result = Synchronize(work_) ? 1 : 0; }

 private:
  std::function<void()> work_;
};

TEST(TThreadTest, SynchronizeRunsOnTheGuiThreadAndWaits) {
  QThread* ranOn = nullptr;
  Caller caller([&] { ranOn = QThread::currentThread(); });
  caller.WaitFor();  // delivers events meanwhile
  EXPECT_EQ(caller.result.load(), 1);
  EXPECT_EQ(ranOn, qApp->thread());
}

TEST(TThreadTest, SynchronizeEndsTheWaitWhenTheWorkFails) {
  Caller caller([] { throw std::runtime_error("no sound device"); });
  // The error goes on to whoever delivers the work on the GUI thread (in the program: the
  // application's error report); the thread stops waiting and learns that the work failed.
  bool reported = false;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!caller.Finished() && Clock::now() < deadline) {
    try {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } catch (const std::runtime_error& e) {
      reported = std::string(e.what()) == "no sound device";
    }
  }
  EXPECT_TRUE(caller.Finished()) << "the thread still waits for work that failed";
  EXPECT_TRUE(reported);
  EXPECT_EQ(caller.result.load(), 0);
}

TEST(TThreadTest, SynchronizeGivesUpWhenTerminated) {
  // The GUI thread is busy elsewhere (here: not delivering events); Terminate ends the wait.
  std::atomic<bool> ran{false};
  Caller caller([&] { ran = true; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  caller.Terminate();
  caller.WaitFor();
  EXPECT_EQ(caller.result.load(), 0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran.load());  // work not started once the thread gave up
}

// A thread stuck in something no terminate request reaches (a read that cannot be interrupted),
// until the test lets it go.
class Stuck final : public TThread {
 public:
  Stuck() { Start(); }
  ~Stuck() override {
    Release();
    WaitFor();
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
  }

 protected:
  void Execute() override {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return released_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool released_ = false;
};

// CPU time the whole process has used.
std::chrono::nanoseconds ProcessCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

TEST(TThreadTest, WaitForWithALimitGivesUpOnAStuckThreadWithoutSpinning) {
  for (const bool onGuiThread : {true, false}) {
    Stuck stuck;
    stuck.Terminate();
    bool stopped = true;
    const auto cpuBefore = ProcessCpuTime();
    const auto start = Clock::now();
    if (onGuiThread) {
      stopped = stuck.WaitFor(std::chrono::milliseconds(300));
    } else {
      std::thread other([&] { stopped = stuck.WaitFor(std::chrono::milliseconds(300)); });
      other.join();
    }
    const auto waited = Clock::now() - start;
    EXPECT_FALSE(stopped) << (onGuiThread ? "GUI thread" : "other thread");
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(2));
    // Sleeping, not polling: far less CPU than the time waited.
    EXPECT_LT(ProcessCpuTime() - cpuBefore, std::chrono::milliseconds(100));
    EXPECT_FALSE(stuck.Finished());
    stuck.Release();
    EXPECT_TRUE(stuck.WaitFor(std::chrono::seconds(5)));
    EXPECT_TRUE(stuck.Finished());
  }
}

TEST(GuiHandOff, KeepsEachThreadsOrderAndDropsWorkForDestroyedContexts) {
  QObject kept;
  auto doomed = std::make_unique<QObject>();
  std::vector<int> seen[2];
  int doomedRuns = 0;
  constexpr int kPerThread = 500;
  {
    std::vector<std::thread> senders;
    for (int t = 0; t < 2; ++t)
      senders.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          platform::runOnGui(&kept, [&, t, i] { seen[t].push_back(i); });
          platform::runOnGui(doomed.get(), [&] { ++doomedRuns; });
        }
      });
    for (auto& sender : senders) sender.join();
  }
  doomed.reset();
  // Queued from the GUI thread itself: runs later, behind everything queued before it.
  bool lastRan = false;
  platform::postToGui(&kept, [&] {
    lastRan = true;
    EXPECT_EQ(seen[0].size() + seen[1].size(), 2u * kPerThread);
  });
  EXPECT_FALSE(lastRan);
  QCoreApplication::processEvents();
  EXPECT_TRUE(lastRan);
  EXPECT_EQ(doomedRuns, 0);
  for (const auto& received : seen) {
    ASSERT_EQ(received.size(), static_cast<size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(received[static_cast<size_t>(i)], i);
  }
}

}  // namespace
