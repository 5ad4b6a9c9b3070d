// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm log.
#include "AlarmLog.h"

#include <cstdio>
#include <ctime>

std::string AlarmValueText(ReadingId id, std::optional<double> value) {
  if (!value) return "n/a";
  const ReadingInfo& info = InfoOf(id);
  char text[64];
  if (info.kind == ReadingKind::Voltage)
    std::snprintf(text, sizeof text, "%.2f %s", *value, info.unit);
  else
    std::snprintf(text, sizeof text, "%.0f %s", *value, info.unit);
  return text;
}

std::string AlarmLog::Add(std::int64_t time, ReadingId id, std::optional<double> value, double limit,
                          const std::string& done) {
  return Add(time, InfoOf(id).key, AlarmValueText(id, value), AlarmValueText(id, limit), done);
}

std::string AlarmLog::Add(std::int64_t time, const std::string& name, const std::string& value,
                          const std::string& limit, const std::string& done) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  // localtime_r fills the caller's own tm rather than a shared static one, so the monitoring
  // thread can stamp lines while other threads format times.
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string line = std::string(stamp) + "  " + name + "  " + value + "  limit " + limit + "  " + done;
  // The line is built before the lock is taken, so a GUI-thread reader waits only for the push,
  // the trim and the counter.
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(line);
  while (lines_.size() > kCapacity) lines_.pop_front();
  // Every Add bumps the counter, even once the deque is full and its size stays at kCapacity, so
  // the count of lines cannot tell a window that it changed.
  ++generation_;
  if (echo_) std::fprintf(stderr, "varno: alarm: %s\n", line.c_str());
  return line;
}

std::vector<std::string> AlarmLog::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

std::uint64_t AlarmLog::Generation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

void AlarmLog::setEchoToStderr(bool echo) {
  std::lock_guard<std::mutex> lock(mutex_);
  echo_ = echo;
}

void AlarmLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clear also bumps the generation, so a window that compares generations redraws an emptied
  // list.
  lines_.clear();
  ++generation_;
}

AlarmLog& TheAlarmLog() {
  static AlarmLog log;
  return log;
}
