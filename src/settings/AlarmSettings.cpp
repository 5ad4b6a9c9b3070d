// SPDX-License-Identifier: GPL-3.0-or-later
// The optional alarm keys and their load.
#include "AlarmSettings.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "IniFile.h"
#include "MessageText.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"

// The one instance shared by the GUI and monitoring threads; LoadAlarmSettings and
// LoadInputAlarmSettings fill it, and the monitoring side reads it through the atomics and the
// locked getters.
TAlarmSettings AlarmSettings;

std::string TAlarmSettings::AlarmCommand() const {
  std::lock_guard<std::mutex> lock(commandMutex_);
  return command_;
}

void TAlarmSettings::setAlarmCommand(std::string command) {
  std::lock_guard<std::mutex> lock(commandMutex_);
  command_ = std::move(command);
}

// Returns a copy of the shared pointer taken under the lock. The list it points to is const, so
// the caller can walk it without the lock while another thread calls setLimits.
std::shared_ptr<const InputLimits> TAlarmSettings::Limits() const {
  std::lock_guard<std::mutex> lock(commandMutex_);
  return limits_;
}

// The new list is built before the lock is taken, so the copy and allocation never hold up
// readers. A reader still holding the old pointer keeps the old list alive until it lets go.
void TAlarmSettings::setLimits(InputLimits limits) {
  auto shared = std::make_shared<const InputLimits>(std::move(limits));
  std::lock_guard<std::mutex> lock(commandMutex_);
  limits_ = std::move(shared);
}

// Limits() cannot return null here: limits_ starts as an empty list and setLimits always stores a
// freshly made one.
bool TAlarmSettings::InputAlarmsActive() const { return ChipLimits.load() || !Limits()->empty(); }

bool TAlarmSettings::AnyActive() const {
  // AlarmRearm is off at -1, so any value from 0 up counts as set.
  if (AlarmDelay.load() > 0 || AlarmRearm.load() >= 0 || VoltTolerance.load() > 0) return true;
  if (AlarmNotify.load() != AlarmNotifyMode::Box) return true;
  for (const auto& fan : FanMin)
    if (fan.load() > 0) return true;
  return !AlarmCommand().empty();
}

namespace {

// Blanks are whatever std::isspace accepts. For example, "  85 \t" becomes "85", and an all-blank
// text becomes empty.
std::string Trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

namespace {

// A number of a limit: optional sign, digits with an optional decimal point; nothing else.
std::optional<double> LimitNumber(const std::string& text) {
  const std::string t = Trimmed(text);
  if (t.empty()) return std::nullopt;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // from_chars does not take a leading '+', so it is stepped over here; a '-' goes through to
  // from_chars. A lone "+" leaves an empty range, which from_chars rejects.
  if (*first == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
  // The fixed format stops at an exponent, so "1e3" leaves end short of last and is refused.
  // isfinite refuses the infinity and NaN spellings that from_chars may still accept.
  if (error != std::errc{} || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

std::optional<InputLimit> ParseInputLimit(const std::string& text, std::string& error) {
  const std::string t = Trimmed(text);
  InputLimit limit;
  const auto number = [&error](const std::string& part) {
    auto value = LimitNumber(part);
    if (!value) error = "is not a limit (write HIGH, high:HIGH, low:LOW or LOW..HIGH)";
    return value;
  };
  // The ".." form is checked first. "400.." gives low 400 and no high, "..85" gives only high 85,
  // and "70..90" gives both.
  if (const std::size_t dots = t.find(".."); dots != std::string::npos) {
    const std::string low = Trimmed(t.substr(0, dots));
    const std::string high = Trimmed(t.substr(dots + 2));
    if (low.empty() && high.empty()) {
      // Called only to set the error text; ".." on its own is not a limit.
      number("");
      return std::nullopt;
    }
    if (!low.empty() && !(limit.low = number(low))) return std::nullopt;
    if (!high.empty() && !(limit.high = number(high))) return std::nullopt;
    // Equal bounds pass: "50..50" is accepted.
    if (limit.low && limit.high && *limit.low > *limit.high) {
      error = "has its low limit above its high limit";
      return std::nullopt;
    }
  } else if (StartsWithNoCase(t, "low:")) {
    if (!(limit.low = number(t.substr(4)))) return std::nullopt;
  } else if (StartsWithNoCase(t, "high:")) {
    if (!(limit.high = number(t.substr(5)))) return std::nullopt;
  } else if (!(limit.high = number(t))) {
    return std::nullopt;
  }
  return limit;
}

void LoadInputAlarmSettings(const TAsciiIniFile& ini, TAlarmSettings& settings) {
  settings.ChipLimits = ini.ReadBool(kSection, kChipLimitsKey, false);
  InputLimits limits;
  // Lowered because StartsWithNoCase lowers only the key it is given.
  const std::string prefix = Lower(kLimitKeyPrefix);
  for (const auto& [key, value] : ini.ReadSection(kSection)) {
    if (!StartsWithNoCase(key, prefix)) continue;
    if (Trimmed(value).empty()) continue;
    std::string error;
    const std::optional<InputLimit> limit = ParseInputLimit(value, error);
    if (!limit) {
      throw EConvertError("'" + TextForMessage(value, kQuotedValueChars) + "' " + error + " (" +
                          TextForMessage(key, 2 * kQuotedValueChars) + " in " + TextForMessage(ini.FileName()) + ")");
    }
    // The stored key is the rest of the key, trimmed and lowered: "Limit.NCT6798-isa-0290/Fan2"
    // becomes "nct6798-isa-0290/fan2". Limits are gathered in a local list, so a throw partway
    // through leaves the earlier limits in settings.
    limits.emplace_back(Lower(Trimmed(key.substr(prefix.size()))), *limit);
  }
  settings.setLimits(std::move(limits));
}

// For example, with low 0, high 3600 and off 0: "+30" gives 30, "3601" gives 0, and "abc" or "30s"
// gives 0. A number too large for int makes from_chars report an error, which also gives off.
int ParseAlarmNumber(const std::string& text, int low, int high, int off) {
  const std::string t = Trimmed(text);
  if (t.empty()) return off;
  int value = 0;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc{} || end != last || value < low || value > high) return off;
  return value;
}

AlarmNotifyMode ParseAlarmNotify(const std::string& text) {
  // Matched without regard to case and blanks; any other text, including an empty one, means the
  // warning box.
  const std::string t = Lower(Trimmed(text));
  if (t == "notify") return AlarmNotifyMode::Notify;
  if (t == "both") return AlarmNotifyMode::Both;
  return AlarmNotifyMode::Box;
}

// Box breaks out to the return after the switch. That return also answers "box" for any value
// outside the three named ones.
const char* AlarmNotifyText(AlarmNotifyMode mode) {
  switch (mode) {
    case AlarmNotifyMode::Notify: return "notify";
    case AlarmNotifyMode::Both: return "both";
    case AlarmNotifyMode::Box: break;
  }
  return "box";
}

void LoadAlarmSettings(const TAsciiIniFile& ini, TAlarmSettings& settings) {
  // A delay outside 0 to 3600 seconds, or one that is not a number, is 0, and the alarm fires in
  // the first cycle.
  settings.AlarmDelay = ParseAlarmNumber(ini.ReadString(kSection, kAlarmDelayKey, ""), 0, kMaxAlarmDelaySeconds, 0);
  // Re-arming at the limit itself would chatter around it: at least one degree below.
  settings.AlarmRearm = ParseAlarmNumber(ini.ReadString(kSection, kAlarmRearmKey, ""), 1, kMaxAlarmRearmC, -1);
  for (std::size_t i = 0; i < kFanMinKeys.size(); ++i)
    settings.FanMin[i] = ParseAlarmNumber(ini.ReadString(kSection, kFanMinKeys[i], ""), 0, kMaxFanMinRpm, 0);
  settings.VoltTolerance =
      ParseAlarmNumber(ini.ReadString(kSection, kVoltToleranceKey, ""), 0, kMaxVoltTolerancePercent, 0);
  settings.AlarmNotify = ParseAlarmNotify(ini.ReadString(kSection, kAlarmNotifyKey, "box"));
  // Unlike the other keys, a bad or missing timeout falls back to 30 seconds rather than off; 0 is
  // outside the bounds and also gives the default.
  settings.AlarmCommandTimeout = ParseAlarmNumber(ini.ReadString(kSection, kAlarmCommandTimeoutKey, ""), 1,
                                                  kMaxAlarmCommandTimeout, kDefaultAlarmCommandTimeout);
  std::string command = Trimmed(ini.ReadString(kSection, kAlarmCommandKey, ""));
  // A command from a file that someone else could have written would run as this user.
  if (!command.empty() && ini.Distrust()) {
    // Distrust() gives the reason the file is not trusted. The warning names the key and the file,
    // and the command is dropped.
    WarnAboutSettings(std::string(kAlarmCommandKey) + " in " + TextForMessage(ini.FileName()) + " not used: " +
                          *ini.Distrust(),
                      std::string(kAlarmCommandKey) + " not used");
    command.clear();
  }
  // The command is cut to its first kMaxAlarmCommandLength bytes.
  if (command.size() > kMaxAlarmCommandLength) command.resize(kMaxAlarmCommandLength);
  settings.setAlarmCommand(std::move(command));
}
