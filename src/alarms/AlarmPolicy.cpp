// SPDX-License-Identifier: GPL-3.0-or-later
// AlarmPolicy: when the optional alarms fire.
#include "AlarmPolicy.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Only these five rails get a supply alarm; any other reading gives nullopt, and Evaluate then
// turns that reading's alarm off and resets its track. The negative rails keep their sign; the
// band uses the absolute value.
std::optional<double> NominalVolts(ReadingId id) {
  switch (id) {
    case ReadingId::V3_3: return 3.3;
    case ReadingId::V5: return 5.0;
    case ReadingId::V12: return 12.0;
    case ReadingId::V12M: return -12.0;
    case ReadingId::V5M: return -5.0;
    default: return std::nullopt;
  }
}

AlarmPolicy::AlarmPolicy(Clock clock) : clock_(std::move(clock)) {}

// The run starts at the first cycle where the condition holds, and any cycle without it clears
// that start. With delay 10 s and the condition true at t = 0, 4, 8 and 12 s, the result is false,
// false, false, then true. With delay 0 the first cycle already returns true.
bool AlarmPolicy::Held(Track& track, bool condition, std::chrono::seconds delay, TimePoint now) {
  if (!condition) {
    track.since.reset();
    return false;
  }
  if (!track.since) track.since = now;
  return now - *track.since >= delay;
}

AlarmDecision AlarmPolicy::Evaluate(const Readings& readings, const AlarmPolicyOptions& options) {
  AlarmDecision decision;
  const TimePoint now = clock_();
  if (!readings.chipPresent) {
    // Nothing was read: no run of cycles goes on through this one.
    for (Track& track : tracks_) track.since.reset();
    // The fired flags are kept, so an alarm that fired before the gap does not fire again just
    // because the chip came back.
    return decision;
  }

  struct Temp {
    ReadingId id;
    bool armed;
    int limit;
    bool pending;
  };
  for (const Temp& temp : {Temp{ReadingId::CpuTemp, options.cpuArmed, options.maxCpuC, options.cpuPending},
                           Temp{ReadingId::MbTemp, options.mbArmed, options.maxMbC, options.mbPending}}) {
    Track& track = tracks_[IndexOf(temp.id)];
    // With a box still pending, the run is cleared so the full delay starts over after the box
    // closes. The fired flag is left as it is.
    if (temp.pending) {
      track.since.reset();
      continue;
    }
    const auto whole = readings[temp.id].Whole();
    // A switch that is on again (by the user or by re-arming) ends this policy's claim on it.
    if (temp.armed) track.fired = false;
    // An n/a reading has no whole value, so it never reaches the limit and it breaks the run
    // through Held.
    const bool reached = whole && *whole >= temp.limit;
    // Clearing since after firing means that, if the caller keeps the switch on, a further full
    // delay must pass before the alarm fires again. The re-arm branch needs the switch off and
    // this policy's own firing. For example, limit 80 and rearmC 5 re-arm at 75 or below; rearmC
    // -1 never re-arms.
    if (Held(track, reached, options.delay, now) && temp.armed) {
      decision.fire.push_back({temp.id, AlarmCause::Temperature, static_cast<double>(*whole), double(temp.limit)});
      track.fired = true;
      track.since.reset();
    } else if (!temp.armed && track.fired && options.rearmC >= 0 && whole &&
               *whole <= static_cast<long long>(temp.limit) - options.rearmC) {
      decision.rearm.push_back(temp.id);
      track.fired = false;
    }
  }

  for (std::size_t fan = 0; fan < kFanReadings.size(); ++fan) {
    const int minRpm = options.fanMinRpm[fan];
    const ReadingId id = kFanReadings[fan];
    Track& track = tracks_[IndexOf(id)];
    const ReadingValue& reading = readings[id];
    // A minimum of 0 or below turns this fan's alarm off and clears its whole track, hadSpeed
    // included.
    if (minRpm <= 0) {
      track = Track{};
      continue;
    }
    // low uses hadSpeed from earlier cycles, so the first cycle with a speed cannot itself count
    // as low. Once a fan has had a speed, an n/a reading counts as low.
    const bool low = track.hadSpeed && (!reading.ok() || reading.value < minRpm);
    if (reading.ok() && reading.value > 0) track.hadSpeed = true;
    // For example, with a minimum of 600 rpm the alarm is ready again at 660 rpm or more.
    if (track.fired && reading.ok() && reading.value >= minRpm * 1.1) track.fired = false;
    if (Held(track, low, options.delay, now) && !track.fired) {
      // An n/a reading gives FanLost with an empty value. Held keeps returning true while the fan
      // stays low, and only the fired flag stops repeated events.
      decision.fire.push_back({id, reading.ok() ? AlarmCause::FanSlow : AlarmCause::FanLost, reading.Value(),
                               double(minRpm)});
      track.fired = true;
    }
  }

  for (const ReadingId id : kVoltageReadings) {
    const auto nominal = NominalVolts(id);
    Track& track = tracks_[IndexOf(id)];
    if (!nominal || options.voltTolerancePercent <= 0) {
      track = Track{};
      continue;
    }
    const ReadingValue& reading = readings[id];
    // For example, 12 V at 5 % gives a band of 0.6. The alarm fires once the reading is more than
    // 0.6 off, outside 11.4 to 12.6, and is ready again within 0.3. The -12 V rail gets the same
    // band.
    const double band = std::fabs(*nominal) * options.voltTolerancePercent / 100.0;
    // An n/a supply counts as 0 off and never fires.
    const double off = reading.ok() ? std::fabs(reading.value - *nominal) : 0;
    if (track.fired && reading.ok() && off <= band / 2) track.fired = false;
    if (Held(track, reading.ok() && off > band, options.delay, now) && !track.fired) {
      decision.fire.push_back({id, AlarmCause::Voltage, reading.Value(), *nominal});
      track.fired = true;
    }
  }
  return decision;
}

namespace {

// A linear search in which the first matching key wins. A key whose stored limit is empty gives
// the same result as a missing key.
std::optional<double> LimitOf(const std::vector<std::pair<std::string, std::optional<double>>>& limits,
                              const std::string& key) {
  for (const auto& [k, limit] : limits)
    if (k == key) return limit;
  return std::nullopt;
}

// The value as the input's unit shows it ("26.0 °C"): a limit of 26 is reached by what reads
// 26.0, whatever binary fraction below it the driver's value became.
std::optional<double> Shown(std::optional<double> value, InputUnit unit) {
  if (!value) return value;
  // A table, not pow(): the maths library's pow would stay in memory for this alone.
  constexpr double kScales[] = {1.0, 10.0, 100.0, 1000.0};
  // The decimals are clamped to 0 to 3 so the index stays inside the table. With 1 decimal, 25.96
  // gives round(259.6) / 10 = 26.0, which reaches a limit of 26.
  const double scale = kScales[std::clamp(UnitDecimals(unit), 0, 3)];
  return std::round(*value * scale) / scale;
}

// Only ASCII A to Z are lowered; every other byte, including parts of multibyte UTF-8, is kept as
// it is.
std::string LowerKey(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::vector<InputAlarmEvent> AlarmPolicy::EvaluateInputs(const SensorInputs& inputs, const InputAlarmOptions& options) {
  std::vector<InputAlarmEvent> fire;
  // Without a layout nothing is evaluated, and the input tracks are kept unchanged.
  if (!inputs.layout) return fire;
  const TimePoint now = clock_();
  const SensorInputLayout& layout = *inputs.layout;
  // The shared pointers are compared, so the keys are rebuilt only when a different layout object
  // arrives. inputTracks_ is keyed by the lower-case key, so state carries over to the new scan.
  if (inputs.layout != keyedLayout_) {
    // The keys once per scan, not at every cycle.
    keyedLayout_ = inputs.layout;
    keys_.clear();
    lowerKeys_.clear();
    for (const SensorInputInfo& info : layout.inputs) {
      keys_.push_back(InputKey(layout.devices[info.device], info));
      lowerKeys_.push_back(LowerKey(keys_.back()));
    }
  }
  // The loop stops at the shorter of the layout and the value list, so extra entries on either
  // side are skipped.
  for (std::size_t i = 0; i < layout.inputs.size() && i < inputs.values.size(); ++i) {
    const SensorInputInfo& info = layout.inputs[i];
    const SensorInputValue& raw = inputs.values[i];
    SensorInputValue v = raw;
    v.value = Shown(raw.value, info.unit);
    const std::string& key = keys_[i];
    const std::string& lower = lowerKeys_[i];
    const std::optional<double> high = LimitOf(options.high, lower);
    const std::optional<double> low = LimitOf(options.low, lower);
    // An input with no limit and no chip limits loses its track, so if limits are set later it
    // starts unfired with a fresh run.
    if (!high && !low && !options.chipLimits) {
      inputTracks_.erase(lower);
      continue;
    }
    Track& track = inputTracks_[lower];

    // What is reached this cycle, the first cause that holds.
    std::optional<InputAlarmEvent> event;
    // Only the first cause is kept, in the order High, Low, Crit, ChipFlag. The event carries the
    // raw value, while the comparisons use the shown one.
    const auto reach = [&](InputAlarmCause cause, std::optional<double> limit) {
      if (!event) event = InputAlarmEvent{i, key, cause, raw.value, limit};
    };
    if (v.value && high && *v.value >= *high) reach(InputAlarmCause::High, high);
    if (v.value && low && *v.value < *low) reach(InputAlarmCause::Low, low);
    if (options.chipLimits && raw.Critical()) reach(InputAlarmCause::Crit, v.crit);
    if (options.chipLimits && v.alarm) reach(InputAlarmCause::ChipFlag, std::nullopt);

    if (track.fired) {
      // Ready again only well inside the limits, with the chip's flag clear.
      const auto margin = [&](double limit) {
        // For example, a Celsius input with high 80 and rearmC 3 is ready at 77 or below. A 12
        // limit on another unit needs a margin of 0.6.
        return info.unit == InputUnit::Celsius && options.rearmC >= 0 ? double(options.rearmC)
                                                                      : std::fabs(limit) * 0.05;
      };
      // A fired input without a value stays fired until a value comes back inside the limits.
      bool inside = v.value.has_value() && !(options.chipLimits && (v.alarm || raw.Critical()));
      if (inside && high) inside = *v.value < *high && *v.value <= *high - margin(*high);
      if (inside && low) inside = *v.value >= *low + margin(*low);
      if (inside && options.chipLimits && v.crit) inside = *v.value < *v.crit && *v.value <= *v.crit - margin(*v.crit);
      if (inside) track.fired = false;
    }
    // Held returns true only when its condition, here event.has_value(), is true, so *event is
    // present whenever it is moved.
    if (Held(track, event.has_value(), options.delay, now) && !track.fired) {
      fire.push_back(std::move(*event));
      track.fired = true;
    }
  }
  return fire;
}
