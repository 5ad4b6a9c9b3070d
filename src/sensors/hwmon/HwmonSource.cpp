// HwmonSource: the readings from the kernel's hardware-monitor drivers under /sys/class/hwmon.
#include "HwmonSource.h"

#include <algorithm>
#include <charconv>
#include <utility>

using hwmon::ChooseSensors;
using hwmon::HwmonChip;
using hwmon::HwmonSensor;
using hwmon::ReadStatus;
using hwmon::ResolvedMapping;
using hwmon::SensorChoice;
using hwmon::SensorKind;

namespace {

// The readings in the order the description names their chips: the board chip's readings
// come first, the processor's sensor last.
constexpr std::array<ReadingId, kReadingCount> kDescriptionOrder = {
    ReadingId::MbTemp, ReadingId::FanChassis, ReadingId::FanCpu, ReadingId::FanPower,
    ReadingId::VCore,  ReadingId::V3_3,       ReadingId::V5,     ReadingId::V12,
    ReadingId::V12M,   ReadingId::V5M,        ReadingId::CpuTemp,
};

std::string DescribeChips(const std::vector<HwmonChip>& chips, const ResolvedMapping& resolved) {
  std::vector<std::string_view> names;
  for (ReadingId r : kDescriptionOrder) {
    const auto& sensor = resolved[IndexOf(r)].sensor;
    if (!sensor) continue;
    const std::string_view name = chips[sensor->chip].name;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  if (names.empty()) return "hwmon: no sensors";
  std::string text = "hwmon: ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += " + ";
    text += names[i];
  }
  return text;
}

bool AnyMissing(const hwmon::SensorMapping& mapping, const ResolvedMapping& resolved) {
  for (std::size_t i = 0; i < kReadingCount; ++i)
    if (mapping[i].mode != SensorChoice::Mode::None && !resolved[i].sensor) return true;
  return false;
}

}  // namespace

HwmonSource::HwmonSource(Options options) : options_(std::move(options)) { Rescan(std::chrono::steady_clock::now()); }

void HwmonSource::Rescan(std::chrono::steady_clock::time_point now) {
  const std::vector<HwmonChip> chips = hwmon::ScanHwmon(options_.root);
  const ResolvedMapping resolved = ChooseSensors(chips, options_.mapping);
  // A lost chip that is back ends the watch for it; the rules above have already taken it again.
  std::erase_if(lostChips_, [&](const std::string& name) {
    return std::any_of(chips.begin(), chips.end(), [&](const HwmonChip& chip) { return chip.name == name; });
  });
  anyFeed_ = false;
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    Feed& feed = feeds_[i];
    feed = Feed{};
    if (const auto& ref = resolved[i].sensor) {
      feed.active = true;
      feed.path = chips[ref->chip].sensors[ref->sensor].inputPath;
      feed.chip = chips[ref->chip].name;
      feed.sensor = feed.chip + "/" + chips[ref->chip].sensors[ref->sensor].name;
      feed.scale = ref->scale;
      anyFeed_ = true;
    }
  }
  nextRescan_ = (AnyMissing(options_.mapping, resolved) || !lostChips_.empty())
                    ? now + options_.rescanInterval
                    : std::chrono::steady_clock::time_point::max();
  std::string description = DescribeChips(chips, resolved);
  const std::lock_guard lock(descriptionMutex_);
  description_ = std::move(description);
}

Readings HwmonSource::Read() {
  if (nextRescan_ != std::chrono::steady_clock::time_point::max()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextRescan_) Rescan(now);
  }
  Readings readings;
  readings.chipPresent = true;
  bool gone = false;
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    const Feed& feed = feeds_[i];
    if (!feed.active) continue;
    long long value = 0;
    const ReadStatus status = hwmon::ReadSysfsInteger(feed.path.c_str(), value);
    if (status == ReadStatus::Gone) {
      gone = true;
      if (std::find(lostChips_.begin(), lostChips_.end(), feed.chip) == lostChips_.end()) lostChips_.push_back(feed.chip);
    }
    if (status != ReadStatus::Ok) continue;
    const ReadingId id = kReadingTable[i].id;
    switch (kReadingTable[i].kind) {
      case ReadingKind::Temperature:
        readings.Set(id, hwmon::CelsiusFromMillidegrees(value));
        break;
      case ReadingKind::Fan:
        if (const auto rpm = hwmon::RpmFromKernel(value)) readings.Set(id, static_cast<double>(*rpm));
        break;
      case ReadingKind::Voltage:
        readings.Set(id, hwmon::VoltsFromMillivolts(value, feed.scale));
        break;
    }
  }
  // A file that went away: its chip was removed or reloaded; look again at the next pass, and
  // then once per rescan interval until the chip is back.
  if (gone) nextRescan_ = std::chrono::steady_clock::time_point::min();
  return readings;
}

std::string HwmonSource::Describe() const {
  const std::lock_guard lock(descriptionMutex_);
  return description_;
}

bool HwmonSource::FeedsAnyReading() const { return anyFeed_; }

std::string HwmonSource::SensorName(ReadingId id) const { return feeds_[IndexOf(id)].sensor; }

// --- --list-sensors ------------------------------------------------------------------------------
namespace {

std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

// The kernel's value in the user's unit, or "n/a".
std::string ValueText(const HwmonSensor& sensor) {
  long long value = 0;
  if (hwmon::ReadSysfsInteger(sensor.inputPath.c_str(), value) != ReadStatus::Ok) return "n/a";
  switch (sensor.kind) {
    case SensorKind::Temp:
      return Fixed(static_cast<double>(value) / 1000.0, 1) + " \xC2\xB0" "C";
    case SensorKind::Fan:
      return std::to_string(value) + " rpm";
    case SensorKind::Voltage:
      return Fixed(static_cast<double>(value) / 1000.0, 3) + " V";
  }
  return "n/a";
}

bool IsIdentity(const hwmon::VoltageScale& scale) {
  return scale.lm78SupplyMicrovoltsPerCount == 0 ? scale.factor == 1.0
                                                 : scale.lm78SupplyMicrovoltsPerCount == hwmon::kLm78PinMicrovoltsPerCount;
}

// What a sensor feeds: "Sensor.V5 (+5 V) = 5.009 V" for a scaled voltage, "-" for nothing.
std::string FeedText(const HwmonChip& chip, std::size_t chipIndex, std::size_t sensorIndex, const ResolvedMapping& resolved) {
  std::string text;
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    const auto& ref = resolved[i].sensor;
    if (!ref || ref->chip != chipIndex || ref->sensor != sensorIndex) continue;
    if (!text.empty()) text += ", ";
    text += std::string(kReadingTable[i].sensorKey) + " (" + kReadingTable[i].caption + ")";
    const HwmonSensor& sensor = chip.sensors[sensorIndex];
    long long value = 0;
    if (sensor.kind == SensorKind::Voltage && !IsIdentity(ref->scale) &&
        hwmon::ReadSysfsInteger(sensor.inputPath.c_str(), value) == ReadStatus::Ok) {
      text += " = " + Fixed(hwmon::VoltsFromMillivolts(value, ref->scale), 3) + " V";
    }
  }
  return text.empty() ? "-" : text;
}

// How a settings value names this sensor: "it87/fan2", or "it87@3/fan2" when two chips share the name.
std::string SettingValue(const std::vector<HwmonChip>& chips, std::size_t chipIndex, const HwmonSensor& sensor) {
  const HwmonChip& chip = chips[chipIndex];
  const auto sameName = std::count_if(chips.begin(), chips.end(), [&](const HwmonChip& c) { return c.name == chip.name; });
  std::string text = chip.name;
  if (sameName > 1) text += "@" + std::to_string(chip.hwmonIndex);
  return text + "/" + sensor.name;
}

// Columns on a terminal: UTF-8 continuation bytes take no column ("°" is two bytes, one column).
std::size_t Columns(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct Row {
  std::string cells[4];
};

void AppendTable(std::string& out, const std::vector<Row>& rows, std::size_t columns, const char* indent) {
  std::size_t width[4] = {0, 0, 0, 0};
  for (const Row& row : rows)
    for (std::size_t c = 0; c + 1 < columns; ++c) width[c] = std::max(width[c], Columns(row.cells[c]));
  for (const Row& row : rows) {
    std::string line = indent;
    for (std::size_t c = 0; c < columns; ++c) {
      line += row.cells[c];
      if (c + 1 < columns) line.append(width[c] - Columns(row.cells[c]) + 2, ' ');
    }
    out += line + "\n";
  }
}

}  // namespace

std::string ListSensorsText(const std::string& root, const hwmon::SensorMapping& mapping) {
  const std::vector<HwmonChip> chips = hwmon::ScanHwmon(root);
  const ResolvedMapping resolved = ChooseSensors(chips, mapping);
  std::string out;
  if (chips.empty()) out += "No hardware-monitor sensors found under " + root + ".\n";
  for (std::size_t c = 0; c < chips.size(); ++c) {
    const HwmonChip& chip = chips[c];
    out += chip.dirName + ": " + chip.name;
    if (!chip.device.empty()) out += " (" + chip.device + ")";
    out += "\n";
    std::vector<Row> rows;
    for (std::size_t s = 0; s < chip.sensors.size(); ++s) {
      const HwmonSensor& sensor = chip.sensors[s];
      rows.push_back(Row{{sensor.name, sensor.label.empty() ? "-" : sensor.label, ValueText(sensor),
                          FeedText(chip, c, s, resolved)}});
    }
    if (rows.empty()) out += "  (no temperature, fan or voltage inputs)\n";
    // The value column is right-aligned by padding on the left.
    std::size_t valueWidth = 0;
    for (const Row& row : rows) valueWidth = std::max(valueWidth, Columns(row.cells[2]));
    for (Row& row : rows) row.cells[2].insert(0, valueWidth - Columns(row.cells[2]), ' ');
    AppendTable(out, rows, 4, "  ");
  }
  out += "\nReadings (settings key, sensor shown):\n";
  std::vector<Row> rows;
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    std::string shown;
    if (const auto& ref = resolved[i].sensor) {
      shown = mapping[i].mode == SensorChoice::Mode::Named
                  ? mapping[i].text + " (as set)"
                  : SettingValue(chips, ref->chip, chips[ref->chip].sensors[ref->sensor]);
    } else if (mapping[i].mode == SensorChoice::Mode::None) {
      shown = "none (n/a)";
    } else if (!resolved[i].problem.empty()) {
      shown = mapping[i].text + ": " + resolved[i].problem + " (n/a)";
    } else {
      shown = "no sensor found (n/a)";
    }
    rows.push_back(Row{{kReadingTable[i].sensorKey, shown, "", ""}});
  }
  AppendTable(out, rows, 2, "  ");
  return out;
}
