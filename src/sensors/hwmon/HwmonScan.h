// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's hardware-monitor sensors: chips and inputs as a scan found them, and the read of one sysfs value.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SensorInputs.h"

namespace hwmon {

// The three kinds of input the monitor shows. The kernel's units: temperatures in millidegrees
// Celsius, fans in revolutions per minute, voltages in millivolts.
enum class SensorKind { Temp, Fan, Voltage };

// The attribute prefix of a kind ("temp", "fan", "in").
std::string_view KindPrefix(SensorKind kind);

// One input of a chip: the file <prefix><index>_input and its optional <prefix><index>_label.
struct HwmonSensor {
  SensorKind kind = SensorKind::Temp;
  int index = 0;           // the N of tempN, fanN, inN
  std::string name;        // "temp1", "fan2", "in0"
  std::string label;       // the label in force (the configuration's, else the kernel's); empty when none
  std::string inputPath;   // full path of the _input file
  int subfeature = -1;     // libsensors' number of the _input subfeature
  bool computed = false;   // the configuration's compute line changes the value
};

// One input of any kind libsensors knows (temperature, fan, voltage, power, current, energy,
// humidity) with the libsensors numbers of its value, limits and alarm flags (-1: none).
struct ChipInput {
  std::string name;   // "temp1", "power1"
  std::string label;  // the label in force; empty when none
  InputUnit unit = InputUnit::Celsius;
  int input = -1;
  int min = -1;
  int max = -1;
  int crit = -1;
  std::array<int, 4> alarms{-1, -1, -1, -1};  // the first four *_alarm flags
};

// The chip's value files kept open between scans, with what libsensors makes of each raw number.
struct KernelFiles;

// One hwmonN entry with its chip name and inputs.
struct HwmonChip {
  int hwmonIndex = -1;     // the N of hwmonN
  std::string dirName;     // "hwmon2"
  std::string name;        // contents of the name file: "it87", "coretemp", "lm78"
  std::string device;      // last part of the device link ("it87.656", "0-002d"), may be empty
  std::string stableName;  // libsensors' name, the same at every boot: "it87-isa-0290"
  const void* handle = nullptr;  // libsensors' chip while its scan is current
  std::vector<HwmonSensor> sensors;  // temperatures, then fans, then voltages, each by index
  std::vector<ChipInput> inputs;     // every input, in libsensors' order
  std::string entryPath;             // the hwmonN entry as libsensors found it
  std::shared_ptr<const KernelFiles> files;  // set by the scan; read only under the library's lock

  const HwmonSensor* Find(std::string_view sensorName) const;
};

// How one read of a sysfs value went.
enum class ReadStatus {
  Ok,
  Gone,    // the file is no longer there or is no longer a file: the chip went away or changed
  Failed,  // the file is there but gave no number this time (driver error, unreadable text)
};

// Reads a small sysfs file holding one decimal integer (blanks and the newline around it
// allowed): open, one read, close. Allocates nothing.
ReadStatus ReadSysfsInteger(const char* path, long long& value);

}  // namespace hwmon
