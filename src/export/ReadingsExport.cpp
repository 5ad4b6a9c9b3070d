// SPDX-License-Identifier: GPL-3.0-or-later
// Readings for other programs: one cycle's readings as a JSON object and in the Prometheus text format.
#include "ReadingsExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "SettingsRecord.h"

namespace {

// Shortest text that reads back as the same double ("45", "3.312", "-12.096"); "null" for a
// value that is not a number.
std::string Number(double value) {
  // NaN and the infinities have no JSON number form. The Prometheus callers filter out values that
  // are not finite before they get here, so only JSON output can show "null".
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // std::to_chars with no format or precision writes the shortest digits that parse back to the
  // same double, and 64 bytes is room for any double, so result.ptr marks the end of the text.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  // Bytes are read as unsigned so that the comparisons with 0xC2, 0xC0 and the masks do not depend
  // on whether char is signed.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned min = 0;
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms. Leads 0xF5
  // and above would pass U+10FFFF. Continuation bytes (0x80-0xBF) cannot start a sequence and fall
  // to the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid, so the caller replaces its bytes
  // one at a time.
  if (i + length > text.size()) return 0;
  // 0x7F >> length keeps the lead's payload bits: mask 0x1F for two bytes, 0x0F for three, 0x07
  // for four. For "é" (C3 A9): 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at
  // least 0x80, so the length is 2.
  unsigned code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // This rejects overlong forms (E0 80 80 decodes to 0, below 0x800), code points past U+10FFFF
  // (F4 90 ...), and the UTF-16 surrogates, which UTF-8 may not encode.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Appends text with escape(c) for ASCII characters; bytes that are not UTF-8 become U+FFFD.
template <typename Escape>
void AppendEscaped(std::string& out, const std::string& text, Escape escape) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only ASCII reaches escape, so each caller's escaper sees values 0-0x7F and may expand or
    // drop them. Valid multibyte sequences are copied unchanged.
    if (c < 0x80) {
      escape(out, static_cast<char>(c));
      ++i;
    } else if (const std::size_t n = Utf8Length(text, i)) {
      out.append(text, i, n);
      i += n;
    } else {
      // Only the one bad byte is consumed, so the byte after it is examined afresh. A lone 0xFF
      // before "a" gives U+FFFD followed by "a".
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  AppendEscaped(out, text, [](std::string& o, char c) {
    switch (c) {
      case '"':
        o += "\\\"";
        break;
      case '\\':
        o += "\\\\";
        break;
      case '\n':
        o += "\\n";
        break;
      case '\t':
        o += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
          o += buffer;
        } else {
          o += c;
        }
    }
  });
  return out + "\"";
}

// A label value: backslash, double quote and line feed escaped; other control characters dropped.
std::string LabelValue(const std::string& text) {
  std::string out;
  // This follows the Prometheus label escaping. Tab, carriage return and the other control
  // characters are dropped rather than escaped.
  AppendEscaped(out, text, [](std::string& o, char c) {
    if (c == '\\')
      o += "\\\\";
    else if (c == '"')
      o += "\\\"";
    else if (c == '\n')
      o += "\\n";
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
      o += c;
  });
  return out;
}

// "T/O" and "n/a" are the same texts the varno_reading_* help lines use. Missing, and any value
// not named in the switch, fall through to "n/a".
const char* StatusText(ReadingState state) {
  switch (state) {
    case ReadingState::Ok:
      return "ok";
    case ReadingState::Timeout:
      return "T/O";
    case ReadingState::Missing:
      break;
  }
  return "n/a";
}

// The alarm in force for a reading, when it has one.
struct AlarmInForce {
  bool has = false;
  int limitC = 0;
  bool enabled = false;
};

// Only the CPU and motherboard temperatures carry an alarm. Every other reading gets has = false,
// so its JSON entry has no alarm fields.
AlarmInForce AlarmOf(const ExportSnapshot& s, ReadingId id) {
  if (id == ReadingId::CpuTemp) return {true, s.cpuLimitC, s.cpuAlarm};
  if (id == ReadingId::MbTemp) return {true, s.mbLimitC, s.mbAlarm};
  return {};
}

// The readings' metric for each kind, in base units.
struct KindMetric {
  ReadingKind kind;
  const char* name;
  const char* help;
};
// The table's order is the order of the families in /metrics. A reading whose kind is not listed
// gets no value line, though it still appears in varno_reading_ok and varno_reading_timeout.
constexpr KindMetric kKindMetrics[] = {
    {ReadingKind::Temperature, "varno_temperature_celsius",
     "Temperature in degrees Celsius (the CPU temperature with the user's correction)."},
    {ReadingKind::Fan, "varno_fan_rpm", "Fan speed in revolutions per minute."},
    {ReadingKind::Voltage, "varno_voltage_volts", "Supply voltage in volts."},
};

// The Prometheus text format wants HELP and TYPE before a family's samples, with all of that
// family's samples together. That is why every caller writes one header and then loops over the
// whole family.
void Header(std::string& out, const char* name, const char* type, const char* help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// The reading key from the table is written as it stands. The sensor name comes from the source,
// so it goes through LabelValue.
std::string ReadingLabels(const ExportSnapshot& s, std::size_t i) {
  return std::string("{reading=\"") + kReadingTable[i].key + "\",sensor=\"" + LabelValue(s.sensors[i]) + "\"}";
}

// An input's value at the precision the kernel gives it (milli-degrees, millivolts,
// milliamperes, whole rpm, microwatts, microjoules), without the noise of a compute line's
// arithmetic: 36.5, not 36.500000001. Empty for no value or one far beyond any sensor's.
std::optional<double> InputNumber(std::optional<double> value, InputUnit unit) {
  // Any unit other than Rpm, Watts and Joules is rounded to thousandths. Example: 36.5000000001 °C
  // × 1000 = 36500.0000001, which rounds to 36500, giving 36.5. Values above 1e15 in magnitude
  // give nothing.
  if (!value || !std::isfinite(*value) || std::fabs(*value) > 1e15) return std::nullopt;
  double scale = 1000;
  if (unit == InputUnit::Rpm) scale = 1;
  if (unit == InputUnit::Watts || unit == InputUnit::Joules) scale = 1e6;
  const double rounded = std::round(*value * scale) / scale;
  // -0.0004 rounds to -0.0, which compares equal to 0, so +0.0 is returned and Number writes "0".
  return rounded == 0 ? 0.0 : rounded;  // no "-0"
}

// The inputs' metric family for each unit, in base units.
struct UnitMetric {
  InputUnit unit;
  const char* name;
  const char* limitName;
  const char* what;  // for the help texts
};
// The table's order fixes the order of the input families. An input whose unit is not listed is
// never exported as a metric.
constexpr UnitMetric kUnitMetrics[] = {
    {InputUnit::Celsius, "varno_sensor_temperature_celsius", "varno_sensor_temperature_limit_celsius",
     "temperature input, in degrees Celsius"},
    {InputUnit::Rpm, "varno_sensor_fan_rpm", "varno_sensor_fan_limit_rpm",
     "fan input, in revolutions per minute"},
    {InputUnit::Volts, "varno_sensor_voltage_volts", "varno_sensor_voltage_limit_volts", "voltage input, in volts"},
    {InputUnit::Watts, "varno_sensor_power_watts", "varno_sensor_power_limit_watts", "power input, in watts"},
    {InputUnit::Amperes, "varno_sensor_current_amperes", "varno_sensor_current_limit_amperes",
     "current input, in amperes"},
    {InputUnit::Joules, "varno_sensor_energy_joules", "varno_sensor_energy_limit_joules",
     "energy input, in joules"},
    {InputUnit::Percent, "varno_sensor_humidity_percent", "varno_sensor_humidity_limit_percent",
     "humidity input, in percent relative humidity"},
    {InputUnit::Duty, "varno_sensor_fan_duty_percent", "varno_sensor_fan_duty_limit_percent",
     "fan duty input (graphics cards), in percent of full speed"},
};

// The labels of an input without the closing brace, so that a limit can follow.
std::string InputLabels(const SensorInputLayout& layout, const SensorInputInfo& info) {
  // An empty label is written here as label="", while the JSON writes null for it.
  return "{chip=\"" + LabelValue(layout.devices[info.device].chip) + "\",sensor=\"" + LabelValue(info.name) +
         "\",label=\"" + LabelValue(info.label) + "\"";
}

// Every input in the family of its unit, its limits and the chip's alarm flags.
void AppendInputMetrics(std::string& out, const SensorInputs& inputs) {
  // With no layout there are no inputs to describe, and no input family or alarm family is
  // written.
  if (!inputs.layout) return;
  const SensorInputLayout& layout = *inputs.layout;
  // Only indexes that exist in both the layout and the values are used, so a layout and values of
  // different lengths cannot be read past either end.
  const std::size_t count = std::min(layout.inputs.size(), inputs.values.size());
  for (const UnitMetric& metric : kUnitMetrics) {
    // A first pass decides whether this unit's headers are written at all. It uses the same
    // InputNumber test as the writing loop, so the limit header appears only when at least one
    // limit line follows.
    bool any = false;
    bool anyLimit = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (layout.inputs[i].unit != metric.unit) continue;
      any = true;
      anyLimit = anyLimit || InputNumber(inputs.values[i].min, metric.unit) ||
                 InputNumber(inputs.values[i].max, metric.unit) || InputNumber(inputs.values[i].crit, metric.unit);
    }
    if (!any) continue;
    const std::string help = std::string("Every ") + metric.what + ", at the sensor's own precision.";
    Header(out, metric.name, "gauge", help.c_str());
    for (std::size_t i = 0; i < count; ++i) {
      const SensorInputInfo& info = layout.inputs[i];
      if (info.unit != metric.unit) continue;
      if (const auto value = InputNumber(inputs.values[i].value, info.unit))
        out += metric.name + InputLabels(layout, info) + "} " + Number(*value) + '\n';
    }
    if (!anyLimit) continue;
    const std::string limitHelp = std::string("The chip's min, max and crit limits of each ") + metric.what + ".";
    Header(out, metric.limitName, "gauge", limitHelp.c_str());
    for (std::size_t i = 0; i < count; ++i) {
      const SensorInputInfo& info = layout.inputs[i];
      if (info.unit != metric.unit) continue;
      const SensorInputValue& v = inputs.values[i];
      // Each limit is its own sample with a limit label. An input with max 80 and crit 95 gives
      // two lines, limit="max" and limit="crit", and none for min.
      for (const auto& [which, limit] : {std::pair{"min", v.min}, std::pair{"max", v.max}, std::pair{"crit", v.crit}})
        if (const auto value = InputNumber(limit, info.unit))
          out += metric.limitName + InputLabels(layout, info) + ",limit=\"" + which + "\"} " + Number(*value) + '\n';
    }
  }
  // The alarm family comes once, after all the unit families. It lists every input whose chip has
  // an alarm flag, as 1 or 0, so a cleared alarm shows as 0 rather than disappearing.
  bool anyAlarm = false;
  for (std::size_t i = 0; i < count; ++i) anyAlarm = anyAlarm || layout.inputs[i].hasAlarm;
  if (!anyAlarm) return;
  Header(out, "varno_sensor_alarm", "gauge", "1 while one of the chip's alarm flags for the input is set.");
  for (std::size_t i = 0; i < count; ++i)
    if (layout.inputs[i].hasAlarm)
      out += "varno_sensor_alarm" + InputLabels(layout, layout.inputs[i]) + (inputs.values[i].alarm ? "} 1\n" : "} 0\n");
}

std::string JsonNumberOrNull(std::optional<double> value, InputUnit unit) {
  const auto number = InputNumber(value, unit);
  return number ? Number(*number) : std::string("null");
}

std::string JsonStringOrNull(const std::string& text) { return text.empty() ? std::string("null") : JsonString(text); }

// "sensors": every device with its inputs, in the layout's order.
void AppendInputsJson(std::string& out, const SensorInputs& inputs) {
  // The layout is dereferenced without a check. ReadingsJson calls this only when s.inputs.layout
  // is set.
  const SensorInputLayout& layout = *inputs.layout;
  const std::size_t count = std::min(layout.inputs.size(), inputs.values.size());
  out += "  \"sensors\": [";
  // Each device scans every input and keeps the ones whose device index matches. Inputs are
  // grouped under their device in the layout's order.
  for (std::size_t d = 0; d < layout.devices.size(); ++d) {
    const SensorDevice& device = layout.devices[d];
    out += d == 0 ? "\n" : ",\n";
    out += "    {\"chip\": " + JsonString(device.chip) + ", \"driver\": " + JsonString(device.driver) +
           ", \"kind\": " + JsonString(device.kind) + ", \"model\": " + JsonStringOrNull(device.model) +
           ", \"inputs\": [";
    bool first = true;
    for (std::size_t i = 0; i < count; ++i) {
      const SensorInputInfo& info = layout.inputs[i];
      if (info.device != d) continue;
      const SensorInputValue& v = inputs.values[i];
      out += first ? "\n" : ",\n";
      first = false;
      out += "      {\"sensor\": " + JsonString(info.name) + ", \"label\": " + JsonStringOrNull(info.label) +
             ", \"unit\": " + JsonString(std::string(UnitText(info.unit))) +
             ", \"value\": " + JsonNumberOrNull(v.value, info.unit);
      for (const auto& [key, limit] : {std::pair{"min", v.min}, std::pair{"max", v.max}, std::pair{"crit", v.crit}})
        if (const auto value = InputNumber(limit, info.unit)) out += std::string(", \"") + key + "\": " + Number(*value);
      if (info.hasAlarm) out += std::string(", \"alarm\": ") + (v.alarm ? "true" : "false");
      out += "}";
    }
    // A device with no inputs closes as "[]}". Otherwise the closing bracket goes on its own line.
    out += first ? "]}" : "\n    ]}";
  }
  // No comma follows the array, so "sensors" must be the last member. ReadingsJson writes it last.
  out += layout.devices.empty() ? "]\n" : "\n  ]\n";
}

}  // namespace

ExportSnapshot MakeExportSnapshot(const Readings& readings, const ReadingSource& source, const TSettingsRecord& settings,
                                  std::uint64_t cycle) {
  ExportSnapshot s;
  s.readings = readings;
  bool anySensor = false;
  // The sensor name is looked up for each entry of kReadingTable, so s.sensors[i] lines up with
  // s.readings.values[i]. An empty name means the reading has no sensor behind it.
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    s.sensors[i] = source.SensorName(kReadingTable[i].id);
    anySensor = anySensor || !s.sensors[i].empty();
  }
  // A source with no sensor at all behind any reading (no driver loaded: an empty hwmon class)
  // has no chip that answered, whatever it says.
  if (!anySensor && !readings.AnyValue()) s.readings.chipPresent = false;
  s.source = source.Describe();
  // Each setting is read once with load(), so the snapshot keeps one consistent copy of it for all
  // later requests.
  s.tempAdj = settings.TempAdj.load();
  s.cpuLimitC = settings.MaxCPUT.load();
  s.mbLimitC = settings.MaxMBT.load();
  s.cpuAlarm = settings.CPUEn.load();
  s.mbAlarm = settings.MBEn.load();
  s.cycle = cycle;
  return s;
}

std::string ReadingsJson(const ExportSnapshot& s) {
  std::string out = "{\n";
  out += "  \"source\": " + JsonString(s.source) + ",\n";
  out += std::string("  \"chip_present\": ") + (s.readings.chipPresent ? "true" : "false") + ",\n";
  out += "  \"cycle\": " + std::to_string(s.cycle) + ",\n";
  out += "  \"temp_adj\": " + std::to_string(s.tempAdj) + ",\n";
  out += "  \"readings\": {";
  // Every reading in the table is written in table order, whatever its state. Consumers find the
  // same keys each cycle.
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    const ReadingInfo& info = kReadingTable[i];
    const ReadingValue& v = s.readings.values[i];
    out += i == 0 ? "\n" : ",\n";
    out += "    " + JsonString(info.key) + ": {";
    // A reading that is not ok gets null, even if its value field holds a number.
    out += "\"value\": " + (v.ok() ? Number(v.value) : std::string("null"));
    out += ", \"unit\": " + JsonString(info.unit);
    out += ", \"status\": " + JsonString(StatusText(v.state));
    out += ", \"sensor\": " + (s.sensors[i].empty() ? std::string("null") : JsonString(s.sensors[i]));
    if (const AlarmInForce alarm = AlarmOf(s, info.id); alarm.has) {
      out += ", \"alarm_limit\": " + std::to_string(alarm.limitC);
      out += std::string(", \"alarm_enabled\": ") + (alarm.enabled ? "true" : "false");
    }
    out += "}";
  }
  out += "\n  }";
  // The comma after "readings" is written only when "sensors" follows, which keeps the object
  // valid JSON either way.
  if (s.inputs.layout) {
    out += ",\n";
    AppendInputsJson(out, s.inputs);
  } else {
    out += "\n";
  }
  out += "}\n";
  return out;
}

std::string PrometheusText(const ExportSnapshot* s, const std::string& version) {
  std::string out;
  // Before the first snapshot s is null; the server passes snapshot.get() for /metrics. Then only
  // varno_cycles_total (0) and varno_build_info are written.
  if (s != nullptr) {
    for (const KindMetric& metric : kKindMetrics) {
      Header(out, metric.name, "gauge", metric.help);
      for (std::size_t i = 0; i < kReadingCount; ++i) {
        const ReadingValue& v = s->readings.values[i];
        if (kReadingTable[i].kind != metric.kind || !v.ok() || !std::isfinite(v.value)) continue;
        out += metric.name + ReadingLabels(*s, i) + ' ' + Number(v.value) + '\n';
      }
    }
    Header(out, "varno_reading_ok", "gauge",
           "1 when the reading has a value this cycle, 0 when it has none (n/a) or timed out (T/O).");
    // ok and timeout lines are written for every reading, even ones without a value. A reading
    // that stops answering turns to 0 instead of vanishing from the series.
    for (std::size_t i = 0; i < kReadingCount; ++i)
      out += "varno_reading_ok" + ReadingLabels(*s, i) + (s->readings.values[i].ok() ? " 1\n" : " 0\n");
    Header(out, "varno_reading_timeout", "gauge", "1 when the sensor's bus timed out this cycle (T/O).");
    for (std::size_t i = 0; i < kReadingCount; ++i)
      out += "varno_reading_timeout" + ReadingLabels(*s, i) +
             (s->readings.values[i].state == ReadingState::Timeout ? " 1\n" : " 0\n");
    Header(out, "varno_alarm_limit_celsius", "gauge", "The temperature at which the reading's alarm fires.");
    // The two alarm limits are always written, whether or not their alarm is enabled.
    for (const ReadingId id : {ReadingId::CpuTemp, ReadingId::MbTemp})
      out += std::string("varno_alarm_limit_celsius{reading=\"") + InfoOf(id).key + "\"} " +
             std::to_string(AlarmOf(*s, id).limitC) + '\n';
    Header(out, "varno_alarm_enabled", "gauge", "1 while the reading's alarm is armed.");
    for (const ReadingId id : {ReadingId::CpuTemp, ReadingId::MbTemp})
      out += std::string("varno_alarm_enabled{reading=\"") + InfoOf(id).key + "\"} " +
             (AlarmOf(*s, id).enabled ? "1" : "0") + '\n';
    Header(out, "varno_chip_present", "gauge", "1 when the sensor chip answered this cycle.");
    out += std::string("varno_chip_present ") + (s->readings.chipPresent ? "1" : "0") + '\n';
    AppendInputMetrics(out, s->inputs);
  }
  Header(out, "varno_cycles_total", "counter", "Monitoring cycles completed since the program started.");
  out += "varno_cycles_total " + std::to_string(s != nullptr ? s->cycle : 0) + '\n';
  Header(out, "varno_build_info", "gauge", "The program's version; always 1.");
  out += "varno_build_info{version=\"" + LabelValue(version) + "\"} 1\n";
  return out;
}

void LatestSnapshot::Publish(ExportSnapshot snapshot) {
  auto next = std::make_shared<const ExportSnapshot>(std::move(snapshot));
  std::shared_ptr<const ExportSnapshot> previous;
  // next is allocated before the lock is taken, so the lock covers only the pointer swap. previous
  // is declared before the lock, so it is destroyed after the lock, and the old snapshot is freed
  // outside it.
  const std::lock_guard lock(mutex_);
  previous.swap(latest_);  // freed after the lock is released
  latest_ = std::move(next);
}

std::shared_ptr<const ExportSnapshot> LatestSnapshot::Get() const {
  // A copy of the shared pointer is returned. A reader keeps its snapshot alive while it builds an
  // answer, even if Publish replaces it meanwhile. The server takes an empty result to mean no
  // cycle has completed.
  const std::lock_guard lock(mutex_);
  return latest_;
}
