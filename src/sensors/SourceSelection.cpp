// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing where the readings come from (the kernel's sensors or the LM78 ports), and --list-sensors.
#include "SourceSelection.h"

#include <exception>

#include "IniFile.h"
#include "LibSensors.h"
#include "MessageText.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"

namespace {

// Folds ASCII capitals only, so other bytes, including non-ASCII ones, compare as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are checked first, so "HWMON" equals "hwmon" but "hwmon " never does; callers trim
// blanks before comparing.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The settings file, or an empty store when it cannot be read.
TAsciiIniFile OpenSettingsOrEmpty(std::FILE* err) {
  // Any std::exception from reading the settings file is reported to err when err is non-null and
  // silent otherwise, so a broken file only turns every key into its default.
  const std::string path = SettingsFilePath();
  try {
    return TAsciiIniFile(path);
  } catch (const std::exception& e) {
    if (err) std::fprintf(err, "varno: %s: %s\n", TextForMessage(path).c_str(), e.what());
    return TAsciiIniFile::FromText(path, "");
  }
}

}  // namespace

// Only spaces and tabs are trimmed. The names come from SourceKindName, so both functions accept
// the same words: " Ports\t" gives Ports, "port" gives nullopt.
std::optional<SourceKind> ParseSourceKind(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  for (SourceKind kind : {SourceKind::Auto, SourceKind::Hwmon, SourceKind::Ports})
    if (EqualNoCase(text, SourceKindName(kind))) return kind;
  return std::nullopt;
}

const char* SourceKindName(SourceKind kind) {
  switch (kind) {
    case SourceKind::Auto:
      return "auto";
    case SourceKind::Hwmon:
      return "hwmon";
    case SourceKind::Ports:
      return "ports";
  }
  // Reached only for a value outside the three enumerators; such a value is named "auto".
  return "auto";
}

SourceKind EffectiveSourceKind(bool simulate, std::optional<SourceKind> option, std::string_view setting) {
  if (simulate) return SourceKind::Ports;
  if (option) return *option;
  // A setting of "ports" with option Hwmon gives Hwmon, and a setting of "foo" with no option
  // gives Auto.
  return ParseSourceKind(setting).value_or(SourceKind::Auto);
}

hwmon::SensorMapping ReadSensorMapping(const TAsciiIniFile& ini) {
  hwmon::SensorMapping mapping;
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    const ReadingInfo& info = kReadingTable[i];
    // A missing key reads as "", which ParseSensorChoice treats as automatic; mapping[i] lines up
    // with kReadingTable[i].
    mapping[i] = hwmon::ParseSensorChoice(ini.ReadString(kSection, info.sensorKey, ""), hwmon::SensorKindOf(info.kind));
  }
  return mapping;
}

std::string EffectiveSensorsConfig(const std::optional<std::string>& option, const TAsciiIniFile& ini) {
  // An option holding an empty string still wins, so the system configuration is used even if
  // SensorsConfig names a file.
  if (option) return *option;
  return ini.ReadString(kSection, kSensorsConfigKey, "");
}

std::unique_ptr<ReadingSource> MakeReadingSource(SourceKind kind, HwmonSource::Options hwmon,
                                                 const PortSourceFactory& makePorts) {
  // Auto and Hwmon both build HwmonSource.
  if (kind == SourceKind::Ports) return makePorts();
  return std::make_unique<HwmonSource>(std::move(hwmon));
}

std::unique_ptr<ReadingSource> OpenReadingSource(bool simulate, std::optional<SourceKind> option,
                                                 const std::optional<std::string>& sensorsConfig,
                                                 const TAsciiIniFile& ini, const PortSourceFactory& makePorts) {
  const SourceKind kind = EffectiveSourceKind(simulate, option, ini.ReadString(kSection, kSourceKey, ""));
  HwmonSource::Options hwmon;
  hwmon.configFile = EffectiveSensorsConfig(sensorsConfig, ini);
  hwmon.mapping = ReadSensorMapping(ini);
  // A configuration the user named and that cannot be read is an error, as for sensors -c:
  // running on without it would show readings without its labels and compute lines.
  if (kind != SourceKind::Ports && !hwmon.configFile.empty()) {
    std::string problem;
    if (!hwmon::ReadSensorsConfig(hwmon.configFile, problem))
      throw ESensorsConfigError("Cannot read the sensors configuration " + problem + ".");
  }
  return MakeReadingSource(kind, std::move(hwmon), makePorts);
}

int RunListSensors(const std::optional<std::string>& sensorsConfig, std::FILE* out, std::FILE* err) {
  // A settings file that cannot be read does not stop the listing, and the result is always 0.
  const TAsciiIniFile ini = OpenSettingsOrEmpty(err);
  const std::string text = ListSensorsText(EffectiveSensorsConfig(sensorsConfig, ini), ReadSensorMapping(ini));
  std::fputs(text.c_str(), out);
  std::fflush(out);
  return 0;
}

// The file is read afresh on each call. When it cannot be read, the empty result later counts as
// auto in EffectiveSourceKind.
std::string ReadSourceSetting(std::FILE* err) { return OpenSettingsOrEmpty(err).ReadString(kSection, kSourceKey, ""); }
