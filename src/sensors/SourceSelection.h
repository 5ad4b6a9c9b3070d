// Choosing where the readings come from (kernel hwmon sensors or LM78 ports), and --list-sensors.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "HwmonMapping.h"
#include "HwmonSource.h"
#include "ReadingSource.h"

class TAsciiIniFile;

enum class SourceKind {
  Auto,   // the kernel's sensors when they give at least one reading, else the LM78 ports
  Hwmon,  // the kernel's sensors, whatever they give
  Ports,  // the LM78 and the SMBus sensor through the I/O ports
};

// The settings key (section "Settings") and the command-line option.
inline constexpr const char* kSourceKey = "Source";
inline constexpr const char* kSourceOption = "--source=";
inline constexpr const char* kListSensorsOption = "--list-sensors";
// Where to look for the hwmon entries instead of /sys/class/hwmon (a copied tree, tests).
inline constexpr const char* kHwmonRootVariable = "VARNO_HWMON_ROOT";

// "auto", "hwmon", "ports" in any letter case, blanks around ignored; nullopt for anything else.
std::optional<SourceKind> ParseSourceKind(std::string_view text);
const char* SourceKindName(SourceKind kind);

// The source in force: --simulate reads the simulated LM78 through the ports, whatever else is
// asked; then the --source option; then the Source setting (a text that names no source counts
// as auto); auto by default.
SourceKind EffectiveSourceKind(bool simulate, std::optional<SourceKind> option, std::string_view setting);

// The Sensor.* keys of the "Settings" section, one per reading (missing key: automatic).
hwmon::SensorMapping ReadSensorMapping(const TAsciiIniFile& ini);

// $VARNO_HWMON_ROOT if set and not empty, else /sys/class/hwmon.
std::string HwmonRoot();

// Builds the port source; called only when the ports are the source.
using PortSourceFactory = std::function<std::unique_ptr<ReadingSource>()>;

// The reading source for kind. Auto takes one pass through the hwmon sensors and keeps them
// when at least one reading has a value, else it makes the port source.
std::unique_ptr<ReadingSource> MakeReadingSource(SourceKind kind, HwmonSource::Options hwmon,
                                                 const PortSourceFactory& makePorts);

// The program's one choice of source: from --simulate, the --source option and the settings'
// Source and Sensor.* keys (the "Settings" section of settings), and makes it.
std::unique_ptr<ReadingSource> OpenReadingSource(bool simulate, std::optional<SourceKind> option,
                                                 const TAsciiIniFile& settings, const PortSourceFactory& makePorts);

// --list-sensors: prints the sensors under HwmonRoot() with the mapping from VARNO.INI to out
// (problems with the settings file to err) and returns the exit code, 0. Needs no display.
int RunListSensors(std::FILE* out, std::FILE* err);
