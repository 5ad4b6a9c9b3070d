// SPDX-License-Identifier: GPL-3.0-or-later
// Which hwmon sensor feeds which reading: the settings keys, the automatic rules, the unit conversions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HwmonScan.h"
#include "ReadingTable.h"

namespace hwmon {

// --- The readings a sensor can feed -------------------------------------------------------------
// The readings and their settings keys are those of the table of readings (ReadingTable.h).

// The kind of sensor a reading takes.
constexpr SensorKind SensorKindOf(ReadingKind kind) {
  switch (kind) {
    case ReadingKind::Temperature:
      return SensorKind::Temp;
    case ReadingKind::Fan:
      return SensorKind::Fan;
    case ReadingKind::Voltage:
      break;
  }
  return SensorKind::Voltage;
}

// --- What the user chose for one reading -------------------------------------------------------
// A settings value, one of:
//   (empty), "auto"          the automatic rule
//   "none"                   no sensor: the reading shows n/a
//   CHIP/INPUT               that sensor, e.g. "coretemp/temp1", "it87/fan2", "lm78/in4"
//   CHIP/INPUT*FACTOR        voltages only: pin millivolts x FACTOR (replaces the automatic scale)
// CHIP is the chip's stable name as libsensors prints it ("it87-isa-0290"), the driver's name
// ("it87") when only one chip has it, or, as before, "NAME@N" for the chip of that name in
// hwmonN or "hwmonN" itself (hwmon numbers can change between boots). INPUT is tempN, fanN
// or inN ("_input" may follow). Words and names are matched without regard to letter case.
struct SensorChoice {
  enum class Mode { Automatic, None, Named, Invalid };
  Mode mode = Mode::Automatic;
  std::string chip;              // chip name; empty when only the hwmon number was given
  std::optional<int> hwmonIndex;  // from "NAME@N" or "hwmonN"
  std::string input;             // "temp1"
  std::optional<double> factor;  // voltages only
  std::string text;              // as written, for messages
  std::string error;             // why an Invalid value was refused
};

SensorChoice ParseSensorChoice(std::string_view text, SensorKind kind);

// One choice per reading, in the table's order; all automatic by default.
using SensorMapping = std::array<SensorChoice, kReadingCount>;

// --- Voltage scaling -------------------------------------------------------------------------------
// LM78-family chips (and the Winbond part that copies its input wiring) have the kernel report
// every analog input as the pin voltage, 16 mV per register count. The board divides each supply
// down to that pin; the port path turns a register count into supply volts with the divider's
// factor in microvolts per count (the table of readings states input and factor once). So the
// hwmon path scales the pin voltage by (factor / 16 mV) to show the very same volts: vCore and
// +3.3 V x1, +5 V x1.65625, +12 V x3.8125, -12 V x-3.525, -5 V x-1.5125.
// Volts = millivolts x uV / (16 mV x 1000) is one correctly rounded division of exact integers,
// bit for bit the port path's product.
inline constexpr std::int32_t kLm78PinMicrovoltsPerCount = 16000;
// Chips wired like the LM78. The W83782D is not among them: its negative inputs are divided
// against a positive reference, which no plain factor can undo.
inline constexpr std::string_view kLm78FamilyChips[] = {"lm78", "lm79", "w83781d"};

bool IsLm78Family(std::string_view chipName);

// How a voltage input's millivolts become the volts shown.
struct VoltageScale {
  // Non-zero: LM78 wiring, supply microvolts per 16 mV pin count (exact path above).
  std::int32_t lm78SupplyMicrovoltsPerCount = 0;
  // Otherwise volts = millivolts / 1000 x factor (1 for the pin voltage itself).
  double factor = 1.0;
};

// The automatic scale of an input: the LM78 wiring for the family's in0, in2..in6, else x1.
// An input the configuration computes is taken as computed (x1).
VoltageScale AutomaticScale(const HwmonChip& chip, const HwmonSensor& sensor);

// --- Voltage inputs by what they are ---------------------------------------------------------------
// Labels (the kernel's or the configuration's) that name a supply rail, matched whole and
// without regard to letter case. A label that names another rail (standby, analog supply,
// battery) feeds no reading.
struct RailLabel {
  std::string_view label;
  std::optional<ReadingId> reading;
};
inline constexpr RailLabel kRailLabels[] = {
    {"Vcore", ReadingId::VCore},  {"CPU VCORE", ReadingId::VCore}, {"VCORE", ReadingId::VCore},
    {"+3.3V", ReadingId::V3_3},   {"3VCC", ReadingId::V3_3},       {"3.3V", ReadingId::V3_3},
    {"+5V", ReadingId::V5},       {"5VCC", ReadingId::V5},         {"5V", ReadingId::V5},
    {"+12V", ReadingId::V12},     {"12V", ReadingId::V12},         {"-12V", ReadingId::V12M},
    {"-5V", ReadingId::V5M},      {"3VSB", std::nullopt},          {"AVCC", std::nullopt},
    {"Vbat", std::nullopt},
};
// The rail a label names: a reading, nothing (a rail not shown), or not a rail label at all.
std::optional<std::optional<ReadingId>> RailOfLabel(std::string_view label);
// The label a supply's input carries in the first place ("+12V"), for messages.
std::string_view RailLabelOf(ReadingId supply);

// --- Conversions from the kernel's units ------------------------------------------------------
// The pin's millivolts as the volts shown.
double VoltsFromMillivolts(long long millivolts, const VoltageScale& scale);

// The values libsensors gives (degrees Celsius, rpm, volts, after the configuration's compute
// line) as the readings take them: whole degrees rounded to nearest, halves away from zero;
// no speed for 0 rpm (a stalled fan, or one too slow to measure) or less. Nothing for a value that is not a number, or a voltage too
// large to show; temperatures beyond an int are pinned to its ends, never wrapped.
std::optional<int> CelsiusFromKernel(double degrees);
std::optional<long> RpmFromKernel(double rpm);
std::optional<double> VoltsFromKernel(double volts, const VoltageScale& scale);
// Volts beyond this fit no label: such a reading shows n/a.
inline constexpr double kMaxShownVolts = 99999.0;

// --- Choosing -----------------------------------------------------------------------------------------
// A sensor chosen for a reading: indices into the scanned chips.
struct SensorRef {
  std::size_t chip = 0;
  std::size_t sensor = 0;
  VoltageScale scale;  // voltages only
};

struct ResolvedReading {
  std::optional<SensorRef> sensor;  // empty: the reading shows n/a
  std::string problem;              // why a named sensor is not used ("no such sensor"), else empty
};
using ResolvedMapping = std::array<ResolvedReading, kReadingCount>;

// The automatic rules:
//  CPU:        the package sensor of a CPU chip: coretemp ("Package id 0", else temp1),
//              k10temp or zenpower ("Tdie", then "Tctl", else temp1; Tdie first because Tctl
//              carries a fan-control offset on some processors); else the board chip's
//              temperature labelled "CPU..."; else the board chip's temp2; else temp1 of an
//              lm75 (the LM75 beside an LM78 that the SMBus path reads).
//  Mainboard:  the board chip's temperature labelled "SYSTIN", "System...", "MB...",
//              "M/B...", "Motherboard..."; else its temp1.
//  Fans:       the board chip's fan1, fan2, fan3 (chassis, CPU, power).
//  Voltages:   on an LM78-family board chip its in0, in2, in3, in4, in5, in6, scaled by
//              AutomaticScale; on any other chip only an input whose label names the rail
//              (kRailLabels), the board chip's first, as the configuration computes it.
// The board chip is the first (lowest hwmonN) super-I/O or LM78-style monitor: see
// IsBoardChip. No sensor feeds two readings. A chip is named in settings by its stable name
// ("nct6775-isa-0290") or by its driver's name when only one chip has it.
ResolvedMapping ChooseSensors(const std::vector<HwmonChip>& chips, const SensorMapping& mapping);

// A chip that sits on the mainboard and watches supplies, fans and temperatures.
bool IsBoardChip(std::string_view chipName);
// A chip that reports the processor's own temperature.
bool IsCpuChip(std::string_view chipName);

}  // namespace hwmon
