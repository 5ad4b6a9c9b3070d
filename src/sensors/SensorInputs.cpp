// SPDX-License-Identifier: GPL-3.0-or-later
// Every input of every sensor device, as one pass read them: units and how values are written.
#include "SensorInputs.h"

#include <charconv>
#include <cmath>

std::string InputKey(const SensorDevice& device, const SensorInputInfo& input) { return device.chip + "/" + input.name; }

std::string_view UnitText(InputUnit unit) {
  switch (unit) {
    case InputUnit::Celsius:
      return "\xC2\xB0" "C";
    case InputUnit::Rpm:
      return "rpm";
    case InputUnit::Volts:
      return "V";
    case InputUnit::Watts:
      return "W";
    case InputUnit::Amperes:
      return "A";
    case InputUnit::Joules:
      return "J";
    case InputUnit::Percent:
      return "%RH";
    case InputUnit::Duty:
      return "%";
  }
  return "";
}

int UnitDecimals(InputUnit unit) {
  switch (unit) {
    case InputUnit::Celsius:
    case InputUnit::Percent:
      return 1;
    case InputUnit::Rpm:
    case InputUnit::Duty:
      return 0;
    case InputUnit::Watts:
      return 2;
    case InputUnit::Volts:
    case InputUnit::Amperes:
    case InputUnit::Joules:
      return 3;
  }
  return 3;
}

std::string InputValueText(std::optional<double> value, InputUnit unit) {
  // Values far beyond any sensor's are a driver's fault, not a reading.
  if (!value || !std::isfinite(*value) || std::fabs(*value) > 1e15) return "n/a";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, UnitDecimals(unit));
  if (result.ec != std::errc()) return "n/a";
  return std::string(buffer, result.ptr) + " " + std::string(UnitText(unit));
}
