// SPDX-License-Identifier: GPL-3.0-or-later
// Which hwmon sensor feeds which reading: the settings keys, the automatic rules, the unit conversions.
#include "HwmonMapping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>

namespace hwmon {
namespace {

// Super-I/O chips and the older stand-alone monitors, by the start of their driver's chip name.
constexpr std::string_view kBoardChipPrefixes[] = {
    "it8",      "nct6",    "w83",     "lm78",    "lm79",    "lm80",    "lm85",    "lm87",
    "lm93",     "f71",     "f8000",   "sis5595", "via686a", "vt1211",  "vt8231",  "smsc47",
    "pc87",     "dme1737", "sch56",   "adm1026", "adm1027", "adt7463", "adt7475", "adt7476",
    "adt7490",  "emc6d10", "as99127f", "asb100", "gl518sm", "gl520sm", "asc7621",
};
// Drivers of the processor's own sensors.
constexpr std::string_view kCpuChips[] = {"coretemp", "k10temp", "k8temp", "zenpower", "via_cputemp"};
// The stand-alone LM75 that LM78 boards carry for the processor.
constexpr std::string_view kLm75Chip = "lm75";

// Labels, in order of preference, that mark a CPU chip's package (whole-processor) sensor.
constexpr std::string_view kCpuPackageLabels[] = {"Package id 0", "Tdie", "Tctl"};
// Starts of board-chip labels for the processor and the board itself.
constexpr std::string_view kCpuLabelStarts[] = {"CPU"};
constexpr std::string_view kBoardLabelStarts[] = {"SYS", "MB", "M/B", "Motherboard", "Mainboard"};


char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualNoCase(text.substr(0, start.size()), start);
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<int> ParseIndex(std::string_view digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
  return value;
}

std::string_view KindWord(SensorKind kind) {
  switch (kind) {
    case SensorKind::Temp:
      return "a temperature reading takes a tempN input";
    case SensorKind::Fan:
      return "a fan reading takes a fanN input";
    case SensorKind::Voltage:
      return "a voltage reading takes an inN input";
  }
  return "";
}

SensorChoice Invalid(SensorChoice choice, std::string error) {
  choice.mode = SensorChoice::Mode::Invalid;
  choice.error = std::move(error);
  return choice;
}

// Picks sensors for one pass of the rules and remembers what is taken.
class Chooser {
 public:
  Chooser(const std::vector<HwmonChip>& chips, ResolvedMapping& out) : chips_(chips), out_(out) {
    for (std::size_t i = 0; i < chips.size(); ++i) {
      if (!board_ && IsBoardChip(chips[i].name)) board_ = i;
    }
  }

  bool Has(ReadingId r) const { return out_[Index(r)].sensor.has_value(); }
  void MarkTaken(const SensorRef& ref) { taken_.push_back(ref); }

  // Assigns the sensor if the reading is still open and the sensor still free.
  bool Take(ReadingId r, std::size_t chip, const HwmonSensor* sensor) {
    if (Has(r) || sensor == nullptr) return false;
    const auto sensorIndex = static_cast<std::size_t>(sensor - chips_[chip].sensors.data());
    for (const SensorRef& t : taken_)
      if (t.chip == chip && t.sensor == sensorIndex) return false;
    SensorRef ref{chip, sensorIndex, {}};
    if (sensor->kind == SensorKind::Voltage) ref.scale = AutomaticScale(chips_[chip], *sensor);
    out_[Index(r)].sensor = ref;
    taken_.push_back(ref);
    return true;
  }

  // The board chip's first temperature whose label starts with one of starts.
  void TakeBoardLabelled(ReadingId r, std::span<const std::string_view> starts) {
    if (!board_) return;
    for (const HwmonSensor& s : chips_[*board_].sensors) {
      if (s.kind != SensorKind::Temp) continue;
      for (std::string_view start : starts)
        if (StartsWithNoCase(s.label, start) && Take(r, *board_, &s)) return;
    }
  }

  // The first input whose label names the supply: on the board chip, then on the others.
  void TakeRailLabelled(ReadingId r) {
    auto scanChip = [&](std::size_t c) {
      for (const HwmonSensor& s : chips_[c].sensors) {
        if (s.kind != SensorKind::Voltage) continue;
        const auto rail = RailOfLabel(s.label);
        if (rail && *rail == r && Take(r, c, &s)) return true;
      }
      return false;
    };
    if (board_ && scanChip(*board_)) return;
    for (std::size_t c = 0; c < chips_.size(); ++c)
      if (c != board_ && scanChip(c)) return;
  }

  bool BoardIsLm78Family() const { return board_ && IsLm78Family(chips_[*board_].name); }

  void TakeBoardInput(ReadingId r, std::string_view name) {
    if (board_) Take(r, *board_, chips_[*board_].Find(name));
  }

  void TakeCpuPackage() {
    for (std::string_view label : kCpuPackageLabels) {
      for (std::size_t c = 0; c < chips_.size(); ++c) {
        if (!IsCpuChip(chips_[c].name)) continue;
        for (const HwmonSensor& s : chips_[c].sensors)
          if (s.kind == SensorKind::Temp && EqualNoCase(s.label, label) && Take(ReadingId::CpuTemp, c, &s)) return;
      }
    }
    for (std::size_t c = 0; c < chips_.size(); ++c)
      if (IsCpuChip(chips_[c].name) && Take(ReadingId::CpuTemp, c, chips_[c].Find("temp1"))) return;
  }

  void TakeLm75() {
    for (std::size_t c = 0; c < chips_.size(); ++c)
      if (EqualNoCase(chips_[c].name, kLm75Chip) && Take(ReadingId::CpuTemp, c, chips_[c].Find("temp1"))) return;
  }

  static std::size_t Index(ReadingId r) { return static_cast<std::size_t>(r); }

 private:
  const std::vector<HwmonChip>& chips_;
  ResolvedMapping& out_;
  std::optional<std::size_t> board_;
  std::vector<SensorRef> taken_;
};

// Whether chip is the one a choice names: its stable name, or its driver's name.
bool NamesChip(const SensorChoice& choice, const HwmonChip& chip) {
  if (choice.hwmonIndex && chip.hwmonIndex != *choice.hwmonIndex) return false;
  return choice.chip.empty() || EqualNoCase(chip.stableName, choice.chip) || EqualNoCase(chip.name, choice.chip);
}

// The sensor a named choice points at, or why there is none.
ResolvedReading ResolveNamed(const std::vector<HwmonChip>& chips, const SensorChoice& choice) {
  ResolvedReading result;
  std::vector<std::size_t> matching;
  for (std::size_t c = 0; c < chips.size(); ++c)
    if (NamesChip(choice, chips[c])) matching.push_back(c);
  // A stable name is one chip; a driver's name may be several, and then it names none.
  if (matching.size() > 1) {
    std::vector<std::size_t> exact;
    for (std::size_t c : matching)
      if (EqualNoCase(chips[c].stableName, choice.chip)) exact.push_back(c);
    if (exact.size() == 1) {
      matching = exact;
    } else {
      result.problem = "more than one chip is " + choice.chip + " (";
      for (std::size_t i = 0; i < matching.size(); ++i)
        result.problem += (i > 0 ? ", " : "") + chips[matching[i]].stableName;
      result.problem += "); name one";
      return result;
    }
  }
  if (matching.empty()) {
    result.problem = "no such chip";
    return result;
  }
  const std::size_t c = matching.front();
  const HwmonChip& chip = chips[c];
  const HwmonSensor* sensor = chip.Find(choice.input);
  if (!sensor) {
    result.problem = "no such sensor";
    return result;
  }
  SensorRef ref{c, static_cast<std::size_t>(sensor - chip.sensors.data()), {}};
  if (sensor->kind == SensorKind::Voltage)
    ref.scale = choice.factor ? VoltageScale{0, *choice.factor} : AutomaticScale(chip, *sensor);
  result.sensor = ref;
  return result;
}

}  // namespace

SensorChoice ParseSensorChoice(std::string_view text, SensorKind kind) {
  SensorChoice choice;
  text = Trim(text);
  choice.text = std::string(text);
  if (text.empty() || EqualNoCase(text, "auto")) return choice;
  if (EqualNoCase(text, "none")) {
    choice.mode = SensorChoice::Mode::None;
    return choice;
  }
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0 || text.find('/', slash + 1) != std::string_view::npos)
    return Invalid(std::move(choice), "not a sensor name (write CHIP/INPUT, auto or none)");

  // CHIP: NAME, NAME@N or hwmonN.
  const std::string_view chipPart = Trim(text.substr(0, slash));
  if (const std::size_t at = chipPart.find('@'); at != std::string_view::npos) {
    choice.chip = ToLower(Trim(chipPart.substr(0, at)));
    choice.hwmonIndex = ParseIndex(Trim(chipPart.substr(at + 1)));
    if (choice.chip.empty() || !choice.hwmonIndex) return Invalid(std::move(choice), "write the chip as NAME@N with N the hwmon number");
  } else if (StartsWithNoCase(chipPart, "hwmon") && ParseIndex(chipPart.substr(5))) {
    choice.hwmonIndex = ParseIndex(chipPart.substr(5));
  } else {
    choice.chip = ToLower(chipPart);
  }

  // INPUT, optionally followed by *FACTOR.
  std::string_view inputPart = Trim(text.substr(slash + 1));
  if (const std::size_t star = inputPart.find('*'); star != std::string_view::npos) {
    if (kind != SensorKind::Voltage) return Invalid(std::move(choice), "a factor (*N) is only for voltages");
    const std::string_view number = Trim(inputPart.substr(star + 1));
    double factor = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), factor);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || !std::isfinite(factor))
      return Invalid(std::move(choice), "the factor after * is not a number");
    choice.factor = factor;
    inputPart = Trim(inputPart.substr(0, star));
  }
  std::string input = ToLower(inputPart);
  if (input.size() > 6 && input.substr(input.size() - 6) == "_input") input.resize(input.size() - 6);
  const std::string_view prefix = KindPrefix(kind);
  if (input.size() <= prefix.size() || input.compare(0, prefix.size(), prefix) != 0 ||
      !ParseIndex(std::string_view(input).substr(prefix.size()))) {
    return Invalid(std::move(choice), std::string(KindWord(kind)));
  }
  choice.input = std::move(input);
  choice.mode = SensorChoice::Mode::Named;
  return choice;
}

bool IsLm78Family(std::string_view chipName) {
  return std::any_of(std::begin(kLm78FamilyChips), std::end(kLm78FamilyChips),
                     [&](std::string_view n) { return EqualNoCase(chipName, n); });
}

bool IsBoardChip(std::string_view chipName) {
  return std::any_of(std::begin(kBoardChipPrefixes), std::end(kBoardChipPrefixes),
                     [&](std::string_view p) { return StartsWithNoCase(chipName, p); });
}

bool IsCpuChip(std::string_view chipName) {
  return std::any_of(std::begin(kCpuChips), std::end(kCpuChips), [&](std::string_view n) { return EqualNoCase(chipName, n); });
}

VoltageScale AutomaticScale(const HwmonChip& chip, const HwmonSensor& sensor) {
  if (sensor.kind == SensorKind::Voltage && IsLm78Family(chip.name) && !sensor.computed) {
    for (const ReadingId supply : kVoltageReadings)
      if (InfoOf(supply).lm78Input == sensor.index) return VoltageScale{InfoOf(supply).lm78MicrovoltsPerCount, 1.0};
  }
  return VoltageScale{};
}

double VoltsFromMillivolts(long long millivolts, const VoltageScale& scale) {
  // Bound for the exact path: the product stays far below 2^53.
  constexpr long long kExactLimit = 1LL << 30;
  if (scale.lm78SupplyMicrovoltsPerCount != 0 && millivolts > -kExactLimit && millivolts < kExactLimit) {
    return static_cast<double>(millivolts * scale.lm78SupplyMicrovoltsPerCount) /
           (static_cast<double>(kLm78PinMicrovoltsPerCount) * 1000.0);
  }
  if (scale.lm78SupplyMicrovoltsPerCount != 0)
    return static_cast<double>(millivolts) / 1000.0 * scale.lm78SupplyMicrovoltsPerCount / kLm78PinMicrovoltsPerCount;
  return static_cast<double>(millivolts) / 1000.0 * scale.factor;
}

std::optional<std::optional<ReadingId>> RailOfLabel(std::string_view label) {
  label = Trim(label);
  for (const RailLabel& rail : kRailLabels)
    if (EqualNoCase(label, rail.label)) return rail.reading;
  return std::nullopt;
}

std::string_view RailLabelOf(ReadingId supply) {
  for (const RailLabel& rail : kRailLabels)
    if (rail.reading == supply) return rail.label;
  return InfoOf(supply).caption;
}

std::optional<int> CelsiusFromKernel(double degrees) {
  if (std::isnan(degrees)) return std::nullopt;
  // Pinned before the conversion: a double beyond an int's range has no int value.
  constexpr double kLow = std::numeric_limits<int>::min();
  constexpr double kHigh = std::numeric_limits<int>::max();
  return static_cast<int>(std::round(std::clamp(degrees, kLow, kHigh)));
}

std::optional<long> RpmFromKernel(double rpm) {
  if (std::isnan(rpm) || rpm <= 0) return std::nullopt;
  constexpr double kHigh = 1e12;  // far above any fan, far below long's end
  return static_cast<long>(std::round(std::min(rpm, kHigh)));
}

std::optional<double> VoltsFromKernel(double volts, const VoltageScale& scale) {
  if (!std::isfinite(volts)) return std::nullopt;
  double shown = volts * scale.factor;
  // The LM78 wiring from the pin's whole millivolts, the port path's exact product.
  constexpr double kExactMillivolts = 1e9;
  if (scale.lm78SupplyMicrovoltsPerCount != 0) {
    const double millivolts = std::round(volts * 1000.0);
    shown = std::fabs(millivolts) < kExactMillivolts ? VoltsFromMillivolts(static_cast<long long>(millivolts), scale)
                                                     : volts * scale.lm78SupplyMicrovoltsPerCount / kLm78PinMicrovoltsPerCount;
  }
  if (!std::isfinite(shown) || std::fabs(shown) > kMaxShownVolts) return std::nullopt;
  return shown;
}

ResolvedMapping ChooseSensors(const std::vector<HwmonChip>& chips, const SensorMapping& mapping) {
  ResolvedMapping out;
  Chooser chooser(chips, out);
  // Named sensors first: they are the user's word, and the automatic rules then avoid them.
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    if (mapping[i].mode == SensorChoice::Mode::Named) {
      out[i] = ResolveNamed(chips, mapping[i]);
      if (out[i].sensor) chooser.MarkTaken(*out[i].sensor);
    } else if (mapping[i].mode == SensorChoice::Mode::Invalid) {
      out[i].problem = mapping[i].error;
    }
  }
  auto automatic = [&](ReadingId r) { return mapping[Chooser::Index(r)].mode == SensorChoice::Mode::Automatic; };
  // Labels and the processor's own sensor first, then the positions a label-less chip uses.
  if (automatic(ReadingId::CpuTemp)) chooser.TakeCpuPackage();
  if (automatic(ReadingId::MbTemp)) chooser.TakeBoardLabelled(ReadingId::MbTemp, kBoardLabelStarts);
  if (automatic(ReadingId::CpuTemp)) chooser.TakeBoardLabelled(ReadingId::CpuTemp, kCpuLabelStarts);
  if (automatic(ReadingId::MbTemp)) chooser.TakeBoardInput(ReadingId::MbTemp, "temp1");
  if (automatic(ReadingId::CpuTemp)) chooser.TakeBoardInput(ReadingId::CpuTemp, "temp2");
  if (automatic(ReadingId::CpuTemp)) chooser.TakeLm75();
  for (std::size_t f = 0; f < kFanReadings.size(); ++f)
    if (automatic(kFanReadings[f])) chooser.TakeBoardInput(kFanReadings[f], "fan" + std::to_string(f + 1));
  // The LM78 family: the inputs its wiring gives the supplies (in1 is not shown). Other chips
  // wire their inputs as the board maker likes: only a label says which rail an input is.
  for (const ReadingId supply : kVoltageReadings) {
    if (!automatic(supply)) continue;
    if (chooser.BoardIsLm78Family())
      chooser.TakeBoardInput(supply, "in" + std::to_string(InfoOf(supply).lm78Input));
    else
      chooser.TakeRailLabelled(supply);
    ResolvedReading& reading = out[Chooser::Index(supply)];
    if (!reading.sensor && !chips.empty())
      reading.problem = "no input labelled " + std::string(RailLabelOf(supply)) + "; set " + InfoOf(supply).sensorKey +
                        "=chip/inN*FACTOR or a label in sensors.d";
  }
  return out;
}

}  // namespace hwmon
