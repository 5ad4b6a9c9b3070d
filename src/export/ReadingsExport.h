// SPDX-License-Identifier: GPL-3.0-or-later
// Readings for other programs: one cycle's readings as a JSON object and in the Prometheus text format.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ReadingSource.h"
#include "SensorInputs.h"

class TSettingsRecord;

// What the export shows of one completed cycle: its readings (the CPU temperature with the
// user's correction), the sensor behind each, and the alarm limits and switches in force then.
struct ExportSnapshot {
  Readings readings;
  std::array<std::string, kReadingCount> sensors;  // "coretemp/temp1", empty when none
  std::string source;                              // the source's description
  int tempAdj = 0;                                 // the correction added to the CPU temperature
  int cpuLimitC = 0;
  int mbLimitC = 0;
  bool cpuAlarm = false;
  bool mbAlarm = false;
  std::uint64_t cycle = 0;  // cycles completed with this one
  // Every input of every device in the same pass; no layout for the LM78 ports.
  SensorInputs inputs;
};

// The snapshot of a pass just taken from source (readings with TempAdj applied already), with
// the alarm settings from settings as they stand now. The chip counts as absent when no
// reading has a sensor behind it nor a value.
ExportSnapshot MakeExportSnapshot(const Readings& readings, const ReadingSource& source, const TSettingsRecord& settings,
                                  std::uint64_t cycle);

// The readings as one JSON object, readings by their table keys in table order, then (when the
// source has them) every device with its inputs under "sensors"; ends in a newline.
std::string ReadingsJson(const ExportSnapshot& snapshot);

// The Prometheus text exposition format 0.0.4: the readings, then every input in a family of its
// unit (varno_sensor_temperature_celsius, ...) labelled chip, sensor and label, with its limits
// and alarm flag. Without a snapshot (no cycle completed yet) only the build information and the
// cycle counter at 0.
std::string PrometheusText(const ExportSnapshot* snapshot, const std::string& version);
inline constexpr const char* kPrometheusContentType = "text/plain; version=0.0.4; charset=utf-8";

// The latest completed cycle's snapshot, published by the monitoring thread after each cycle
// and read by the export from any thread. Both sides hold the lock only to swap a pointer.
class LatestSnapshot {
 public:
  void Publish(ExportSnapshot snapshot);
  // Empty until the first cycle has completed.
  std::shared_ptr<const ExportSnapshot> Get() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const ExportSnapshot> latest_;
};
