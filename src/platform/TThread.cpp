// SPDX-License-Identifier: GPL-3.0-or-later
// TThread: a worker thread with Execute, an interruptible sleep, a terminate request and a wait.
#include "TThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>

#include "GuiThread.h"

TThread::~TThread() {
  Terminate();
  WaitFor();
}

void TThread::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { run(); });
}

void TThread::run() {
  Execute();
  {
    std::lock_guard lock(state_->mutex);
    finished_.store(true, std::memory_order_release);
  }
  state_->wake.notify_all();  // a waiter on another thread
  // Wake a GUI thread that waits for us while delivering events.
  if (auto* app = QCoreApplication::instance()) platform::postToGui(app, [] {});
}

void TThread::Terminate() {
  {
    std::lock_guard lock(state_->mutex);
    state_->terminated.store(true, std::memory_order_release);
  }
  state_->wake.notify_all();
}

bool TThread::WaitFor(std::optional<std::chrono::milliseconds> limit) {
  if (!thread_.joinable()) return true;
  if (thread_.get_id() == std::this_thread::get_id()) return false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = limit ? std::optional(Clock::now() + *limit) : std::nullopt;
  if (QCoreApplication::instance() && platform::isGuiThread()) {
    // Sleeps in the event loop: the thread's end posts an event, the timer wakes us at the limit.
    // A timer may fire a little early, so it is set again for what is left after each wake.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!Finished()) {
      if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        if (left.count() <= 0) return false;
        wake.start(left);
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  } else if (deadline) {
    std::unique_lock lock(state_->mutex);
    if (!state_->wake.wait_until(lock, *deadline, [this] { return Finished(); })) return false;
  }
  thread_.join();
  return true;
}

bool TThread::Sleep(int ms) {
  std::unique_lock lock(state_->mutex);
  if (ms <= 0) {
    lock.unlock();
    std::this_thread::yield();
    return !Terminated();
  }
  return !state_->wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Terminated(); });
}

bool TThread::Synchronize(std::function<void()> fn) {
  if (Terminated()) return false;
  if (platform::isGuiThread()) {
    fn();
    return true;
  }
  struct Call {
    std::function<void()> fn;
    bool done = false;
    bool failed = false;
  };
  auto call = std::make_shared<Call>();
  call->fn = std::move(fn);
  auto* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  platform::postToGui(
      app,
      [state = state_, call] {
        // The thread may have given up (program stopping): then the work is not started.
        if (state->terminated.load(std::memory_order_acquire)) return;
        const auto finish = [&](bool failed) {
          {
            std::lock_guard lock(state->mutex);
            call->done = true;
            call->failed = failed;
          }
          state->wake.notify_all();
        };
        try {
          call->fn();
        } catch (...) {
          // The waiting thread goes on; the error itself is the application's to report.
          finish(true);
          throw;
        }
        finish(false);
      });
  std::unique_lock lock(state_->mutex);
  state_->wake.wait(lock, [&] { return call->done || Terminated(); });
  return call->done && !call->failed;
}
