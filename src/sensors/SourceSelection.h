// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing where the readings come from (the kernel's sensors or the LM78 ports), and --list-sensors.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "HwmonMapping.h"
#include "HwmonSource.h"
#include "ReadingSource.h"

class TAsciiIniFile;

enum class SourceKind {
  Auto,   // the kernel's sensors (the same as hwmon): the ports only when asked for
  Hwmon,  // the kernel's sensors, whatever they give
  Ports,  // the LM78 and the SMBus sensor through the I/O ports
};

// The settings key (section "Settings") and the command-line option.
inline constexpr const char* kSourceKey = "Source";
inline constexpr const char* kSourceOption = "--source=";
inline constexpr const char* kListSensorsOption = "--list-sensors";
// The sensors configuration file to use instead of the system's (/etc/sensors3.conf and
// /etc/sensors.d): the setting, and the option that wins over it.
inline constexpr const char* kSensorsConfigKey = "SensorsConfig";
inline constexpr const char* kSensorsConfigOption = "--sensors-config=";

// "auto", "hwmon", "ports" in any letter case, blanks around ignored; nullopt for anything else.
std::optional<SourceKind> ParseSourceKind(std::string_view text);
const char* SourceKindName(SourceKind kind);

// The source in force: --simulate reads the simulated LM78 through the ports, whatever else is
// asked; then the --source option; then the Source setting (a text that names no source counts
// as auto); auto by default.
SourceKind EffectiveSourceKind(bool simulate, std::optional<SourceKind> option, std::string_view setting);

// The Sensor.* keys of the "Settings" section, one per reading (missing key: automatic).
hwmon::SensorMapping ReadSensorMapping(const TAsciiIniFile& ini);

// The sensors configuration in force: the option's file, else the setting's, else empty (the
// system's).
std::string EffectiveSensorsConfig(const std::optional<std::string>& option, const TAsciiIniFile& ini);

// Builds the port source; called only when the ports are the source.
using PortSourceFactory = std::function<std::unique_ptr<ReadingSource>()>;

// The reading source for kind: the port source only for Ports (only then is makePorts called
// and the port device opened), else the kernel's sensors, whatever they give.
std::unique_ptr<ReadingSource> MakeReadingSource(SourceKind kind, HwmonSource::Options hwmon,
                                                 const PortSourceFactory& makePorts);

// A sensors configuration named by --sensors-config or SensorsConfig= that cannot be read.
class ESensorsConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's one choice of source: from --simulate, the --source option and the settings'
// Source, SensorsConfig and Sensor.* keys (the "Settings" section of settings), and makes it.
// Throws ESensorsConfigError ("Cannot read the sensors configuration <file>: <why>.") when the
// kernel's sensors are the source and the configuration named cannot be read, in every mode.
std::unique_ptr<ReadingSource> OpenReadingSource(bool simulate, std::optional<SourceKind> option,
                                                 const std::optional<std::string>& sensorsConfig,
                                                 const TAsciiIniFile& settings, const PortSourceFactory& makePorts);

// --list-sensors: prints the kernel's sensors with the mapping and configuration from
// VARNO.INI (or sensorsConfig) to out (problems with the settings file to err) and returns the
// exit code, 0. Needs no display.
int RunListSensors(const std::optional<std::string>& sensorsConfig, std::FILE* out, std::FILE* err);

// The Source setting of VARNO.INI in the current directory (empty when there is none), for
// the choice that has to be made before any window exists (whether to open the port device).
std::string ReadSourceSetting(std::FILE* err);
