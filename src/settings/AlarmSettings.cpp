// SPDX-License-Identifier: GPL-3.0-or-later
// The optional alarm keys and their load.
#include "AlarmSettings.h"

#include <cctype>
#include <charconv>
#include <utility>

#include "IniFile.h"
#include "MessageText.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"

TAlarmSettings AlarmSettings;

std::string TAlarmSettings::AlarmCommand() const {
  std::lock_guard<std::mutex> lock(commandMutex_);
  return command_;
}

void TAlarmSettings::setAlarmCommand(std::string command) {
  std::lock_guard<std::mutex> lock(commandMutex_);
  command_ = std::move(command);
}

bool TAlarmSettings::AnyActive() const {
  if (AlarmDelay.load() > 0 || AlarmRearm.load() >= 0 || VoltTolerance.load() > 0) return true;
  if (AlarmNotify.load() != AlarmNotifyMode::Box) return true;
  for (const auto& fan : FanMin)
    if (fan.load() > 0) return true;
  return !AlarmCommand().empty();
}

namespace {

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
  const std::string t = Lower(Trimmed(text));
  if (t == "notify") return AlarmNotifyMode::Notify;
  if (t == "both") return AlarmNotifyMode::Both;
  return AlarmNotifyMode::Box;
}

const char* AlarmNotifyText(AlarmNotifyMode mode) {
  switch (mode) {
    case AlarmNotifyMode::Notify: return "notify";
    case AlarmNotifyMode::Both: return "both";
    case AlarmNotifyMode::Box: break;
  }
  return "box";
}

void LoadAlarmSettings(const TAsciiIniFile& ini, TAlarmSettings& settings) {
  settings.AlarmDelay = ParseAlarmNumber(ini.ReadString(kSection, kAlarmDelayKey, ""), 0, kMaxAlarmDelaySeconds, 0);
  // Re-arming at the limit itself would chatter around it: at least one degree below.
  settings.AlarmRearm = ParseAlarmNumber(ini.ReadString(kSection, kAlarmRearmKey, ""), 1, kMaxAlarmRearmC, -1);
  for (std::size_t i = 0; i < kFanMinKeys.size(); ++i)
    settings.FanMin[i] = ParseAlarmNumber(ini.ReadString(kSection, kFanMinKeys[i], ""), 0, kMaxFanMinRpm, 0);
  settings.VoltTolerance =
      ParseAlarmNumber(ini.ReadString(kSection, kVoltToleranceKey, ""), 0, kMaxVoltTolerancePercent, 0);
  settings.AlarmNotify = ParseAlarmNotify(ini.ReadString(kSection, kAlarmNotifyKey, "box"));
  settings.AlarmCommandTimeout = ParseAlarmNumber(ini.ReadString(kSection, kAlarmCommandTimeoutKey, ""), 1,
                                                  kMaxAlarmCommandTimeout, kDefaultAlarmCommandTimeout);
  std::string command = Trimmed(ini.ReadString(kSection, kAlarmCommandKey, ""));
  // A command from a file that someone else could have written would run as this user.
  if (!command.empty() && ini.Distrust()) {
    WarnAboutSettings(std::string(kAlarmCommandKey) + " in " + TextForMessage(ini.FileName()) + " not used: " +
                          *ini.Distrust(),
                      std::string(kAlarmCommandKey) + " not used");
    command.clear();
  }
  if (command.size() > kMaxAlarmCommandLength) command.resize(kMaxAlarmCommandLength);
  settings.setAlarmCommand(std::move(command));
}
