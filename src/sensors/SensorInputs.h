// SPDX-License-Identifier: GPL-3.0-or-later
// Every input of every sensor device, as one pass read them: a plain value snapshot for the Sensors window and the listing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The unit an input reports in, after the sensors configuration's compute line.
// Percent is relative humidity; Duty a fan's share of its full speed (graphics cards give no rpm).
enum class InputUnit : std::uint8_t { Celsius, Rpm, Volts, Watts, Amperes, Joules, Percent, Duty };

// "°C", "rpm", "V", "W", "A", "J", "%RH", "%".
std::string_view UnitText(InputUnit unit);
// The decimals the kernel's units carry for the unit: milli-degrees shown to a tenth, millivolts
// and milliamperes whole, whole rpm, watts to the hundredth.
int UnitDecimals(InputUnit unit);
// "36.5 °C", "1.232 V", "1200 rpm"; "n/a" for no value.
std::string InputValueText(std::optional<double> value, InputUnit unit);

// A device with sensors: one chip as libsensors names it, and the name a person knows it by.
struct SensorDevice {
  std::string chip;    // libsensors' stable name: "nct6798-isa-0290"
  std::string driver;  // the chip's name file: "nct6798", "amdgpu"
  std::string path;    // the device's directory below /sys/devices (empty when none)
  std::string model;   // the model: from the hardware database or the drive; empty when unknown
  std::string kind;    // "CPU", "Mainboard (nct6798)", "Graphics card", "Drive", ..., else the chip's name

  // The model where one is known, else the kind.
  const std::string& DisplayName() const { return model.empty() ? kind : model; }
};

// One input of a device: what does not change from pass to pass.
struct SensorInputInfo {
  std::uint32_t device = 0;  // index into SensorInputLayout::devices
  std::string name;          // the kernel's input: "temp1", "fan2", "in0", "power1"
  std::string label;         // the configuration's label, else the driver's; empty when none
  InputUnit unit = InputUnit::Celsius;
  bool hasMin = false;
  bool hasMax = false;
  bool hasCrit = false;
  bool hasAlarm = false;  // the chip gives at least one *_alarm flag for it

  // The label, else the input's name.
  const std::string& Caption() const { return label.empty() ? name : label; }
};

// An input's stable key, "chip/input" ("nct6798-isa-0290/fan2"): the chip's stable name and the
// kernel's input, the same at every boot. The settings, the history and the alarms name inputs by it.
std::string InputKey(const SensorDevice& device, const SensorInputInfo& input);

// The devices and inputs of one scan. Shared, never changed once made: a new scan makes a new one.
struct SensorInputLayout {
  std::uint64_t generation = 0;  // a new number for every scan
  std::vector<SensorDevice> devices;
  std::vector<SensorInputInfo> inputs;  // grouped by device, in the devices' order
};

// One input's values in one pass, in its unit.
struct SensorInputValue {
  std::optional<double> value;  // empty: no value this pass
  std::optional<double> lowest;   // since the start
  std::optional<double> highest;  // since the start
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> crit;
  bool alarm = false;  // any of the chip's *_alarm flags for the input is set

  // At or over its crit, or flagged by the chip.
  bool Critical() const { return value && crit && *value >= *crit; }

  friend bool operator==(const SensorInputValue&, const SensorInputValue&) = default;
};

// Every input of one pass. Copying it copies one vector of plain values and shares the layout.
struct SensorInputs {
  std::shared_ptr<const SensorInputLayout> layout;  // null: the source has no such inputs
  std::vector<SensorInputValue> values;             // by layout->inputs

  friend bool operator==(const SensorInputs& a, const SensorInputs& b) {
    return a.layout == b.layout && a.values == b.values;
  }
};
