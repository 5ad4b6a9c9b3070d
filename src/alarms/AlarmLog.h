// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm log: the last alarms in memory (for the "Alarm log" window), each also on standard error.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ReadingTable.h"

// One line per alarm, whatever was done about it. Written by the monitoring thread, read by the
// GUI thread; all under one lock.
class AlarmLog {
 public:
  static constexpr std::size_t kCapacity = 200;

  // Formats and keeps the line (dropping the oldest beyond kCapacity) and writes it to standard
  // error. time is seconds since the epoch; value empty is "n/a"; done says what was done
  // ("sound, box", "notification, command"). Returns the line.
  std::string Add(std::int64_t time, ReadingId id, std::optional<double> value, double limit, const std::string& done);
  // The same for any alarm: what is named, and its value and limit as texts with their units.
  std::string Add(std::int64_t time, const std::string& name, const std::string& value, const std::string& limit,
                  const std::string& done);

  std::vector<std::string> Lines() const;
  // Grows with every line added, so a window can tell whether it must read the lines again.
  std::uint64_t Generation() const;

  // Standard error gets every line unless switched off (tests).
  void setEchoToStderr(bool echo);
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
  std::uint64_t generation_ = 0;
  bool echo_ = true;
};

// The program's one log.
AlarmLog& TheAlarmLog();

// "87 °C", "650 rpm", "11.42 V", "n/a": a value in its reading's unit.
std::string AlarmValueText(ReadingId id, std::optional<double> value);
