// SPDX-License-Identifier: GPL-3.0-or-later
// TThread: a worker thread with Execute, an interruptible sleep, a terminate request and a wait.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TThread {
 public:
  TThread() = default;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  // Terminates and waits: a thread object never outlives its thread.
  virtual ~TThread();

  // Starts Execute on a new thread. A derived class that is created running calls this
  // at the end of its own constructor.
  void Start();
  // Asks Execute to stop; wakes a Sleep and a Synchronize wait at once.
  void Terminate();
  bool Terminated() const { return state_->terminated.load(std::memory_order_acquire); }
  // Waits until Execute has returned, and joins the thread. On the GUI thread it keeps
  // delivering events while waiting (sleeping until the next one comes), so work the thread is
  // waiting for on the GUI thread can still finish. With a limit it gives up once that much
  // time has passed and returns false: the thread then runs on and is not joined.
  bool WaitFor(std::optional<std::chrono::milliseconds> limit = std::nullopt);
  bool Finished() const { return finished_.load(std::memory_order_acquire); }

  // For code running on this thread (Execute and what it calls):
  // Sleeps ms milliseconds; returns false at once when terminated.
  bool Sleep(int ms);
  // Runs fn on the GUI thread and waits for it. Returns false without waiting further once
  // the thread is terminated (fn then runs not at all, or runs to its end unwatched), and
  // false when fn throws (the error goes on to the application's error report).
  bool Synchronize(std::function<void()> fn);

 protected:
  virtual void Execute() = 0;

 private:
  void run();

  // Shared with work posted to the GUI thread, which may run after this object is gone.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> terminated{false};
  };

  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
