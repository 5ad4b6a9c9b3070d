// SPDX-License-Identifier: GPL-3.0-or-later
// AlarmPolicy: when the optional alarms fire: a delay, re-arming below the limit, fans, supplies.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ReadingSource.h"
#include "SensorInputs.h"

// What the policy is told each cycle besides the readings.
struct AlarmPolicyOptions {
  std::chrono::seconds delay{0};      // a limit must be reached in every cycle this long
  int rearmC = -1;                    // a fired temperature alarm re-arms this far below its limit; -1 never
  std::array<int, 3> fanMinRpm{};     // per fan (chip order); 0: no alarm
  int voltTolerancePercent = 0;       // 0: no supply alarm
  bool cpuArmed = false;              // the temperature switches and limits (degrees Celsius)
  bool mbArmed = false;
  int maxCpuC = 0;
  int maxMbC = 0;
  // A temperature alarm whose box is still pending has fired already: it neither fires nor
  // re-arms until the box is closed.
  bool cpuPending = false;
  bool mbPending = false;
};

enum class AlarmCause { Temperature, FanSlow, FanLost, Voltage };

// One alarm that fires in this cycle.
struct AlarmEvent {
  ReadingId id;
  AlarmCause cause;
  std::optional<double> value;  // empty: the reading is n/a (a fan that lost its speed)
  double limit;                 // the limit reached: degrees, minimum rpm, or the nominal voltage
  friend bool operator==(const AlarmEvent&, const AlarmEvent&) = default;
};

struct AlarmDecision {
  std::vector<AlarmEvent> fire;   // in table order: CPU, mainboard, fans, supplies
  std::vector<ReadingId> rearm;   // temperature alarms that switch themselves on again
};

// What the policy is told each cycle about the inputs of the sensor devices.
struct InputAlarmOptions {
  std::chrono::seconds delay{0};  // as AlarmPolicyOptions::delay
  int rearmC = -1;                // temperature inputs: degrees inside the limit to be ready again; -1: 5 %
  bool chipLimits = false;        // the chip's alarm flag and crit raise an alarm
  // By stable key "chip/input", lower case; an input without one has no limit of its own.
  std::vector<std::pair<std::string, std::optional<double>>> high;
  std::vector<std::pair<std::string, std::optional<double>>> low;
};

enum class InputAlarmCause { High, Low, Crit, ChipFlag };

// One input's alarm that fires in this cycle.
struct InputAlarmEvent {
  std::size_t input = 0;  // index into the layout's inputs
  std::string key;        // "nct6798-isa-0290/fan2", as the layout spells it
  InputAlarmCause cause = InputAlarmCause::High;
  std::optional<double> value;  // empty only for a chip flag without a value
  std::optional<double> limit;  // the limit reached: high, low or crit; empty for a chip flag
  friend bool operator==(const InputAlarmEvent&, const InputAlarmEvent&) = default;
};

// The nominal voltage of a supply rail, or nothing for vCore (which varies by processor).
std::optional<double> NominalVolts(ReadingId id);

// Pure logic, fed one pass per cycle with the time from an injected clock, so it can be tested
// without waiting. A temperature alarm that fires is taken to be switched off by the caller in
// the same cycle (as the plain alarm does); only one that this policy fired is re-armed, once
// its value has come down to limit - rearmC or below, so a value around the limit fires once.
// Fan and supply alarms have no switch: each fires once and is ready again when its reading is
// back in range with a margin (fans: 10 % above the minimum; supplies: within half the
// tolerance). A fan alarm needs a fan that has had a speed (a reading above 0) in an earlier
// cycle: a fan that is not connected stays silent. An n/a reading never counts as reaching a
// limit, except for a fan that had a speed.
class AlarmPolicy {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  explicit AlarmPolicy(Clock clock);

  // readings: the CPU temperature already corrected by the user's adjustment.
  AlarmDecision Evaluate(const Readings& readings, const AlarmPolicyOptions& options);

  // The inputs' alarms, each its own: an input whose value is at or over its high limit (as
  // the temperature limits are reached), under its low limit, or (with chipLimits) at or over its crit or flagged by its chip, for the whole
  // delay, fires once, in the layout's order. It is ready again once its value is back inside
  // its limits by the margin (rearmC degrees for a temperature when set, else 5 % of the
  // limit's size) and its chip's flag is clear. An input without a value (n/a) reaches no
  // limit and breaks the run. Inputs are told apart by their stable key, so a new scan keeps
  // their state.
  std::vector<InputAlarmEvent> EvaluateInputs(const SensorInputs& inputs, const InputAlarmOptions& options);

 private:
  struct Track {
    std::optional<TimePoint> since;  // start of the current run of cycles at or over the limit
    bool fired = false;              // fired and not yet re-armed / back in range
    bool hadSpeed = false;           // fans: has had a speed above 0
  };
  // Advances a run: true once the condition has held for the delay.
  bool Held(Track& track, bool condition, std::chrono::seconds delay, TimePoint now);

  Clock clock_;
  std::array<Track, kReadingCount> tracks_{};
  std::unordered_map<std::string, Track> inputTracks_;
  // The inputs' keys of the layout last seen, as spelt and in lower case, by the layout's inputs.
  std::shared_ptr<const SensorInputLayout> keyedLayout_;
  std::vector<std::string> keys_;
  std::vector<std::string> lowerKeys_;
};
