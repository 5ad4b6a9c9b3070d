// SPDX-License-Identifier: GPL-3.0-or-later
// Where one pass of readings comes from: the LM78 ports, or the kernel's sensors.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "ReadingTable.h"
#include "SensorInputs.h"

// One reading of a pass. A reading that the machine does not have, or that failed this time,
// is Missing and shows as "n/a"; Timeout is the SMBus transaction for the CPU temperature that
// failed ("T/O").
enum class ReadingState : std::uint8_t { Missing, Ok, Timeout };

struct ReadingValue {
  ReadingState state = ReadingState::Missing;
  // In the table's unit: whole degrees Celsius (before the user's correction) and whole
  // revolutions per minute, volts with their fraction.
  double value = 0;

  bool ok() const { return state == ReadingState::Ok; }
  // The value as a whole number, or nothing when there is none.
  std::optional<long long> Whole() const {
    if (!ok()) return std::nullopt;
    // Bounds that a double holds exactly: a value beyond them is pinned, never undefined.
    constexpr double kLimit = 9.2e18;
    return static_cast<long long>(std::fmax(-kLimit, std::fmin(kLimit, value)));
  }
  std::optional<double> Value() const { return ok() ? std::optional<double>(value) : std::nullopt; }

  friend bool operator==(const ReadingValue&, const ReadingValue&) = default;
};

// One pass of readings, by reading.
struct Readings {
  // False when the chip does not answer: nothing else is read, only the status line changes.
  bool chipPresent = false;
  std::array<ReadingValue, kReadingCount> values;

  ReadingValue& operator[](ReadingId id) { return values[IndexOf(id)]; }
  const ReadingValue& operator[](ReadingId id) const { return values[IndexOf(id)]; }
  void Set(ReadingId id, double value) { values[IndexOf(id)] = ReadingValue{ReadingState::Ok, value}; }
  void Set(ReadingId id, std::optional<double> value) {
    values[IndexOf(id)] = value ? ReadingValue{ReadingState::Ok, *value} : ReadingValue{};
  }
  bool AnyValue() const {
    if (!chipPresent) return false;
    for (const ReadingValue& v : values)
      if (v.ok()) return true;
    return false;
  }

  friend bool operator==(const Readings&, const Readings&) = default;
};

class ReadingSource {
 public:
  virtual ~ReadingSource() = default;
  // Takes one pass of readings. Called from the monitoring thread only.
  virtual Readings Read() = 0;
  // Which source and chip feed the window, short enough for the status line (e.g. "LM78
  // ports"). May change while the program runs; may be called from any thread.
  virtual std::string Describe() const = 0;
  // The same at length (the status line's tool tip): names, trouble, what to do.
  virtual std::string Details() const { return Describe(); }
  // True for the kernel's sensors, whose CPU temperature needs no correction by default.
  virtual bool FromKernel() const { return false; }
  // Every input of every device for this pass (after Read, on the monitoring thread): into's
  // values are overwritten in place, so a pass allocates nothing once the layout is known.
  // False, into left empty, for a source without such inputs (the LM78 ports read nothing more).
  virtual bool ReadInputs(SensorInputs& into) {
    into = SensorInputs{};
    return false;
  }
  // Another sensor for reading id from the next pass on: a value as its Sensor.* settings key
  // takes ("coretemp/temp1"; empty for the automatic rules). Any thread. Sources without a
  // choice of sensors ignore it.
  virtual void ChooseSensor(ReadingId id, const std::string& value) {
    (void)id;
    (void)value;
  }
  // The sensor that gave reading id in the last pass, "chip/input" ("coretemp/temp1"); empty
  // when none does. Called from the monitoring thread only, after Read.
  virtual std::string SensorName(ReadingId id) const {
    (void)id;
    return {};
  }
};
