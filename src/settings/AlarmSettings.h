// SPDX-License-Identifier: GPL-3.0-or-later
// The optional alarm keys: delay, re-arming, fan minimums, supply tolerance, how to tell, an action.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A limit the user set on one input of a sensor device, in the input's own unit (degrees
// Celsius for temperatures, whatever MesUnits says): an alarm when the value is over high or
// under low. At least one of them is set.
struct InputLimit {
  std::optional<double> low;
  std::optional<double> high;
  friend bool operator==(const InputLimit&, const InputLimit&) = default;
};

// The input limits by the input's stable key, "CHIP/INPUT" in lower case
// ("nct6798-isa-0290/fan2"), in the settings file's order.
using InputLimits = std::vector<std::pair<std::string, InputLimit>>;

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

  // The chip's own alarm flag or crit of any input raises an alarm.
  std::atomic<bool> ChipLimits{false};

  std::string AlarmCommand() const;
  void setAlarmCommand(std::string command);
  // Never null; shared, never changed once set.
  std::shared_ptr<const InputLimits> Limits() const;
  void setLimits(InputLimits limits);

  // True when any key asks for more than the plain temperature alarms (the eleven readings).
  bool AnyActive() const;
  // True when any input of a sensor device can raise an alarm (ChipLimits or a Limit. key).
  bool InputAlarmsActive() const;

 private:
  mutable std::mutex commandMutex_;
  std::string command_;
  std::shared_ptr<const InputLimits> limits_ = std::make_shared<const InputLimits>();
};

extern TAlarmSettings AlarmSettings;

// What the keys' texts mean.
// Numbers: an empty text is off; a text that is not a whole number within [low, high] is off.
int ParseAlarmNumber(const std::string& text, int low, int high, int off);
AlarmNotifyMode ParseAlarmNotify(const std::string& text);
const char* AlarmNotifyText(AlarmNotifyMode mode);

// A Limit. key's value: "HIGH" or "high:HIGH", "low:LOW", or "LOW..HIGH" (either side may be
// left empty: "..85", "400.."), numbers with an optional sign and decimals, blanks allowed
// around each part, "high"/"low" in any letter case. Empty text: no limit. Nothing (and
// error says why) for anything else, and for LOW above HIGH.
std::optional<InputLimit> ParseInputLimit(const std::string& text, std::string& error);

// Reads ChipLimits and every Limit.CHIP/INPUT key of the "Settings" section into settings.
// Unlike the other alarm keys, a Limit. value that is not a limit stops the load, as a classic
// number that is not one does: EConvertError naming the value (at most kQuotedValueChars of
// it), the key and the file. An empty value sets no limit.
void LoadInputAlarmSettings(const TAsciiIniFile& ini, TAlarmSettings& settings);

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
inline constexpr const char* kChipLimitsKey = "ChipLimits";
// Followed by the input's stable key: "Limit.nct6798-isa-0290/fan2".
inline constexpr const char* kLimitKeyPrefix = "Limit.";
