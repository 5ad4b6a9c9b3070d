// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's sensors through libsensors: the system's sensors configuration applied (labels, compute, ignore).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HwmonScan.h"

namespace hwmon {

// libsensors keeps one process-wide state (one configuration, one list of chips). Every call
// here takes one lock; a scan replaces the state, and values are read only through the scan
// that is current, so the chips a caller holds never outlive the library's own.
struct KernelScan {
  std::vector<HwmonChip> chips;  // by hwmon number; only inputs the configuration does not ignore
  std::uint64_t generation = 0;  // which scan of the library these chips belong to
  std::string configProblem;     // why the configuration was not used, empty when it was
};

// Initialises libsensors afresh (it lists /sys/class/hwmon itself) with the configuration
// file configFile, or the system's (/etc/sensors3.conf and /etc/sensors.d) when it is empty.
// A configuration that cannot be opened or parsed is left out (the kernel's labels still
// apply) and the reason is given in configProblem.
KernelScan ScanKernelSensors(const std::string& configFile);

// The text of the sensors configuration file at path: a regular file (never a device or a
// FIFO opened) of at most 1 MiB. nullopt, with "<path>: <why>" in problem, when it cannot be read.
std::optional<std::string> ReadSensorsConfig(const std::string& path, std::string& problem);

enum class KernelRead {
  Ok,
  Gone,   // the file is no longer there: the chip went away
  Failed, // there, but gave no number this time
  Stale,  // another scan has replaced this one: scan again
};

// The value of one input after the configuration's compute line, in degrees Celsius, rpm or volts.
KernelRead ReadKernelValue(const KernelScan& scan, const HwmonChip& chip, const HwmonSensor& sensor, double& value);

// Every input of every chip of the scan (values in the scan's order of chips and inputs):
// value and alarm flags always, the limits too when withLimits; lowest/highest are left alone.
// One lock for the whole pass. values must hold one entry per input.
KernelRead ReadKernelInputs(const KernelScan& scan, std::vector<SensorInputValue>& values, bool withLimits);

// How one value of a chip of the scan is read: from its file, kept open since the scan, with
// what libsensors makes of the raw number (learnt at the scan: x = raw / the unit's divisor, then
// x, x*m, x+c, or x*m+c for a compute line the library works out in another order), or
// through libsensors itself (a compute line that is not a straight line, a failed probe).
enum class ValueRead { Library, Divide, Multiply, Offset, Affine };
ValueRead ValueReadOf(const HwmonChip& chip, int subfeature);

// The names in the hwmon class directory, sorted: a cheap look for drivers loaded or removed.
std::vector<std::string> ListHwmonEntries();

}  // namespace hwmon
