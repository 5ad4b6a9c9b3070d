// SPDX-License-Identifier: GPL-3.0-or-later
// HwmonSource: the readings from the kernel's hardware-monitor drivers, through libsensors.
#include "HwmonSource.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "MessageText.h"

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

// The driver of the first chip that feeds a reading, in the description's order.
std::string FirstChip(const std::vector<HwmonChip>& chips, const ResolvedMapping& resolved) {
  // Walks the readings in kDescriptionOrder, so any board-chip reading (MbTemp, the fans, the
  // supplies) is checked before CpuTemp. The first reading that has a sensor decides: with fans on
  // it87 and CpuTemp on coretemp, the result is "it87".
  for (ReadingId r : kDescriptionOrder)
    if (const auto& sensor = resolved[IndexOf(r)].sensor) return chips[sensor->chip].name;
  // Empty when no reading has a sensor. Rescan only calls this when at least one feed is active.
  return {};
}

// The stable names of the chips that feed readings, the board chip first.
std::string DescribeChips(const std::vector<HwmonChip>& chips, const ResolvedMapping& resolved) {
  // Views into the chips' stableName strings. They stay valid for this call because chips is
  // neither copied nor changed here.
  std::vector<std::string_view> names;
  for (ReadingId r : kDescriptionOrder) {
    const auto& sensor = resolved[IndexOf(r)].sensor;
    if (!sensor) continue;
    const std::string_view name = chips[sensor->chip].stableName;
    // The linear search keeps the first-seen order and drops repeats. With MbTemp and the fans on
    // "it87-isa-0290" and CpuTemp on a coretemp chip, the text is "it87-isa-0290 + " followed by
    // the coretemp stable name.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += " + ";
    text += names[i];
  }
  return text;
}

// True when a reading not set to none has no sensor. This covers an automatic rule that found
// nothing, and a named or invalid choice that resolved to nothing. Rescan uses it to keep looking
// at the directory.
bool AnyMissing(const hwmon::SensorMapping& mapping, const ResolvedMapping& resolved) {
  for (std::size_t i = 0; i < kReadingCount; ++i)
    if (mapping[i].mode != SensorChoice::Mode::None && !resolved[i].sensor) return true;
  return false;
}

// Status-bar text when no reading has a feed; kHowToLoadADriver below goes into the tool tip
// instead.
constexpr const char* kNoSensors = "no sensors";
constexpr const char* kHowToLoadADriver =
    "No sensors found in the kernel. Load the driver of the board's monitor chip (sensors-detect "
    "names it, e.g. modprobe nct6775); it is found within seconds, without a restart.";

}  // namespace

// An empty library path means no graphics cards. A library that loads but lists no cards is
// dropped, so later code only has to test gpus_ for null.
HwmonSource::HwmonSource(Options options) : options_(std::move(options)) {
  if (!options_.nvmlLibrary.empty()) {
    gpus_ = NvmlGpus::Load(options_.nvmlLibrary.c_str());
    if (gpus_ != nullptr && gpus_->Cards().empty()) gpus_.reset();
  }
  // The first scan runs here, so feeds_, layout_ and inputs_ are filled before the first Read or
  // ReadInputs.
  Rescan(std::chrono::steady_clock::now());
}

// Adds one device per card and exactly three inputs per card, always in the order temp1, fan1,
// power1. FillGraphicsCards writes values by that fixed stride and order.
void AddGraphicsCards(SensorInputLayout& layout, const std::vector<GpuReading>& cards) {
  for (const GpuReading& card : cards) {
    // The new device's index is the device count before the push.
    const auto device = static_cast<std::uint32_t>(layout.devices.size());
    layout.devices.push_back(
        SensorDevice{"nvml-gpu" + std::to_string(card.index), "nvidia", "", card.name, "Graphics card"});
    // The card slows down at its slowdown temperature and switches off at its shutdown one.
    layout.inputs.push_back(SensorInputInfo{device, "temp1", "GPU", InputUnit::Celsius, false,
                                            card.slowdownC.has_value(), card.shutdownC.has_value(), false});
    layout.inputs.push_back(SensorInputInfo{device, "fan1", "Fan", InputUnit::Duty, false, false, false, false});
    layout.inputs.push_back(SensorInputInfo{device, "power1", "Power", InputUnit::Watts, false, false, false, false});
  }
}

// values points at the first card's temperature slot, and each card consumes three slots.
// ReadInputs checks that the layout has room for three slots per listed card before calling this.
void FillGraphicsCards(const std::vector<GpuReading>& pass, SensorInputValue* values) {
  for (const GpuReading& card : pass) {
    values[0].value = card.temperatureC;
    values[0].max = card.slowdownC;
    values[0].crit = card.shutdownC;
    values[1].value = card.fanPercent;
    values[2].value = card.powerW;
    // Moves to the next card's temp1 slot; with two cards the second starts at values[3].
    values += 3;
  }
}

// Builds one device per scanned chip and one input per ChipInput, both in scan order. Each limit
// flag is set only when libsensors gave that limit a number; -1 means none.
SensorInputLayout InputLayoutOf(const hwmon::KernelScan& scan, const hwmon::ModelLookup& modelLookup) {
  SensorInputLayout layout;
  layout.generation = scan.generation;
  layout.devices.reserve(scan.chips.size());
  for (const HwmonChip& chip : scan.chips) {
    hwmon::DeviceName name = hwmon::NameDevice(chip.entryPath, chip.name, modelLookup);
    const auto device = static_cast<std::uint32_t>(layout.devices.size());
    // The device's chip field is the stable name. MakeLayout matches old inputs to new ones by
    // this name together with the input name.
    layout.devices.push_back(SensorDevice{chip.stableName, chip.name, std::move(name.path), std::move(name.model),
                                          std::move(name.kind)});
    for (const hwmon::ChipInput& input : chip.inputs) {
      layout.inputs.push_back(SensorInputInfo{device, input.name, input.label, input.unit, input.min >= 0,
                                              input.max >= 0, input.crit >= 0, input.alarms[0] >= 0});
    }
  }
  return layout;
}

// Rebuilt on every Rescan. Kernel inputs come first, and graphics-card inputs follow from index
// kernelInputs_ on.
void HwmonSource::MakeLayout() {
  auto layout = std::make_shared<SensorInputLayout>(InputLayoutOf(scan_, options_.modelLookup));
  // Taken before the cards are added, so it marks where the cards' three-slot groups begin.
  kernelInputs_ = layout->inputs.size();
  if (gpus_ != nullptr) AddGraphicsCards(*layout, gpus_->Cards());
  // Lowest and highest carry over to the same chip's same input.
  std::vector<SensorInputValue> values(layout->inputs.size());
  // On the first layout there is nothing to carry, so every lowest and highest starts empty.
  if (layout_) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const SensorInputInfo& now = layout->inputs[i];
      const std::string& chip = layout->devices[now.device].chip;
      // Matches by stable chip name and input name, not by position. If "it87-isa-0290"/"temp1"
      // moved from slot 3 to slot 5 after a rescan, its lowest 31 and highest 45 follow it. The
      // current value is not carried over; it comes with the next ReadInputs.
      for (std::size_t j = 0; j < layout_->inputs.size() && j < inputs_.size(); ++j) {
        const SensorInputInfo& before = layout_->inputs[j];
        if (before.name == now.name && layout_->devices[before.device].chip == chip) {
          values[i].lowest = inputs_[j].lowest;
          values[i].highest = inputs_[j].highest;
          break;
        }
      }
    }
  }
  layout_ = std::move(layout);
  inputs_ = std::move(values);
  // Zero makes the next ReadInputs read limits, since the new layout's values hold none yet.
  limitCountdown_ = 0;
}

// The order matters: the directory listing kept in entries_ is what Read compares against later,
// and the layout and feeds both index into the scan_ just taken.
void HwmonSource::Rescan(std::chrono::steady_clock::time_point now) {
  entries_ = hwmon::ListHwmonEntries();
  scan_ = hwmon::ScanKernelSensors(options_.configFile);
  MakeLayout();
  const std::vector<HwmonChip>& chips = scan_.chips;
  const ResolvedMapping resolved = ChooseSensors(chips, options_.mapping);
  bool anyFeed = false;
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    Feed& feed = feeds_[i];
    // Every feed is cleared first, so a reading whose sensor is no longer resolved stops being
    // read.
    feed = Feed{};
    if (const auto& ref = resolved[i].sensor) {
      feed = Feed{true, ref->chip, ref->sensor, ref->scale};
      anyFeed = true;
    }
  }
  // A lost reading stops counting as lost only once it has a feed again. One still without a feed
  // keeps lost_ set, which keeps Read scanning in full.
  for (std::size_t i = 0; i < kReadingCount; ++i)
    if (feeds_[i].active) lost_.reset(i);
  // Look again later while any wanted reading lacks a sensor or any reading is lost; nextLook_ is
  // the earliest time for that.
  lookAgain_ = AnyMissing(options_.mapping, resolved) || lost_.any();
  nextLook_ = now + options_.rescanInterval;

  // The status bar has room for a few words: the first chip that feeds the window (the board
  // chip before the processor's); the tool tip names them all.
  std::string description = anyFeed ? FirstChip(chips, resolved) : kNoSensors;
  std::string details = anyFeed ? "The kernel's sensors (libsensors): " + DescribeChips(chips, resolved)
                                 : kHowToLoadADriver;
  if (!scan_.configProblem.empty()) details += "\nSensors configuration: " + scan_.configProblem;
  // Only the two description strings are guarded, so Describe and Details, which take the same
  // mutex, never see one new and one old.
  const std::lock_guard lock(descriptionMutex_);
  description_ = std::move(description);
  details_ = std::move(details);
}

// Only queues the choice. Parsing and the rescan happen in the next Read. The release store pairs
// with the acquire exchange there.
void HwmonSource::ChooseSensor(ReadingId id, const std::string& value) {
  const std::lock_guard lock(choiceMutex_);
  choices_.emplace_back(id, value);
  choicesWaiting_.store(true, std::memory_order_release);
}

Readings HwmonSource::Read() {
  const auto now = std::chrono::steady_clock::now();
  // The flag is cleared before the queue is swapped out. A choice queued after the swap sets it
  // again and is applied on the next Read, so none is lost.
  if (choicesWaiting_.exchange(false, std::memory_order_acquire)) {
    std::vector<std::pair<ReadingId, std::string>> choices;
    {
      const std::lock_guard lock(choiceMutex_);
      choices.swap(choices_);
    }
    // Choices apply in queue order, so a later value for the same reading wins. Each is parsed for
    // the sensor kind its reading takes.
    for (const auto& [id, value] : choices)
      options_.mapping[IndexOf(id)] = hwmon::ParseSensorChoice(value, hwmon::SensorKindOf(InfoOf(id).kind));
    Rescan(now);
  }
  // After a Gone read, nextLook_ is the earliest time point, so this test passes on the very next
  // Read.
  if (lookAgain_ && now >= nextLook_) {
    // While a sensor is lost, scan in full (its file may come back in the same entry);
    // otherwise only the directory listing, and a scan only when it changed.
    if (lost_.any() || hwmon::ListHwmonEntries() != entries_)
      Rescan(now);
    else
      nextLook_ = now + options_.rescanInterval;
  }
  Readings readings;
  // Rescans and retries at most once. If the second pass is stale too, its partial readings are
  // returned as they are.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool stale = false;
    readings = ReadOnce(stale);
    if (!stale) break;
    // Someone else in this process scanned since (--list-sensors, a second source): the chips
    // are no longer the library's. Take them anew and read again.
    Rescan(now);
  }
  return readings;
}

// chipPresent is set even when no feed is active. A stale read returns at once with only the
// readings taken before it.
Readings HwmonSource::ReadOnce(bool& stale) {
  Readings readings;
  readings.chipPresent = true;
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    const Feed& feed = feeds_[i];
    if (!feed.active) continue;
    const HwmonChip& chip = scan_.chips[feed.chip];
    double value = 0;
    const hwmon::KernelRead result = hwmon::ReadKernelValue(scan_, chip, chip.sensors[feed.sensor], value);
    if (result == hwmon::KernelRead::Stale) {
      stale = true;
      return readings;
    }
    // Gone marks the reading lost and sets the look time to the earliest point. A Failed read only
    // leaves this reading unset for this pass, with no rescan.
    if (result == hwmon::KernelRead::Gone) {
      // Its chip was removed or reloaded: look again from the next pass on until it is back.
      lost_.set(i);
      lookAgain_ = true;
      nextLook_ = std::chrono::steady_clock::time_point::min();
    }
    if (result != hwmon::KernelRead::Ok) continue;
    const ReadingId id = kReadingTable[i].id;
    switch (kReadingTable[i].kind) {
      case ReadingKind::Temperature:
        // Conversions may give nothing (a non-number, or 0 rpm or less), and then the reading
        // stays unset.
        if (const auto celsius = hwmon::CelsiusFromKernel(value)) readings.Set(id, static_cast<double>(*celsius));
        break;
      case ReadingKind::Fan:
        if (const auto rpm = hwmon::RpmFromKernel(value)) readings.Set(id, static_cast<double>(*rpm));
        break;
      case ReadingKind::Voltage:
        // VoltsFromKernel's optional is passed on as it is; a non-number or a value beyond
        // kMaxShownVolts gives none.
        readings.Set(id, hwmon::VoltsFromKernel(value, feed.scale));
        break;
    }
  }
  return readings;
}

bool HwmonSource::ReadInputs(SensorInputs& into) {
  // The countdown makes limits come every kLimitPasses-th pass. At zero, limits are read and the
  // countdown resets to kLimitPasses - 1, then it drops by one per pass.
  const bool withLimits = limitCountdown_ <= 0;
  const hwmon::KernelRead result = hwmon::ReadKernelInputs(scan_, inputs_, withLimits);
  // A chip went away: the directory is looked at again, and scanned when it changed.
  if (result == hwmon::KernelRead::Gone) lookAgain_ = true;
  // A stale pass returns the layout with every value empty and leaves the countdown unchanged, so
  // the limits are still due next time.
  if (result == hwmon::KernelRead::Stale) {
    // Another scan in this process: the values come with the next pass's own scan.
    into = SensorInputs{layout_, {}};
    into.values.assign(inputs_.size(), SensorInputValue{});
    return true;
  }
  limitCountdown_ = withLimits ? kLimitPasses - 1 : limitCountdown_ - 1;
  // Graphics values are filled only when the layout holds three slots per listed card after the
  // kernel inputs.
  if (gpus_ != nullptr && inputs_.size() >= kernelInputs_ + 3 * gpus_->Cards().size())
    FillGraphicsCards(gpus_->Read(), inputs_.data() + kernelInputs_);
  // Extremes grow across passes. An input with no value this pass keeps its earlier lowest and
  // highest.
  for (SensorInputValue& v : inputs_) {
    if (!v.value) continue;
    if (!v.lowest || *v.value < *v.lowest) v.lowest = v.value;
    if (!v.highest || *v.value > *v.highest) v.highest = v.value;
  }
  into.layout = layout_;
  into.values.assign(inputs_.begin(), inputs_.end());
  return true;
}

std::string HwmonSource::Describe() const {
  const std::lock_guard lock(descriptionMutex_);
  return description_;
}

std::string HwmonSource::Details() const {
  const std::lock_guard lock(descriptionMutex_);
  return details_;
}


// Names the sensor by driver name and input, e.g. "it87/fan2", or gives empty text when the
// reading has no feed.
std::string HwmonSource::SensorName(ReadingId id) const {
  const Feed& feed = feeds_[IndexOf(id)];
  if (!feed.active) return {};
  const HwmonChip& chip = scan_.chips[feed.chip];
  return chip.name + "/" + chip.sensors[feed.sensor].name;
}

// --- --list-sensors ------------------------------------------------------------------------------
namespace {

// Fixed notation with the given decimals. ValueText's 1e15 bound keeps the text well inside 64
// bytes; any to_chars failure gives "n/a".
std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "n/a";
  return std::string(buffer, result.ptr);
}

// The value after the configuration's compute line in the user's unit, or "n/a".
std::string ValueText(const hwmon::KernelScan& scan, const HwmonChip& chip, const HwmonSensor& sensor) {
  double value = 0;
  // Non-finite values and magnitudes over 1e15 show as "n/a" rather than as very long digit
  // strings.
  if (hwmon::ReadKernelValue(scan, chip, sensor, value) != hwmon::KernelRead::Ok || !std::isfinite(value) ||
      std::fabs(value) > 1e15) {
    return "n/a";
  }
  switch (sensor.kind) {
    case SensorKind::Temp:
      // The literal is split after the escape because "\xB0C" would read C as one more hex digit
      // of the escape.
      return Fixed(value, 1) + " \xC2\xB0" "C";
    case SensorKind::Fan:
      return Fixed(value, 0) + " rpm";
    case SensorKind::Voltage:
      return Fixed(value, 3) + " V";
  }
  return "n/a";
}

// The identity scale shows the pin voltage unchanged: factor 1, or the LM78 path at 16000 µV per
// 16 mV count (vCore and +3.3 V).
bool IsIdentity(const hwmon::VoltageScale& scale) {
  return scale.lm78SupplyMicrovoltsPerCount == 0 ? scale.factor == 1.0
                                                 : scale.lm78SupplyMicrovoltsPerCount == hwmon::kLm78PinMicrovoltsPerCount;
}

// What a sensor feeds: "Sensor.V5 (+5 V) = 5.009 V" for a scaled voltage, "-" for nothing.
std::string FeedText(const hwmon::KernelScan& scan, std::size_t chipIndex, std::size_t sensorIndex,
                     const ResolvedMapping& resolved) {
  const HwmonChip& chip = scan.chips[chipIndex];
  std::string text;
  // Every reading fed by this sensor is listed, joined by ", ".
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    const auto& ref = resolved[i].sensor;
    if (!ref || ref->chip != chipIndex || ref->sensor != sensorIndex) continue;
    if (!text.empty()) text += ", ";
    text += std::string(kReadingTable[i].sensorKey) + " (" + kReadingTable[i].caption + ")";
    const HwmonSensor& sensor = chip.sensors[sensorIndex];
    double value = 0;
    // Only a scaled voltage gets a converted value, because the value column already shows the
    // unscaled one. An LM78 +12 V pin at 3.148 V shows about 12.00 V here.
    if (sensor.kind == SensorKind::Voltage && !IsIdentity(ref->scale) &&
        hwmon::ReadKernelValue(scan, chip, sensor, value) == hwmon::KernelRead::Ok) {
      const std::optional<double> volts = hwmon::VoltsFromKernel(value, ref->scale);
      text += " = " + (volts ? Fixed(*volts, 3) + " V" : std::string("n/a (too large)"));
    }
  }
  return text.empty() ? "-" : text;
}

// How a settings value names this sensor: "it87/fan2", or "it87-isa-0290/fan2" when two chips
// share the driver.
std::string SettingValue(const std::vector<HwmonChip>& chips, std::size_t chipIndex, const HwmonSensor& sensor) {
  const HwmonChip& chip = chips[chipIndex];
  // The count includes the chip itself, so a result above 1 means another chip shares the driver
  // name and the stable name is needed to tell them apart.
  const auto sameName = std::count_if(chips.begin(), chips.end(), [&](const HwmonChip& c) { return c.name == chip.name; });
  return (sameName > 1 ? chip.stableName : chip.name) + "/" + sensor.name;
}

// Columns on a terminal: UTF-8 continuation bytes take no column ("°" is two bytes, one column).
std::size_t Columns(std::string_view text) {
  // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so "23.0 °C" is 8 bytes but 7
  // columns.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct Row {
  std::string cells[4];
};

// Pads each column except the last to its widest cell plus two spaces. The last column gets no
// padding, so lines end without trailing blanks.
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

std::string ListSensorsText(const std::string& configFile, const hwmon::SensorMapping& mapping,
                            const hwmon::ModelLookup& modelLookup) {
  // Takes its own scan and resolves the mapping against it; every value read below comes from this
  // scan.
  const hwmon::KernelScan scan = hwmon::ScanKernelSensors(configFile);
  const std::vector<HwmonChip>& chips = scan.chips;
  const ResolvedMapping resolved = ChooseSensors(chips, mapping);
  std::string out;
  if (!scan.configProblem.empty()) out += "Sensors configuration: " + TextForMessage(scan.configProblem) + "\n";
  if (chips.empty()) {
    out += "No hardware-monitor sensors found. Load the driver of the board's monitor chip "
           "(sensors-detect names it, e.g. modprobe nct6775).\n";
  }
  for (std::size_t c = 0; c < chips.size(); ++c) {
    const HwmonChip& chip = chips[c];
    // The device first, as the Sensors window names it: its kind, and its model where known.
    const hwmon::DeviceName device = hwmon::NameDevice(chip.entryPath, chip.name, modelLookup);
    out += (c > 0 ? "\n" : "") + TextForMessage(device.kind) +
           (device.model.empty() ? std::string() : ": " + TextForMessage(device.model)) + "\n";
    out += TextForMessage(chip.stableName) + " (" + TextForMessage(chip.dirName);
    if (!chip.device.empty()) out += ", " + TextForMessage(chip.device);
    out += ")\n";
    std::vector<Row> rows;
    for (std::size_t s = 0; s < chip.sensors.size(); ++s) {
      const HwmonSensor& sensor = chip.sensors[s];
      rows.push_back(Row{{TextForMessage(sensor.name), sensor.label.empty() ? "-" : TextForMessage(sensor.label),
                          ValueText(scan, chip, sensor), FeedText(scan, c, s, resolved)}});
    }
    // Power, current, energy and humidity inputs feed no reading.
    for (const hwmon::ChipInput& input : chip.inputs) {
      // Skips inputs already listed as temperature, fan or voltage sensors above.
      if (chip.Find(input.name) != nullptr) continue;
      double value = 0;
      // A throwaway sensor with only the libsensors subfeature number set, so ReadKernelValue can
      // read an input that has no HwmonSensor.
      HwmonSensor sensor;
      sensor.subfeature = input.input;
      const bool ok = hwmon::ReadKernelValue(scan, chip, sensor, value) == hwmon::KernelRead::Ok;
      rows.push_back(Row{{TextForMessage(input.name), input.label.empty() ? "-" : TextForMessage(input.label),
                          InputValueText(ok ? std::optional<double>(value) : std::nullopt, input.unit), "-"}});
    }
    if (rows.empty()) out += "  (no inputs)\n";
    // The value column is right-aligned by padding on the left.
    std::size_t valueWidth = 0;
    for (const Row& row : rows) valueWidth = std::max(valueWidth, Columns(row.cells[2]));
    // Pads each value cell on the left to the widest one, so the value column lines up on the
    // right.
    for (Row& row : rows) row.cells[2].insert(0, valueWidth - Columns(row.cells[2]), ' ');
    AppendTable(out, rows, 4, "  ");
  }
  out += "\nReadings (settings key, sensor shown):\n";
  std::vector<Row> rows;
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    std::string shown;
    const std::string setting = TextForMessage(mapping[i].text);
    if (const auto& ref = resolved[i].sensor) {
      // A named choice is shown as the user wrote it. An automatic one shows the value that would
      // select the same sensor in settings.
      shown = mapping[i].mode == SensorChoice::Mode::Named
                  ? setting + " (as set)"
                  : TextForMessage(SettingValue(chips, ref->chip, chips[ref->chip].sensors[ref->sensor]));
    } else if (mapping[i].mode == SensorChoice::Mode::None) {
      shown = "none (n/a)";
    } else if (!resolved[i].problem.empty()) {
      // Automatic readings carry no setting text to name, so only the problem is shown.
      shown = (mapping[i].mode == SensorChoice::Mode::Automatic ? "" : setting + ": ") +
              TextForMessage(resolved[i].problem) + " (n/a)";
    } else {
      shown = "no sensor found (n/a)";
    }
    // Only two columns are used; the last two cells stay empty and AppendTable is told 2.
    rows.push_back(Row{{kReadingTable[i].sensorKey, shown, "", ""}});
  }
  AppendTable(out, rows, 2, "  ");
  return out;
}
