// SPDX-License-Identifier: GPL-3.0-or-later
// The optional alarm keys: delay, re-arming, fan minimums, supply tolerance, how to tell, an action.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class TAsciiIniFile;

// How a fired alarm is told: the warning box (and its sound), a desktop notification, or both.
enum class AlarmNotifyMode : std::uint8_t { Box, Notify, Both };

// The keys' bounds. Values outside them, and texts that are not numbers, count as "off".
inline constexpr int kMaxAlarmDelaySeconds = 3600;
inline constexpr int kMaxAlarmRearmC = 100;
inline constexpr int kMaxFanMinRpm = 100000;
inline constexpr int kMaxVoltTolerancePercent = 50;
inline constexpr std::size_t kMaxAlarmCommandLength = 1024;
// The alarm command's time limit: seconds, default when missing or not within the bounds.
inline constexpr int kDefaultAlarmCommandTimeout = 30;
inline constexpr int kMaxAlarmCommandTimeout = 86400;

// Shared by the GUI thread (load, the "More alarm settings" dialog) and the monitoring thread:
// numbers are atomics, the command is copied whole under a lock. All defaults are off, and
// with all of them off the alarms behave as they always have.
struct TAlarmSettings {
  std::atomic<int> AlarmDelay{0};                 // seconds; 0: fire in the first cycle
  std::atomic<int> AlarmRearm{-1};                // degrees below the limit; -1: never re-arm
  std::array<std::atomic<int>, 3> FanMin{};       // rpm per fan 1..3; 0: no fan alarm
  std::atomic<int> VoltTolerance{0};              // per cent; 0: no supply alarm
  std::atomic<AlarmNotifyMode> AlarmNotify{AlarmNotifyMode::Box};
  // Seconds an alarm command may run before its process group is ended.
  std::atomic<int> AlarmCommandTimeout{kDefaultAlarmCommandTimeout};

  std::string AlarmCommand() const;
  void setAlarmCommand(std::string command);

  // True when any key asks for more than the plain temperature alarms.
  bool AnyActive() const;

 private:
  mutable std::mutex commandMutex_;
  std::string command_;
};

extern TAlarmSettings AlarmSettings;

// What the keys' texts mean.
// Numbers: an empty text is off; a text that is not a whole number within [low, high] is off.
int ParseAlarmNumber(const std::string& text, int low, int high, int off);
AlarmNotifyMode ParseAlarmNotify(const std::string& text);
const char* AlarmNotifyText(AlarmNotifyMode mode);

// Reads the keys from the "Settings" section. Unlike the classic keys, a bad text never stops
// the load: that key is off (the command's time limit: its default). The command is cut to
// kMaxAlarmCommandLength characters, and read only from a file that may be trusted
// (TAsciiIniFile::Distrust); from any other it is off and that is said (WarnAboutSettings).
void LoadAlarmSettings(const TAsciiIniFile& ini, TAlarmSettings& settings);

// The keys' names in the settings file.
inline constexpr const char* kAlarmDelayKey = "AlarmDelay";
inline constexpr const char* kAlarmRearmKey = "AlarmRearm";
inline constexpr std::array<const char*, 3> kFanMinKeys = {"Fan1Min", "Fan2Min", "Fan3Min"};
inline constexpr const char* kVoltToleranceKey = "VoltTolerance";
inline constexpr const char* kAlarmNotifyKey = "AlarmNotify";
inline constexpr const char* kAlarmCommandKey = "AlarmCommand";
inline constexpr const char* kAlarmCommandTimeoutKey = "AlarmCommandTimeout";
