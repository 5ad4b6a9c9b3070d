// SPDX-License-Identifier: GPL-3.0-or-later
// The hwmon reading source on fake sysfs trees: conversions, mapping rules and keys, faults mid-run, --list-sensors, source choice, ports vs hwmon.
#include <gtest/gtest.h>
#include <sensors/sensors.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BoardState.h"
#include "DeviceNames.h"
#include "HwmonMapping.h"
#include "HwmonSource.h"
#include "IniFile.h"
#include "LibSensors.h"
#include "LM78Access.h"
#include "PortIO.h"
#include "PortSource.h"
#include "SimulatedBoard.h"
#include "SourceSelection.h"
#include "hwmon_trees/FakeHwmonTree.h"

namespace {

using hwmon::testing::AddBigDesktop;
using hwmon::testing::AddLaptop;
using hwmon::testing::AddIt87WithCoretemp;
using hwmon::testing::AddK10tempOnly;
using hwmon::testing::AddLm78Board;
using hwmon::testing::FakeHwmonTree;
using Mode = hwmon::SensorChoice::Mode;

// --- Helpers ------------------------------------------------------------------------------------

// The mapping a VARNO.INI with these lines gives.
hwmon::SensorMapping MappingFromIni(std::string_view lines) {
  // Prepends the section header so the given lines land in [Settings], the only section
  // ReadSensorMapping takes keys from (see SensorKeysAreReadFromTheSettingsSection). Each line
  // passed in must carry its own "\r\n"; an empty argument leaves every reading on Automatic.
  return ReadSensorMapping(TAsciiIniFile::FromText("VARNO.INI", "[Settings]\r\n" + std::string(lines)));
}

// Every HwmonSource in these tests is built from this: with no lines the mapping leaves every
// reading to the automatic rules, and the zero interval lets a pass that misses a sensor scan the
// tree again at once. The fault and late-driver tests rely on that.
HwmonSource::Options OptionsFor(std::string_view iniLines = {}) {
  HwmonSource::Options options;
  options.mapping = MappingFromIni(iniLines);
  options.rescanInterval = std::chrono::milliseconds(0);  // look again at every pass when something is missing
  return options;
}

// A fake tree that libsensors reads: mounted over /sys/class and /etc/sensors* in this
// process's private mount namespace. Without root the test is skipped, saying why.
class KernelTreeTest : public ::testing::Test {
 protected:
  // Mount returns a reason only when the fake tree cannot be put in place. Only on an empty result
  // does the body run, so every test on this fixture sees the fake chips instead of the machine's
  // own.
  void SetUp() override {
    if (auto why = tree.Mount()) GTEST_SKIP() << "libsensors on a fake tree " << *why;
  }
  // Each test gets its own tree, mounted before the body runs. The bodies add chips after SetUp,
  // and several change files while an HwmonSource made from the tree is still reading it.
  FakeHwmonTree tree;
};

// Lets the parameterised suites below share the mounted tree and still take a case parameter from
// GetParam().
template <typename Param>
class KernelTreeTestP : public KernelTreeTest, public ::testing::WithParamInterface<Param> {};

// A pass of readings written out reading by reading, so a mismatch names the reading.
void ExpectReadings(const Readings& actual, const Readings& expected) {
  // chipPresent and the state of every reading in kReadingTable are compared. A value is compared
  // only where the expected reading is usable, so whatever value an n/a reading holds does not
  // count.
  EXPECT_EQ(actual.chipPresent, expected.chipPresent);
  for (const ReadingInfo& info : kReadingTable) {
    EXPECT_EQ(actual[info.id].state, expected[info.id].state) << info.key;
    if (expected[info.id].ok()) {
      EXPECT_DOUBLE_EQ(actual[info.id].value, expected[info.id].value) << info.key;
    }
  }
}

// chipPresent is always set, even when every argument is empty, so an all-n/a result still counts
// as a present chip (see WholeTreeGoneGivesEmptyReadingsNotAnAbsentChip). Fans are whole rpm in
// kFanReadings order (chassis, CPU, power, as the listings show). Temperatures are whole degrees.
// Volts follow kVoltageReadings: vCore, +3.3, +5, +12, -12, -5.
Readings Expect(std::array<std::optional<long>, 3> fans, std::optional<int> mb, std::optional<int> cpu,
                std::array<std::optional<double>, 6> volts) {
  Readings r;
  r.chipPresent = true;
  for (std::size_t f = 0; f < 3; ++f)
    r.Set(kFanReadings[f], fans[f] ? std::optional<double>(static_cast<double>(*fans[f])) : std::nullopt);
  r.Set(ReadingId::MbTemp, mb ? std::optional<double>(*mb) : std::nullopt);
  r.Set(ReadingId::CpuTemp, cpu ? std::optional<double>(*cpu) : std::nullopt);
  for (std::size_t v = 0; v < 6; ++v) r.Set(kVoltageReadings[v], volts[v]);
  return r;
}

// One reading's value, as a whole number or nothing.
std::optional<long> WholeValue(const Readings& r, ReadingId id) {
  // Lets a check compare a reading with a whole number or with na in one EXPECT_EQ, without
  // looking at its state first.
  const auto whole = r[id].Whole();
  return whole ? std::optional<long>(static_cast<long>(*whole)) : std::nullopt;
}

// Short name for "no value", so the case tables stay readable.
constexpr std::nullopt_t na = std::nullopt;

// The LM78 board of the listing and the comparison: every reading distinct, one fan stalled.
sensors::BoardState Lm78TestBoard() {
  // Pin volts are 16 mV per count: 175 × 16 = 2800 mV gives 2.8 V, and 189 × 16 = 3024 mV becomes
  // 5.0085 V after the LM78 scale. The rpm comments follow 1,350,000 / (count × divisor): 135 × 2
  // gives 5000. Register 0x21 (150, 2.400 V) feeds no reading. 0x27 holds the mainboard's 40 °C
  // and lm75Temperature the CPU's 45 °C.
  sensors::BoardState s;
  s.lm78Registers[0x20] = 175;  // 2.8 V
  s.lm78Registers[0x21] = 150;
  s.lm78Registers[0x22] = 206;  // 3.296 V
  s.lm78Registers[0x23] = 189;  // 5.0085 V
  s.lm78Registers[0x24] = 197;  // 12.017 V
  s.lm78Registers[0x25] = 213;  // -12.0132 V
  s.lm78Registers[0x26] = 207;  // -5.0094 V
  s.lm78Registers[0x27] = 40;
  s.lm78Registers[0x28] = 135;   // 5000 rpm with divisor 2
  s.lm78Registers[0x29] = 0xFF;  // stalled
  s.lm78Registers[0x2A] = 96;    // 7031 rpm (7031.25) with the fixed divisor 2
  s.lm78Registers[0x47] = 0x50;  // divisors 2 and 2
  s.lm75Temperature = 45;
  return s;
}

// --- Conversions from the kernel's units ----------------------------------------------------------

TEST(HwmonConversion, DegreesRoundToNearestWholeDegreeHalvesAwayFromZeroAndPinAtTheEnds) {
  const struct {
    double degrees;
    std::optional<int> celsius;
  } cases[] = {{45.0, 45},   {45.499, 45}, {45.5, 46},   {0.999, 1},    {0.0, 0},   {-0.499, 0}, {-0.5, -1},
               {-1.5, -2},   {-128.0, -128},
               // The kernel's largest value, 9223372036854775807 millidegrees: pinned, never negative.
               {9223372036854775807.0 / 1000.0, std::numeric_limits<int>::max()},
               {-9223372036854775807.0 / 1000.0, std::numeric_limits<int>::min()},
               {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()},
               {std::numeric_limits<double>::quiet_NaN(), na}};
  // The degrees are streamed with each failure, so a failing row names itself.
  for (const auto& c : cases) EXPECT_EQ(hwmon::CelsiusFromKernel(c.degrees), c.celsius) << c.degrees;
}

// Only a positive count gives a speed. Zero, the -1 the lm78 driver reports and NaN are all "no
// speed" rather than 0 rpm.
TEST(HwmonConversion, NoFanSpeedForZeroOrNegativeRpm) {
  EXPECT_EQ(hwmon::RpmFromKernel(0.0), na);   // stalled or too slow
  EXPECT_EQ(hwmon::RpmFromKernel(-1.0), na);  // the lm78 driver's unusable count
  EXPECT_EQ(hwmon::RpmFromKernel(std::numeric_limits<double>::quiet_NaN()), na);
  EXPECT_EQ(hwmon::RpmFromKernel(2250.0), 2250L);
  // A speed near the top of a 64-bit count must come out positive, not wrapped to a negative
  // number.
  EXPECT_GT(hwmon::RpmFromKernel(9.2e18).value_or(0), 0L);
}

// VoltsFromKernel multiplies by the scale's second field, as the first case shows: 3.024 × 4 =
// 12.096. Products too large to show, the kernel's largest value divided by 1000 under both
// scales, and NaN all give nothing.
TEST(HwmonConversion, VoltagesTooLargeToShowHaveNoValue) {
  const hwmon::VoltageScale times4{0, 4.0};
  // The comparison is exact: the conversion may add no error of its own beyond the one
  // multiplication.
  EXPECT_EQ(hwmon::VoltsFromKernel(3.024, times4), 12.096);
  EXPECT_EQ(hwmon::VoltsFromKernel(3.024, hwmon::VoltageScale{0, 1e300}), na);
  EXPECT_EQ(hwmon::VoltsFromKernel(9223372036854775.807, hwmon::VoltageScale{}), na);
  EXPECT_EQ(hwmon::VoltsFromKernel(9223372036854775.807, hwmon::VoltageScale{61000, 1.0}), na);
  EXPECT_EQ(hwmon::VoltsFromKernel(std::numeric_limits<double>::quiet_NaN(), times4), na);
}

// The scale makes the kernel's pin millivolts exactly the port path's volts, for every count.
TEST(HwmonConversion, Lm78FamilyScaleGivesThePortVoltsForEveryRegisterValue) {
  // Pairs each hwmon input number with the port path's register input: in0 vCore, in2 +3.3, in3
  // +5, in4 +12, in5 -12, in6 -5. in1 has no rail and is left out here, as it feeds nothing in the
  // lm78 listing.
  const struct {
    int input;
    sensors::LM78VoltageInput port;
  } inputs[] = {{0, sensors::kVCoreInput}, {2, sensors::kV3_3Input}, {3, sensors::kV5Input},
                {4, sensors::kV12Input},   {5, sensors::kV12MInput}, {6, sensors::kV5MInput}};
  // The same scale has to hold for the three names treated as the LM78 family.
  for (const char* chipName : {"lm78", "lm79", "w83781d"}) {
    hwmon::HwmonChip chip;
    chip.name = chipName;
    for (const auto& in : inputs) {
      hwmon::HwmonSensor sensor{hwmon::SensorKind::Voltage, in.input, "in" + std::to_string(in.input), "", "", 0, false};
      const hwmon::VoltageScale scale = hwmon::AutomaticScale(chip, sensor);
      // All 256 counts are compared exactly. libsensors reports the pin as 16 mV per count, so
      // count 197 arrives as 3.152 and must equal the port path's 12.017 V for in4.
      for (int raw = 0; raw <= 255; ++raw) {
        // libsensors gives the pin's millivolts divided by 1000.
        ASSERT_EQ(hwmon::VoltsFromKernel(static_cast<double>(16 * raw) / 1000.0, scale),
                  sensors::VoltsFromRaw(static_cast<std::uint8_t>(raw), in.port.microvoltsPerCount))
            << chipName << " in" << in.input << " register " << raw;
      }
      // A compute line in the configuration has the last word.
      sensor.computed = true;
      // 12.0 in must be 12.0 out, with no second LM78 factor applied on top.
      EXPECT_EQ(hwmon::VoltsFromKernel(12.0, hwmon::AutomaticScale(chip, sensor)), 12.0);
    }
  }
}

// For chips outside the LM78 family, the automatic scale leaves the kernel's volts as they are.
// One chip object is reused, and only its name changes per loop.
TEST(HwmonConversion, OtherChipsShowTheValueAsGiven) {
  hwmon::HwmonChip chip;
  for (const char* chipName : {"it87", "nct6775", "w83782d"}) {
    chip.name = chipName;
    const hwmon::HwmonSensor in4{hwmon::SensorKind::Voltage, 4, "in4", "", "", 0, false};
    // 3.024 in must come back as exactly 3.024.
    EXPECT_EQ(hwmon::VoltsFromKernel(3.024, hwmon::AutomaticScale(chip, in4)), 3.024) << chipName;
  }
}

// The one table of rail labels: what each label feeds.
TEST(RailLabels, LabelsNameTheirRailWholeAndInAnyLetterCase) {
  // RailOfLabel has three outcomes. An empty outer optional means the text is no rail label. An
  // outer value holding nothing is a known rail that no reading shows (3VSB, AVCC, Vbat). A full
  // value names the reading. Case and surrounding spaces don't matter (" 5V ", "vcore"), but the
  // label must match whole: "+12V2" and "VCore 1" are not rails.
  const struct {
    const char* label;
    std::optional<std::optional<ReadingId>> rail;
  } cases[] = {
      {"Vcore", ReadingId::VCore}, {"CPU VCORE", ReadingId::VCore}, {"vcore", ReadingId::VCore},
      {"+3.3V", ReadingId::V3_3},  {"3VCC", ReadingId::V3_3},       {"3.3V", ReadingId::V3_3},
      {"+5V", ReadingId::V5},      {"5VCC", ReadingId::V5},         {" 5V ", ReadingId::V5},
      {"+12V", ReadingId::V12},    {"12v", ReadingId::V12},         {"-12V", ReadingId::V12M},
      {"-5V", ReadingId::V5M},
      // Rails that exist but are not shown.
      {"3VSB", std::optional<ReadingId>()}, {"AVCC", std::optional<ReadingId>()}, {"Vbat", std::optional<ReadingId>()},
      // Not rail labels.
      {"", na}, {"in4", na}, {"+12V2", na}, {"VCore 1", na}, {"5VSB", na},
  };
  // The label is printed in quotes, so empty or space-padded labels stay visible in a failure.
  for (const auto& c : cases) EXPECT_EQ(hwmon::RailOfLabel(c.label), c.rail) << '"' << c.label << '"';
}

// --- Settings values ---------------------------------------------------------------------------------

struct ChoiceCase {
  const char* text;
  hwmon::SensorKind kind;
  Mode mode;
  const char* chip;
  std::optional<int> hwmonIndex;
  const char* input;
  std::optional<double> factor;
};
// gtest prints a failing case through this, showing the settings text itself.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Parameterised over ChoiceCase, so each settings text is its own test instance.
class SensorChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// For Invalid only a non-empty error is required; chip, index, input and factor are then left
// unchecked.
TEST_P(SensorChoiceTest, ParsesTheValue) {
  const ChoiceCase& c = GetParam();
  const hwmon::SensorChoice choice = hwmon::ParseSensorChoice(c.text, c.kind);
  EXPECT_EQ(choice.mode, c.mode);
  if (c.mode == Mode::Invalid) {
    EXPECT_FALSE(choice.error.empty());
    return;
  }
  EXPECT_EQ(choice.chip, c.chip);
  EXPECT_EQ(choice.hwmonIndex, c.hwmonIndex);
  EXPECT_EQ(choice.input, c.input);
  EXPECT_EQ(choice.factor, c.factor);
}

using K = hwmon::SensorKind;
// Chip names come out lowercased ("IT87" to "it87") and a trailing "_input" is dropped
// ("Fan2_input" to "fan2"). "@N" adds a hwmon index to the chip, and "hwmonN/" gives an index with
// no chip. Spaces around "/" and "*" are allowed, and a factor may be negative. Invalid cases: a
// factor on a temperature, a file of another kind, a missing chip, a bad index, two slashes, or an
// input with no number.
INSTANTIATE_TEST_SUITE_P(
    Values, SensorChoiceTest,
    ::testing::Values(ChoiceCase{"", K::Temp, Mode::Automatic, "", na, "", na},
                      ChoiceCase{" Auto ", K::Fan, Mode::Automatic, "", na, "", na},
                      ChoiceCase{"NONE", K::Voltage, Mode::None, "", na, "", na},
                      ChoiceCase{"coretemp/temp1", K::Temp, Mode::Named, "coretemp", na, "temp1", na},
                      ChoiceCase{"IT87/Fan2_input", K::Fan, Mode::Named, "it87", na, "fan2", na},
                      ChoiceCase{"it87@2/fan3", K::Fan, Mode::Named, "it87", 2, "fan3", na},
                      ChoiceCase{"NCT6775-isa-0290/in4*12", K::Voltage, Mode::Named, "nct6775-isa-0290", na, "in4", 12.0},
                      ChoiceCase{"hwmon4/in0", K::Voltage, Mode::Named, "", 4, "in0", na},
                      ChoiceCase{"it87 / in4 * 6.5", K::Voltage, Mode::Named, "it87", na, "in4", 6.5},
                      ChoiceCase{"lm78/in5*-3.525", K::Voltage, Mode::Named, "lm78", na, "in5", -3.525},
                      ChoiceCase{"it87/fan2", K::Temp, Mode::Invalid, "", na, "", na},     // kind differs
                      ChoiceCase{"it87/temp1*2", K::Temp, Mode::Invalid, "", na, "", na},  // factor on a temperature
                      ChoiceCase{"it87/in4*abc", K::Voltage, Mode::Invalid, "", na, "", na},
                      ChoiceCase{"temp1", K::Temp, Mode::Invalid, "", na, "", na},  // no chip
                      ChoiceCase{"it87@x/temp1", K::Temp, Mode::Invalid, "", na, "", na},
                      ChoiceCase{"a/b/temp1", K::Temp, Mode::Invalid, "", na, "", na},
                      ChoiceCase{"it87/temp", K::Temp, Mode::Invalid, "", na, "", na}));

// --- Machines: automatic rules and settings keys ----------------------------------------------------

struct MachineCase {
  // Used as the test's name suffix, so it has to be a valid gtest name.
  const char* name;
  // Fills the mounted tree before the source is built.
  std::function<void(FakeHwmonTree&)> build;
  // Passed to OptionsFor, so it must carry its own "\r\n" line ends.
  const char* ini;  // Sensor.* lines
  Readings expected;
  // What Describe must return: the board chip's driver name, another chip's name when it is the
  // only one left, or "no sensors".
  const char* description;
};
// gtest prints the case by its name rather than the bytes of its std::function.
void PrintTo(const MachineCase& c, std::ostream* os) { *os << c.name; }

using HwmonMachineTest = KernelTreeTestP<MachineCase>;

// The tree is built before HwmonSource is constructed, so its first scan already sees every chip.
// One pass is compared reading by reading, and then the description.
TEST_P(HwmonMachineTest, ReadsTheChosenSensors) {
  GetParam().build(tree);
  HwmonSource source(OptionsFor(GetParam().ini));
  ExpectReadings(source.Read(), GetParam().expected);
  EXPECT_EQ(source.Describe(), GetParam().description);
}

// Adapts AddLm78Board to the std::function<void(FakeHwmonTree&)> shape the case tables take, using
// the fixed test board.
void BuildLm78Board(FakeHwmonTree& tree) { AddLm78Board(tree, Lm78TestBoard()); }

// An nct6775 as its driver shows it: labels on the temperatures only. Debian's default
// configuration labels in0 "Vcore" and in3 "+3.3V"; +5 V and +12 V sit on in4..in6 behind
// dividers that differ from board to board, so only a board file can say which.
void BuildNct6775(FakeHwmonTree& tree) {
  // Indexes 0 and 2 are used with no hwmon1, so nothing may assume the numbers are dense. The in
  // labels the listing shows (Vcore, AVCC, +3.3V, 3VSB, Vbat) are not passed here: they come from
  // the tree's system configuration.
  tree.AddChip(0, "coretemp", "platform/coretemp.0");
  tree.Input(0, "temp1", 52000, "Package id 0");
  tree.AddChip(2, "nct6775", "platform/nct6775.656");
  tree.Input(2, "temp1", 36000, "SYSTIN");
  tree.Input(2, "temp2", 47500, "CPUTIN");
  tree.Input(2, "temp3", 25000, "AUXTIN0");
  tree.Input(2, "fan1", 1100);
  tree.Input(2, "fan2", 1500);
  // Millivolts for in0..in8 in order. in0 (1016) and in3 (3344) are the ones the default labels
  // route to vCore and +3.3 V.
  const long long pinMillivolts[] = {1016, 1000, 3376, 3344, 1000, 1704, 904, 3344, 3200};
  for (int in = 0; in <= 8; ++in) tree.Input(2, "in" + std::to_string(in), pinMillivolts[in]);
}

// The same board with a board file in sensors.d: in4 is +12 V through a 1:12 divider, in5 is
// +5 V through 1:3 (kept out by ignore below), in0 is not wanted.
constexpr const char* kNct6775BoardFile = R"(# the board's wiring
chip "nct6775-*"
    label in4 "+12V"
    compute in4 @*12, @/12
    label in5 "+5V"
    compute in5 @*3, @/3
    ignore in5
    ignore in0
)";
// With this file the system's labels still reach in3 (V3_3 3.344). in0 is ignored, so vCore is
// n/a. in4's 1000 mV × 12 gives the 12.0 V reading, and in5 is ignored despite its +5V label.
void BuildNct6775WithBoardFile(FakeHwmonTree& tree) {
  BuildNct6775(tree);
  tree.AddBoardFile("board.conf", kNct6775BoardFile);
}

// A chip whose driver labels its inputs itself (as nct6683 and newer it87 drivers do).
void BuildKernelLabelledChip(FakeHwmonTree& tree) {
  // nct6683 is outside the LM78 family, so its values pass unscaled. The labels alone route 1032
  // mV to vCore, 3312 to +3.3, 5040 to +5 and 12096 to +12. 3VSB, Vbat and AVCC are rails that
  // feed nothing, so -12 and -5 stay n/a.
  tree.AddChip(0, "nct6683", "platform/nct6683.2592");
  const struct {
    const char* input;
    long long millivolts;
    const char* label;
  } inputs[] = {{"in0", 1032, "CPU VCORE"}, {"in1", 5040, "5VCC"},   {"in2", 12096, "12V"},
                {"in3", 3312, "3VCC"},      {"in4", 3296, "3VSB"},   {"in5", 3104, "Vbat"},
                {"in6", 1800, "AVCC"}};
  for (const auto& in : inputs) tree.Input(0, in.input, in.millivolts, in.label);
}

// A w83781d whose driver registered its files on the device, as older kernels did.
void BuildOldStyleW83781d(FakeHwmonTree& tree) {
  // The last argument puts the attribute files on the device directory instead of the hwmon one.
  // The expected readings take temp1 (33) for the mainboard, temp2 (41) for the CPU and fan3 for
  // the power fan.
  tree.AddChip(3, "w83781d", "platform/i2c-9191/9191-0290", /*attributesOnDevice=*/true);
  tree.Input(3, "temp1", 33000);
  tree.Input(3, "temp2", 41000);
  // 16 × 197 = 3152 mV is the pin value the LM78 scale turns into the +12 V reading of 12.017 V.
  tree.Input(3, "in4", 16 * 197);  // 12.017 V through the LM78 wiring
  tree.Input(3, "fan3", 4500);
}

// Two it87 chips (one board, one on an add-in card): the driver's name is not enough.
void BuildTwoIt87(FakeHwmonTree& tree) {
  // The second it87 at hwmon7 lists as it87-isa-0a10. Its fan1 (900) and in2 (3300) are what a
  // settings key naming "it87" alone cannot reach.
  AddIt87WithCoretemp(tree);
  tree.AddChip(7, "it87", "platform/it87.2576");
  tree.Input(7, "fan1", 900);
  tree.Input(7, "in2", 3300);
}

// The largest value a kernel file can hold, on the processor's package sensor.
void BuildLargestValue(FakeHwmonTree& tree) {
  // Raw writes skip Input's scaling. 9223372036854775807 millidegrees must come out as the CPU
  // temperature pinned at kIntMax, and the description then names coretemp.
  tree.AddChip(0, "coretemp", "platform/coretemp.0");
  tree.Write(0, "temp1_input", "9223372036854775807");
  tree.Write(0, "temp1_label", "Package id 0");
}

const int kIntMax = std::numeric_limits<int>::max();

// Each case: name, tree, settings lines, the expected pass, the description.
// SettingsOverrideTheRules traces: Fan1=none gives n/a and Fan2 stays automatic (3375).
// Fan3=it87/fan1 reuses 2250. The stable name gives MB -128. Core 1's 50.5 rounds to 51.
// hwmon2/in1 gives 1.5 and in4×4 gives 12.096. In NamedSensorTakesPrecedence the CPU's named temp1
// is withheld from the automatic mainboard rule. In SameDriverTwice the bare "it87/in2" is
// ambiguous (n/a), while "IT87-ISA-0290" matches in any case.
const MachineCase kMachines[] = {
    // Voltages of an it87 without labels are not guessed by input number any more.
    {"It87WithCoretemp", AddIt87WithCoretemp, "", Expect({2250L, 3375L, na}, 40, 52, {na, na, na, na, na, na}),
     "it87"},
    {"K10tempOnly", AddK10tempOnly, "", Expect({na, na, na}, na, 51, {na, na, na, na, na, na}), "k10temp"},
    {"Lm78WithLm75", BuildLm78Board, "",
     Expect({5000L, na, 7031L}, 40, 45, {2.8, 3.296, 5.0085, 12.017, -12.0132, -5.0094}), "lm78"},
    {"Nct6775WithTheDefaultConfiguration", BuildNct6775, "",
     Expect({1100L, 1500L, na}, 36, 52, {1.016, 3.344, na, na, na, na}), "nct6775"},
    {"Nct6775WithABoardFile", BuildNct6775WithBoardFile, "",
     Expect({1100L, 1500L, na}, 36, 52, {na, 3.344, na, 12.0, na, na}), "nct6775"},
    {"LabelsFromTheDriver", BuildKernelLabelledChip, "",
     Expect({na, na, na}, na, na, {1.032, 3.312, 5.04, 12.096, na, na}), "nct6683"},
    {"OldStyleW83781d", BuildOldStyleW83781d, "", Expect({na, na, 4500L}, 33, 41, {na, na, na, 12.017, na, na}),
     "w83781d"},
    {"NoSensors", [](FakeHwmonTree&) {}, "", Expect({na, na, na}, na, na, {na, na, na, na, na, na}), "no sensors"},
    {"LargestKernelValue", BuildLargestValue, "", Expect({na, na, na}, na, kIntMax, {na, na, na, na, na, na}),
     "coretemp"},
    {"SettingsOverrideTheRules", AddIt87WithCoretemp,
     "Sensor.CPUTemp=coretemp/temp3\r\n"           // Core 1, 50.5 -> 51
     "Sensor.MBTemp=it87-isa-0290/temp3\r\n"       // by stable name: -128
     "Sensor.Fan1=none\r\n"
     "Sensor.Fan3=it87/fan1\r\n"                   // a sensor may feed two readings when asked
     "Sensor.VCore=hwmon2/in1\r\n"                 // the old form, still understood
     "Sensor.V3_3=it87/in2\r\n"
     "Sensor.V12=it87/in4*4\r\n"                   // 3.024 x 4
     "Sensor.V5=it87/fan3\r\n"                     // wrong kind: n/a
     "Sensor.V12M=acpitz/in5\r\n"                  // no such input: n/a
     "Sensor.V5M=it87/in6*1e300\r\n",              // too large to show: n/a
     Expect({na, 3375L, 2250L}, -128, 51, {1.5, 3.312, na, 12.096, na, na}), "it87"},
    {"NamedSensorTakesPrecedenceOverTheRules", AddIt87WithCoretemp,
     "Sensor.CPUTemp=it87/temp1\r\n",  // the board's temp1 now feeds the CPU; the mainboard finds no other
     Expect({2250L, 3375L, na}, na, 40, {na, na, na, na, na, na}), "it87"},
    {"SameDriverTwiceNeedsTheStableName", BuildTwoIt87,
     "Sensor.Fan1=it87-isa-0a10/fan1\r\nSensor.V3_3=it87/in2\r\nSensor.VCore=IT87-ISA-0290/in0\r\n",
     Expect({900L, 3375L, na}, 40, 52, {1.232, na, na, na, na, na}), "it87"},
};

// Each instance is named after the case, so a failure reads as
// Machines/HwmonMachineTest.ReadsTheChosenSensors/<name>.
INSTANTIATE_TEST_SUITE_P(Machines, HwmonMachineTest, ::testing::ValuesIn(kMachines),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Faults mid-run ------------------------------------------------------------------------------

struct FaultCase {
  // Used as the instance name.
  const char* name;
  // Breaks the running tree after the first pass.
  std::function<void(FakeHwmonTree&)> fault;
  // Turns the first pass into what the pass after the fault must show.
  std::function<void(Readings&)> emptied;  // the readings the fault empties
  // Null when the fault is not undone (FileIsEmpty); then only the two passes after the fault are
  // checked.
  std::function<void(FakeHwmonTree&)> repair;  // puts the sensor back (maybe elsewhere), or nothing
  // Left null when the pass after the rescan must equal the one right after the fault.
  std::function<void(Readings&)> rescanned = nullptr;  // what the rules choose instead after the rescan
};
// gtest prints the case by its name.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

using HwmonFaultTest = KernelTreeTestP<FaultCase>;

// Each pass after the fault shows n/a for the faulty reading and the same values for the rest;
// once the sensor is back, the reading returns.
TEST_P(HwmonFaultTest, FaultyReadingIsEmptyOthersGoOn) {
  // The first pass is the reference. The copy with the fault's readings emptied is what both later
  // passes must show, unless rescanned changes the second. Because the interval is zero, after the
  // repair one pass notices and rescans, and the pass after it must equal the first pass exactly.
  AddIt87WithCoretemp(tree);
  HwmonSource source(OptionsFor());
  const Readings before = source.Read();
  Readings expected = before;
  GetParam().emptied(expected);

  GetParam().fault(tree);
  // The pass right after the fault.
  ExpectReadings(source.Read(), expected);
  // Only the ChipRemoved case sets rescanned; the others keep the same expectation.
  if (GetParam().rescanned) GetParam().rescanned(expected);
  ExpectReadings(source.Read(), expected);  // the pass after the rescan

  if (GetParam().repair) {
    GetParam().repair(tree);
    // Its result is not checked: this is the pass that rescans.
    source.Read();  // finds the file missing or gone and looks again
    ExpectReadings(source.Read(), before);
  }
}

// Fan2 of the it87 is the CPU fan, fan1 the chassis fan and temp1 the mainboard temperature, as
// the readings each case empties show. In ChipRemovedAndBackAsAnotherNumber the CPU reading is not
// emptied: it becomes 45, the it87's temp2. After coretemp returns at hwmon9, the pass must show
// 52 again, the same as the first.
const FaultCase kFaults[] = {
    {"FileDeleted", [](FakeHwmonTree& t) { t.Remove(2, "fan2_input"); }, [](Readings& r) { r[ReadingId::FanCpu] = {}; },
     [](FakeHwmonTree& t) { t.Input(2, "fan2", 3375); }},
    {"FileBecomesDirectory", [](FakeHwmonTree& t) { t.ReplaceWithDirectory(2, "temp1_input"); },
     [](Readings& r) { r[ReadingId::MbTemp] = {}; },
     [](FakeHwmonTree& t) {
       // The directory put in place by the fault has to be removed before Input can create the
       // file at the same path.
       std::filesystem::remove(t.Path(2, "temp1_input"));
       t.Input(2, "temp1", 40000);
     }},
    {"FileHoldsNoNumber", [](FakeHwmonTree& t) { t.Write(2, "fan1_input", "N/A"); },
     [](Readings& r) { r[ReadingId::FanChassis] = {}; }, [](FakeHwmonTree& t) { t.Input(2, "fan1", 2250); }},
    {"FileIsEmpty", [](FakeHwmonTree& t) { std::ofstream(t.Path(2, "temp1_input"), std::ios::trunc); },
     [](Readings& r) { r[ReadingId::MbTemp] = {}; }, nullptr},
    // The driver is unloaded and loaded again under another number. The listing changes, so
    // the next pass scans again: in between, the rules fall back to the board chip's
    // processor input (it87 temp2).
    {"ChipRemovedAndBackAsAnotherNumber", [](FakeHwmonTree& t) { t.RemoveChip(1); },
     [](Readings& r) { r.Set(ReadingId::CpuTemp, 45); },
     [](FakeHwmonTree& t) {
       // Same driver and label at an unused number, so the repair only matches if the rescan finds
       // chips by what they are, not by their old index.
       t.AddChip(9, "coretemp", "platform/coretemp.1");
       t.Input(9, "temp1", 52000, "Package id 0");
     }},
};

// Each instance is named after the fault.
INSTANTIATE_TEST_SUITE_P(Faults, HwmonFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

using HwmonSourceTest = KernelTreeTest;

// All three chips are removed after the source has scanned them. Both passes must show every
// reading n/a while chipPresent stays true, and the description drops to "no sensors".
TEST_F(HwmonSourceTest, WholeTreeGoneGivesEmptyReadingsNotAnAbsentChip) {
  AddIt87WithCoretemp(tree);
  HwmonSource source(OptionsFor());
  // Indexes 0, 1 and 2 are the three chips AddIt87WithCoretemp adds, as the fault and listing
  // cases show.
  for (int n : {0, 1, 2}) tree.RemoveChip(n);
  const Readings r = source.Read();
  ExpectReadings(r, Expect({na, na, na}, na, na, {na, na, na, na, na, na}));
  ExpectReadings(source.Read(), r);
  EXPECT_EQ(source.Describe(), "no sensors");
}

// A driver loaded after the start (modprobe) is found while readings are missing, once the
// interval has passed; the description, and so the status line, follows.
TEST_F(HwmonSourceTest, DriverLoadedAfterTheStartIsFoundOnceTheRescanIntervalHasPassed) {
  // Both sources are built on an empty tree. "late" may rescan only once an hour has passed, and
  // "prompt" at every pass that misses something. With no chips the details must point at
  // modprobe.
  HwmonSource::Options options = OptionsFor();
  options.rescanInterval = std::chrono::hours(1);
  HwmonSource late(options);
  HwmonSource prompt(OptionsFor());
  EXPECT_EQ(prompt.Describe(), "no sensors");
  EXPECT_NE(prompt.Details().find("modprobe"), std::string::npos) << prompt.Details();
  ExpectReadings(prompt.Read(), Expect({na, na, na}, na, na, {na, na, na, na, na, na}));

  BuildNct6775(tree);
  // Within its hour "late" does not look again, so the chassis fan stays n/a although the chip is
  // now there.
  EXPECT_EQ(WholeValue(late.Read(), ReadingId::FanChassis), na);  // not looked for again within the hour
  ExpectReadings(prompt.Read(), Expect({1100L, 1500L, na}, 36, 52, {1.016, 3.344, na, na, na, na}));
  EXPECT_EQ(prompt.Describe(), "nct6775");
  // The details list stable names, the board chip before the CPU chip.
  EXPECT_EQ(prompt.Details(), "The kernel's sensors (libsensors): nct6775-isa-0290 + coretemp-isa-0000");
}

// The configuration named by the SensorsConfig setting or --sensors-config replaces the
// system's; one that cannot be used is left out, and the kernel's labels still apply.
TEST_F(HwmonSourceTest, ANamedConfigurationReplacesTheSystemsAndABadOneIsLeftOut) {
  // The case table shows "replaces": with the board file alone, +3.3 V is n/a because the system's
  // in3 label is gone. A missing file, a directory or a parse error leaves every voltage n/a and
  // names the problem in the details. The nct6775 has no kernel labels on its voltages, so none of
  // them can be found.
  BuildNct6775(tree);
  const std::string board = tree.Base() + "/board.conf";
  // The same text as the sensors.d board file, here written as a separate configuration file.
  std::ofstream(board) << kNct6775BoardFile;
  const std::string broken = tree.Base() + "/broken.conf";
  std::ofstream(broken) << "chip \"nct6775-*\"\n    compute in4 @*(, @\n";
  // libsensors keeps the last chip of one configuration across its cleanup; a statement before
  // any chip statement in the next one must not reach it (it crashed the second init).
  const std::string labelFirst = tree.Base() + "/label-first.conf";
  // A label statement with no chip statement before it.
  std::ofstream(labelFirst) << "label in4 \"+12V\"\n";
  const struct {
    const char* name;
    std::string file;
    Readings expected;
    // The details must contain this text when it is non-empty, and must not mention the
    // configuration at all when it is empty.
    const char* problem;  // start of the details' configuration line, or empty
  } cases[] = {
      {"board file alone", board, Expect({1100L, 1500L, na}, 36, 52, {na, na, na, 12.0, na, na}), ""},
      {"missing file", tree.Base() + "/none.conf", Expect({1100L, 1500L, na}, 36, 52, {na, na, na, na, na, na}),
       "Sensors configuration: "},
      {"a directory", tree.Base(), Expect({1100L, 1500L, na}, 36, 52, {na, na, na, na, na, na}),
       "Sensors configuration: "},
      {"parse error", broken, Expect({1100L, 1500L, na}, 36, 52, {na, na, na, na, na, na}), "Sensors configuration: "},
      {"label before any chip", labelFirst, Expect({1100L, 1500L, na}, 36, 52, {na, na, na, na, na, na}), ""},
  };
  // A fresh source per case, so no configuration read by one case is left over for the next.
  for (const auto& c : cases) {
    HwmonSource::Options options = OptionsFor();
    options.configFile = c.file;
    HwmonSource source(options);
    SCOPED_TRACE(c.name);
    ExpectReadings(source.Read(), c.expected);
    const std::string details = source.Details();
    // A non-empty start text means a problem must be reported.
    if (*c.problem)
      EXPECT_NE(details.find(c.problem), std::string::npos) << details;
    else
      EXPECT_EQ(details.find("Sensors configuration"), std::string::npos) << details;
  }
}

// --- --list-sensors ---------------------------------------------------------------------------------

struct ListingCase {
  // Used as the instance name.
  const char* name;
  std::function<void(FakeHwmonTree&)> build;
  // Sensor.* lines; empty leaves every reading to the rules.
  const char* ini;
  // The whole expected output, compared byte for byte.
  const char* expected;
};
// gtest prints the case by its name.
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

using ListSensorsTest = KernelTreeTestP<ListingCase>;

// An empty first argument keeps the system's configuration, as the plain --list-sensors run below
// also shows. The whole text is compared, so column widths, blank lines and the order of chips and
// keys all count.
TEST_P(ListSensorsTest, PrintsEverySensorItsValueAndWhatItFeeds) {
  GetParam().build(tree);
  const std::string text = ListSensorsText("", MappingFromIni(GetParam().ini));
  EXPECT_EQ(text, GetParam().expected);
}

// A driver's name and label with terminal escape sequences in them.
void BuildEscapes(FakeHwmonTree& tree) {
  // The driver name and the label carry escape and bell bytes. The listing must show them as
  // literal "\x1b" and "\x07" text, never as raw bytes.
  tree.AddChip(0, "evil\x1b]0;owned\x07", "platform/evil.0");
  tree.Input(0, "temp1", 30000, "\x1b[2J\x1b[31mCPU");
}

// Each chip prints its kind line, its stable name with hwmon number and device, then one row per
// input with label, value and the key it feeds. A feed with an automatic scale adds "= <volts>"
// after the pin value. The Readings table gives the sensor chosen per key, or why none: "no sensor
// found" when nothing fits, "no input labelled …" once some chip exists, or "<setting>: reason
// (n/a)". Named choices add "(as set)". With two it87 chips the table uses stable names. k10temp
// feeds the CPU from Tdie when present, otherwise from Tctl.
const ListingCase kListings[] = {
    {"Lm78WithLm75", BuildLm78Board, "", R"(Mainboard (lm78)
lm78-isa-0290 (hwmon0, lm78.656)
  temp1  M/B Temp   40.0 °C  Sensor.MBTemp (mainboard temperature)
  fan1   -         5000 rpm  Sensor.Fan1 (chassis fan)
  fan2   -            0 rpm  Sensor.Fan2 (CPU fan)
  fan3   -         7031 rpm  Sensor.Fan3 (power fan)
  in0    -          2.800 V  Sensor.VCore (vCore)
  in1    -          2.400 V  -
  in2    -          3.296 V  Sensor.V3_3 (+3.3 V)
  in3    -          3.024 V  Sensor.V5 (+5 V) = 5.008 V
  in4    -          3.152 V  Sensor.V12 (+12 V) = 12.017 V
  in5    -          3.408 V  Sensor.V12M (-12 V) = -12.013 V
  in6    -          3.312 V  Sensor.V5M (-5 V) = -5.009 V

lm75
lm75-i2c-0-49 (hwmon1, 0-0049)
  temp1  -  45.0 °C  Sensor.CPUTemp (CPU temperature)

Readings (settings key, sensor shown):
  Sensor.CPUTemp  lm75/temp1
  Sensor.MBTemp   lm78/temp1
  Sensor.Fan1     lm78/fan1
  Sensor.Fan2     lm78/fan2
  Sensor.Fan3     lm78/fan3
  Sensor.VCore    lm78/in0
  Sensor.V3_3     lm78/in2
  Sensor.V5       lm78/in3
  Sensor.V12      lm78/in4
  Sensor.V12M     lm78/in5
  Sensor.V5M      lm78/in6
)"},
    {"It87WithCoretemp", AddIt87WithCoretemp, "", R"(acpitz
acpitz-acpi-0 (hwmon0, LNXTHERM:00)
  temp1  -  27.8 °C  -

CPU
coretemp-isa-0000 (hwmon1, coretemp.0)
  temp1  Package id 0  52.0 °C  Sensor.CPUTemp (CPU temperature)
  temp2  Core 0        49.0 °C  -
  temp3  Core 1        50.5 °C  -

Mainboard (it87)
it87-isa-0290 (hwmon2, it87.656)
  temp1  -    40.0 °C  Sensor.MBTemp (mainboard temperature)
  temp2  -    45.0 °C  -
  temp3  -  -128.0 °C  -
  fan1   -   2250 rpm  Sensor.Fan1 (chassis fan)
  fan2   -   3375 rpm  Sensor.Fan2 (CPU fan)
  fan3   -      0 rpm  Sensor.Fan3 (power fan)
  in0    -    1.232 V  -
  in1    -    1.500 V  -
  in2    -    3.312 V  -
  in3    -    2.976 V  -
  in4    -    3.024 V  -
  in5    -    1.584 V  -
  in6    -    2.352 V  -

Readings (settings key, sensor shown):
  Sensor.CPUTemp  coretemp/temp1
  Sensor.MBTemp   it87/temp1
  Sensor.Fan1     it87/fan1
  Sensor.Fan2     it87/fan2
  Sensor.Fan3     it87/fan3
  Sensor.VCore    no input labelled Vcore; set Sensor.VCore=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V3_3     no input labelled +3.3V; set Sensor.V3_3=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5       no input labelled +5V; set Sensor.V5=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12      no input labelled +12V; set Sensor.V12=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12M     no input labelled -12V; set Sensor.V12M=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5M      no input labelled -5V; set Sensor.V5M=chip/inN*FACTOR or a label in sensors.d (n/a)
)"},
    {"K10tempOnly", AddK10tempOnly, "", R"(CPU
k10temp-pci-00c3 (hwmon0, 0000:00:18.3)
  temp1  Tctl   71.2 °C  -
  temp2  Tdie   51.2 °C  Sensor.CPUTemp (CPU temperature)
  temp3  Tccd1  60.0 °C  -

Drive
nvme-pci-0100 (hwmon1, 0000:01:00.0)
  temp1  Composite  38.9 °C  -

Readings (settings key, sensor shown):
  Sensor.CPUTemp  k10temp/temp2
  Sensor.MBTemp   no sensor found (n/a)
  Sensor.Fan1     no sensor found (n/a)
  Sensor.Fan2     no sensor found (n/a)
  Sensor.Fan3     no sensor found (n/a)
  Sensor.VCore    no input labelled Vcore; set Sensor.VCore=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V3_3     no input labelled +3.3V; set Sensor.V3_3=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5       no input labelled +5V; set Sensor.V5=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12      no input labelled +12V; set Sensor.V12=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12M     no input labelled -12V; set Sensor.V12M=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5M      no input labelled -5V; set Sensor.V5M=chip/inN*FACTOR or a label in sensors.d (n/a)
)"},
    {"Nct6775WithTheDefaultConfiguration", BuildNct6775, "", R"(CPU
coretemp-isa-0000 (hwmon0, coretemp.0)
  temp1  Package id 0  52.0 °C  Sensor.CPUTemp (CPU temperature)

Mainboard (nct6775)
nct6775-isa-0290 (hwmon2, nct6775.656)
  temp1  SYSTIN    36.0 °C  Sensor.MBTemp (mainboard temperature)
  temp2  CPUTIN    47.5 °C  -
  temp3  AUXTIN0   25.0 °C  -
  fan1   -        1100 rpm  Sensor.Fan1 (chassis fan)
  fan2   -        1500 rpm  Sensor.Fan2 (CPU fan)
  in0    Vcore     1.016 V  Sensor.VCore (vCore)
  in1    -         1.000 V  -
  in2    AVCC      3.376 V  -
  in3    +3.3V     3.344 V  Sensor.V3_3 (+3.3 V)
  in4    -         1.000 V  -
  in5    -         1.704 V  -
  in6    -         0.904 V  -
  in7    3VSB      3.344 V  -
  in8    Vbat      3.200 V  -

Readings (settings key, sensor shown):
  Sensor.CPUTemp  coretemp/temp1
  Sensor.MBTemp   nct6775/temp1
  Sensor.Fan1     nct6775/fan1
  Sensor.Fan2     nct6775/fan2
  Sensor.Fan3     no sensor found (n/a)
  Sensor.VCore    nct6775/in0
  Sensor.V3_3     nct6775/in3
  Sensor.V5       no input labelled +5V; set Sensor.V5=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12      no input labelled +12V; set Sensor.V12=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12M     no input labelled -12V; set Sensor.V12M=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5M      no input labelled -5V; set Sensor.V5M=chip/inN*FACTOR or a label in sensors.d (n/a)
)"},
    {"Nct6775WithABoardFile", BuildNct6775WithBoardFile, "", R"(CPU
coretemp-isa-0000 (hwmon0, coretemp.0)
  temp1  Package id 0  52.0 °C  Sensor.CPUTemp (CPU temperature)

Mainboard (nct6775)
nct6775-isa-0290 (hwmon2, nct6775.656)
  temp1  SYSTIN    36.0 °C  Sensor.MBTemp (mainboard temperature)
  temp2  CPUTIN    47.5 °C  -
  temp3  AUXTIN0   25.0 °C  -
  fan1   -        1100 rpm  Sensor.Fan1 (chassis fan)
  fan2   -        1500 rpm  Sensor.Fan2 (CPU fan)
  in1    -         1.000 V  -
  in2    AVCC      3.376 V  -
  in3    +3.3V     3.344 V  Sensor.V3_3 (+3.3 V)
  in4    +12V     12.000 V  Sensor.V12 (+12 V)
  in6    -         0.904 V  -
  in7    3VSB      3.344 V  -
  in8    Vbat      3.200 V  -

Readings (settings key, sensor shown):
  Sensor.CPUTemp  coretemp/temp1
  Sensor.MBTemp   nct6775/temp1
  Sensor.Fan1     nct6775/fan1
  Sensor.Fan2     nct6775/fan2
  Sensor.Fan3     no sensor found (n/a)
  Sensor.VCore    no input labelled Vcore; set Sensor.VCore=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V3_3     nct6775/in3
  Sensor.V5       no input labelled +5V; set Sensor.V5=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12      nct6775/in4
  Sensor.V12M     no input labelled -12V; set Sensor.V12M=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5M      no input labelled -5V; set Sensor.V5M=chip/inN*FACTOR or a label in sensors.d (n/a)
)"},
    {"SettingsWithProblems", BuildTwoIt87,
     "Sensor.CPUTemp=coretemp/temp3\r\nSensor.Fan1=none\r\nSensor.Fan2=it87/fan9\r\nSensor.V5=it87-isa-0290/temp1\r\n"
     "Sensor.V12=it87-isa-0290/in4*4\r\nSensor.V3_3=it87-isa-0a10/in2\r\nSensor.V5M=lm99/in6\r\n",
     R"(acpitz
acpitz-acpi-0 (hwmon0, LNXTHERM:00)
  temp1  -  27.8 °C  -

CPU
coretemp-isa-0000 (hwmon1, coretemp.0)
  temp1  Package id 0  52.0 °C  -
  temp2  Core 0        49.0 °C  -
  temp3  Core 1        50.5 °C  Sensor.CPUTemp (CPU temperature)

Mainboard (it87)
it87-isa-0290 (hwmon2, it87.656)
  temp1  -    40.0 °C  Sensor.MBTemp (mainboard temperature)
  temp2  -    45.0 °C  -
  temp3  -  -128.0 °C  -
  fan1   -   2250 rpm  -
  fan2   -   3375 rpm  -
  fan3   -      0 rpm  Sensor.Fan3 (power fan)
  in0    -    1.232 V  -
  in1    -    1.500 V  -
  in2    -    3.312 V  -
  in3    -    2.976 V  -
  in4    -    3.024 V  Sensor.V12 (+12 V) = 12.096 V
  in5    -    1.584 V  -
  in6    -    2.352 V  -

Mainboard (it87)
it87-isa-0a10 (hwmon7, it87.2576)
  fan1  -  900 rpm  -
  in2   -  3.300 V  Sensor.V3_3 (+3.3 V)

Readings (settings key, sensor shown):
  Sensor.CPUTemp  coretemp/temp3 (as set)
  Sensor.MBTemp   it87-isa-0290/temp1
  Sensor.Fan1     none (n/a)
  Sensor.Fan2     it87/fan9: more than one chip is it87 (it87-isa-0290, it87-isa-0a10); name one (n/a)
  Sensor.Fan3     it87-isa-0290/fan3
  Sensor.VCore    no input labelled Vcore; set Sensor.VCore=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V3_3     it87-isa-0a10/in2 (as set)
  Sensor.V5       it87-isa-0290/temp1: a voltage reading takes an inN input (n/a)
  Sensor.V12      it87-isa-0290/in4*4 (as set)
  Sensor.V12M     no input labelled -12V; set Sensor.V12M=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5M      lm99/in6: no such chip (n/a)
)"},
    {"NoSensors", [](FakeHwmonTree&) {}, "", R"(No hardware-monitor sensors found. Load the driver of the board's monitor chip (sensors-detect names it, e.g. modprobe nct6775).

Readings (settings key, sensor shown):
  Sensor.CPUTemp  no sensor found (n/a)
  Sensor.MBTemp   no sensor found (n/a)
  Sensor.Fan1     no sensor found (n/a)
  Sensor.Fan2     no sensor found (n/a)
  Sensor.Fan3     no sensor found (n/a)
  Sensor.VCore    no sensor found (n/a)
  Sensor.V3_3     no sensor found (n/a)
  Sensor.V5       no sensor found (n/a)
  Sensor.V12      no sensor found (n/a)
  Sensor.V12M     no sensor found (n/a)
  Sensor.V5M      no sensor found (n/a)
)"},
    {"EscapesInNamesAndLabels", BuildEscapes, "", R"(evil\x1b]0;owned\x07
evil\x1b]0;owned\x07-isa-0000 (hwmon0, evil.0)
  temp1  \x1b[2J\x1b[31mCPU  30.0 °C  -

Readings (settings key, sensor shown):
  Sensor.CPUTemp  no sensor found (n/a)
  Sensor.MBTemp   no sensor found (n/a)
  Sensor.Fan1     no sensor found (n/a)
  Sensor.Fan2     no sensor found (n/a)
  Sensor.Fan3     no sensor found (n/a)
  Sensor.VCore    no input labelled Vcore; set Sensor.VCore=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V3_3     no input labelled +3.3V; set Sensor.V3_3=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5       no input labelled +5V; set Sensor.V5=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12      no input labelled +12V; set Sensor.V12=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12M     no input labelled -12V; set Sensor.V12M=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5M      no input labelled -5V; set Sensor.V5M=chip/inN*FACTOR or a label in sensors.d (n/a)
)"},
    {"BigDesktop", AddBigDesktop, "", R"(Mainboard (nct6798)
nct6798-isa-0290 (hwmon0, nct6775.656)
  temp1   SYSTIN                  25.5 °C  Sensor.MBTemp (mainboard temperature)
  temp2   CPUTIN                  26.0 °C  -
  temp3   AUXTIN0                 26.5 °C  -
  temp4   AUXTIN1                 27.0 °C  -
  temp5   AUXTIN2                 27.5 °C  -
  temp6   AUXTIN3                 28.0 °C  -
  temp7   AUXTIN4                 28.5 °C  -
  temp8   SMBUSMASTER 0           29.0 °C  -
  temp9   PCH_CHIP_CPU_MAX_TEMP   29.5 °C  -
  temp10  PCH_CHIP_TEMP           30.0 °C  -
  temp11  PCH_CPU_TEMP            30.5 °C  -
  temp12  PCH_MCH_TEMP            31.0 °C  -
  temp13  TSI0_TEMP               31.5 °C  -
  temp14  Virtual_TEMP            32.0 °C  -
  temp15  PECI Agent 0            32.5 °C  -
  temp16  PECI Agent 1            33.0 °C  -
  temp17  DIMM0                   33.5 °C  -
  temp18  DIMM1                   34.0 °C  -
  temp19  DIMM2                   34.5 °C  -
  temp20  DIMM3                   35.0 °C  -
  temp21  BYTE_TEMP0              35.5 °C  -
  fan1    -                      1180 rpm  Sensor.Fan1 (chassis fan)
  fan2    -                      1530 rpm  Sensor.Fan2 (CPU fan)
  fan3    -                         0 rpm  Sensor.Fan3 (power fan)
  fan4    -                       862 rpm  -
  fan5    -                         0 rpm  -
  fan6    -                         0 rpm  -
  fan7    -                      2410 rpm  -
  in0     -                       1.032 V  -
  in1     -                       1.008 V  -
  in2     -                       3.392 V  -
  in3     -                       3.360 V  -
  in4     -                       1.016 V  -
  in5     -                       1.040 V  -
  in6     -                       1.224 V  -
  in7     -                       3.392 V  -
  in8     -                       3.216 V  -
  in9     -                       1.032 V  -
  in10    -                       1.048 V  -
  in11    -                       1.208 V  -
  in12    -                       1.056 V  -
  in13    -                       1.008 V  -
  in14    -                       0.920 V  -

CPU
k10temp-pci-00c3 (hwmon1, 0000:00:18.3)
  temp1  Tctl   48.6 °C  Sensor.CPUTemp (CPU temperature)
  temp3  Tccd1  41.2 °C  -
  temp4  Tccd2  43.5 °C  -

Graphics card: Navi 21 [Radeon RX 6800/6800 XT / 6900 XT] (Radeon RX 6900 XT)
amdgpu-pci-0b00 (hwmon2, 0000:0b:00.0)
  temp1   edge      46.0 °C  -
  temp2   junction  51.0 °C  -
  temp3   mem       54.0 °C  -
  fan1    -           0 rpm  -
  in0     vddgfx    0.806 V  -
  in1     vddnb     1.125 V  -
  power1  PPT       33.25 W  -

Drive: Samsung SSD 980 PRO 1TB
nvme-pci-0100 (hwmon3, 0000:01:00.0)
  temp1  Composite  38.9 °C  -
  temp2  Sensor 1   38.9 °C  -
  temp3  Sensor 2   41.9 °C  -

Drive: WD_BLACK SN850X 2000GB
nvme-pci-0200 (hwmon4, 0000:02:00.0)
  temp1  Composite  84.8 °C  -
  temp2  Sensor 1   79.8 °C  -
  temp3  Sensor 2   80.8 °C  -

Drive: ST4000DM004-2CV1
drivetemp-isa-0000 (hwmon5, 0:0:0:0)
  temp1  -  33.0 °C  -

Readings (settings key, sensor shown):
  Sensor.CPUTemp  k10temp/temp1
  Sensor.MBTemp   nct6798/temp1
  Sensor.Fan1     nct6798/fan1
  Sensor.Fan2     nct6798/fan2
  Sensor.Fan3     nct6798/fan3
  Sensor.VCore    no input labelled Vcore; set Sensor.VCore=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V3_3     no input labelled +3.3V; set Sensor.V3_3=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5       no input labelled +5V; set Sensor.V5=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12      no input labelled +12V; set Sensor.V12=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12M     no input labelled -12V; set Sensor.V12M=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5M      no input labelled -5V; set Sensor.V5M=chip/inN*FACTOR or a label in sensors.d (n/a)
)"},
    {"Laptop", AddLaptop, "", R"(acpitz
acpitz-acpi-0 (hwmon0, LNXTHERM:00)
  temp1  -  45.0 °C  -

Battery: 5B10W13975
BAT0-virtual-0 (hwmon1, BAT0)
  in0    -  12.814 V  -
  curr1  -   1.342 A  -

CPU
coretemp-isa-0000 (hwmon2, coretemp.0)
  temp1  Package id 0  56.0 °C  Sensor.CPUTemp (CPU temperature)
  temp2  Core 0        51.0 °C  -
  temp3  Core 1        52.0 °C  -
  temp4  Core 2        53.0 °C  -
  temp5  Core 3        54.0 °C  -

Drive: SAMSUNG MZVL2512HCJQ-00BL7
nvme-isa-0000 (hwmon3, nvme0)
  temp1  Composite  36.9 °C  -

Readings (settings key, sensor shown):
  Sensor.CPUTemp  coretemp/temp1
  Sensor.MBTemp   no sensor found (n/a)
  Sensor.Fan1     no sensor found (n/a)
  Sensor.Fan2     no sensor found (n/a)
  Sensor.Fan3     no sensor found (n/a)
  Sensor.VCore    no input labelled Vcore; set Sensor.VCore=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V3_3     no input labelled +3.3V; set Sensor.V3_3=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5       no input labelled +5V; set Sensor.V5=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12      no input labelled +12V; set Sensor.V12=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V12M     no input labelled -12V; set Sensor.V12M=chip/inN*FACTOR or a label in sensors.d (n/a)
  Sensor.V5M      no input labelled -5V; set Sensor.V5M=chip/inN*FACTOR or a label in sensors.d (n/a)
)"},
};

// Each instance is named after the listing case.
INSTANTIATE_TEST_SUITE_P(Trees, ListSensorsTest, ::testing::ValuesIn(kListings),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The same chip through the ports and through hwmon ------------------------------------------------

struct BoardCase {
  // Used as the instance name.
  const char* name;
  // The register and LM75 contents both paths read.
  sensors::BoardState state;
};
// gtest prints the case by its name.
void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }

// Pushes each value to an end of its range: counts of 0, 1 and 255, a negative temperature on each
// sensor, divisors of 8, one fan at the slowest measurable count, one at count 1 (168750 rpm at
// 1,350,000 / 8) and one with count 0. This checks that both paths agree at the ends too.
sensors::BoardState ExtremeBoard() {
  sensors::BoardState s = Lm78TestBoard();
  s.lm78Registers[0x20] = 255;
  s.lm78Registers[0x22] = 0;
  s.lm78Registers[0x23] = 255;
  s.lm78Registers[0x24] = 1;
  s.lm78Registers[0x25] = 255;
  s.lm78Registers[0x26] = 0;
  s.lm78Registers[0x27] = 0xF6;  // -10 C
  s.lm78Registers[0x47] = 0xF0;  // divisors 8 and 8
  s.lm78Registers[0x28] = 254;   // slowest measurable
  s.lm78Registers[0x29] = 1;     // fastest: 168750 rpm
  s.lm78Registers[0x2A] = 0;     // no count at all
  s.lm75Temperature = 0xFB;      // -5 C
  return s;
}

using PortsAndHwmonTest = KernelTreeTestP<BoardCase>;

// The readings, and so the window's texts, bars and alarms, are the same whichever way the
// LM78 is read.
TEST_P(PortsAndHwmonTest, SameChipStateGivesTheSameReadings) {
  // The port pass is taken inside the block, so the simulated driver session is closed before the
  // same state is built as a hwmon tree. Both passes are then compared reading by reading, values
  // included.
  const sensors::BoardState& state = GetParam().state;
  Readings viaPorts;
  {
    const sensors::PortDriverSession session(std::make_unique<sensors::SimulatedBoard>(state));
    // Without an opened session the port read would not be of this state.
    ASSERT_TRUE(session.opened());
    viaPorts = PortSource().Read();
  }
  AddLm78Board(tree, state);
  HwmonSource source(OptionsFor());
  ExpectReadings(source.Read(), viaPorts);
  EXPECT_EQ(source.Describe(), "lm78");
}

// The built-in simulated board is sampled at several run times, so the agreement holds for its
// changing values and not only for the fixed boards.
INSTANTIATE_TEST_SUITE_P(
    Boards, PortsAndHwmonTest,
    ::testing::Values(BoardCase{"TestBoard", Lm78TestBoard()}, BoardCase{"SimulatedAtStart", sensors::DefaultBoardState()},
                      BoardCase{"SimulatedAfter90s", sensors::BuiltInBoardState(std::chrono::seconds(90))},
                      BoardCase{"SimulatedAfter10min", sensors::BuiltInBoardState(std::chrono::minutes(10))},
                      BoardCase{"SimulatedAfter1h", sensors::BuiltInBoardState(std::chrono::hours(1))},
                      BoardCase{"Extremes", ExtremeBoard()}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Choosing the source -------------------------------------------------------------------------------

TEST(SourceChoice, SimulateWinsThenTheOptionThenTheSetting) {
  // The case table gives the order. Simulation forces the ports whatever else is set. A
  // command-line option beats the setting, and Auto as an option beats a "ports" setting. The
  // setting is trimmed and matched in any case, and a word that names no source ("kernel") falls
  // back to Auto.
  const struct {
    bool simulate;
    std::optional<SourceKind> option;
    const char* setting;
    SourceKind expected;
  } cases[] = {
      {false, na, "", SourceKind::Auto},
      {false, na, "hwmon", SourceKind::Hwmon},
      {false, na, " PORTS ", SourceKind::Ports},
      {false, na, "kernel", SourceKind::Auto},  // names no source
      {false, SourceKind::Ports, "hwmon", SourceKind::Ports},
      {false, SourceKind::Auto, "ports", SourceKind::Auto},
      {true, SourceKind::Hwmon, "hwmon", SourceKind::Ports},
      {true, na, "", SourceKind::Ports},
  };
  // A failing row prints simulate, the option's name or "-", and the setting.
  for (const auto& c : cases)
    EXPECT_EQ(EffectiveSourceKind(c.simulate, c.option, c.setting), c.expected)
        << c.simulate << " " << (c.option ? SourceKindName(*c.option) : "-") << " " << c.setting;
}

// A stand-in for the LM78 port source: the selection only has to call it, or not.
class PortsStandIn final : public ReadingSource {
 public:
  // An empty pass: the selection tests only look at which source was returned.
  Readings Read() override { return {}; }
  // The cases tell by this text that the factory's product was returned.
  std::string Describe() const override { return "LM78 ports"; }
};

// The source returned, and how many times the port factory ran while it was being made.
struct MadeSource {
  std::unique_ptr<ReadingSource> source;
  int portFactoryCalls = 0;
};

MadeSource Make(SourceKind kind) {
  MadeSource made;
  // The factory lambda counts its calls in the MadeSource being filled, so each case can check
  // whether the port source was asked for.
  made.source = MakeReadingSource(kind, OptionsFor(), [&] {
    ++made.portFactoryCalls;
    return std::make_unique<PortsStandIn>();
  });
  return made;
}

using SourceChoiceOnATree = KernelTreeTest;

// The ports are read only when asked for: auto is the kernel's sensors, also with none at all.
TEST_F(SourceChoiceOnATree, OnlyThePortsKindMakesThePortSource) {
  // Each case mounts a tree of its own, so a case never sees an earlier case's chips: "auto, no
  // sensors" must still say "no sensors" after the k10temp case. Auto and Hwmon both stay on the
  // kernel's sensors even with no chip at all. Only Ports calls the factory, exactly once, and
  // only then is FromKernel false.
  const struct {
    const char* name;
    std::function<void(FakeHwmonTree&)> build;
    SourceKind kind;
    const char* description;
    int portCalls;
    bool fromKernel;
  } cases[] = {
      {"auto, CPU sensor only", AddK10tempOnly, SourceKind::Auto, "k10temp", 0, true},
      {"auto, no sensors", [](FakeHwmonTree&) {}, SourceKind::Auto, "no sensors", 0, true},
      {"hwmon, no sensors", [](FakeHwmonTree&) {}, SourceKind::Hwmon, "no sensors", 0, true},
      {"ports, sensors there", AddIt87WithCoretemp, SourceKind::Ports, "LM78 ports", 1, false},
  };
  for (const auto& c : cases) {
    FakeHwmonTree caseTree;
    // A case with no tree of its own would read whatever the previous mount shows.
    ASSERT_EQ(caseTree.Mount(), std::nullopt);
    c.build(caseTree);
    const MadeSource made = Make(c.kind);
    ASSERT_NE(made.source, nullptr) << c.name;
    EXPECT_EQ(made.source->Describe(), c.description) << c.name;
    EXPECT_EQ(made.portFactoryCalls, c.portCalls) << c.name;
    EXPECT_EQ(made.source->FromKernel(), c.fromKernel) << c.name;
  }
}

// Mapping indexes follow the listing's key order: 0 CPUTemp, 1 MBTemp, 2 Fan1, 7 V5, 8 V12. The
// Fan1 key in [Other] is ignored, "Sensor.MBTemp=" with nothing after it is Automatic, and the
// lowercased key still matches.
TEST(SourceChoice, SensorKeysAreReadFromTheSettingsSection) {
  const hwmon::SensorMapping mapping = ReadSensorMapping(TAsciiIniFile::FromText(
      "VARNO.INI",
      "[Other]\r\nSensor.Fan1=it87/fan3\r\n[Settings]\r\nsensor.cputemp=coretemp/temp2\r\nSensor.V12=none\r\n"
      "Sensor.MBTemp=\r\nSensor.V5=lm78/in3*1.5\r\n"));
  EXPECT_EQ(mapping[0].mode, Mode::Named);  // keys match in any letter case
  EXPECT_EQ(mapping[0].input, "temp2");
  EXPECT_EQ(mapping[1].mode, Mode::Automatic);
  EXPECT_EQ(mapping[2].mode, Mode::Automatic);  // another section's key does not count
  EXPECT_EQ(mapping[7].factor, 1.5);
  EXPECT_EQ(mapping[8].mode, Mode::None);
}

// The program's --list-sensors path: the keys and the configuration from VARNO.INI in the
// current directory.
TEST_F(SourceChoiceOnATree, ListSensorsReadsTheSettingsFileInTheCurrentDirectory) {
  // The tree's base becomes the working directory, and the relative board.conf and VARNO.INI are
  // written there. RunListSensors with no explicit configuration must then take SensorsConfig from
  // the ini. The old directory is restored right after the run, before the output is checked.
  BuildNct6775(tree);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(tree.Base());
  std::ofstream("board.conf") << kNct6775BoardFile;
  std::ofstream("VARNO.INI") << "[Settings]\r\nSensor.MBTemp=nct6775/temp3\r\n"
                                "SensorsConfig=board.conf\r\n";
  // The listing goes to a temporary file that is rewound and read back below.
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const int code = RunListSensors(std::nullopt, out, stderr);
  std::filesystem::current_path(previous);

  // Up to 8192 bytes are read back; the string is cut to the count fread returned.
  std::string text(8192, '\0');
  std::rewind(out);
  text.resize(std::fread(text.data(), 1, text.size(), out));
  std::fclose(out);
  EXPECT_EQ(code, 0);
  // The string is split after the "\xB0" escape because "C" is a hex digit and would otherwise
  // join the escape. temp3 (AUXTIN0) feeds the mainboard as set, and in4 shows 12.000 V from the
  // board file's compute line.
  EXPECT_NE(text.find("AUXTIN0   25.0 \xC2\xB0" "C  Sensor.MBTemp (mainboard temperature)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Sensor.MBTemp   nct6775/temp3 (as set)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("+12V     12.000 V  Sensor.V12 (+12 V)\n"), std::string::npos) << text;
}

// --- The program's options -------------------------------------------------------------------------

struct ProgramRun {
  // -1 when the command cannot be started or did not exit normally.
  int exitCode = -1;
  // Both streams in the order written, since the command ends in "2>&1".
  std::string output;  // standard output and standard error
};

// Runs the program in dir with no display at all (in this process's mounts).
ProgramRun RunProgram(const std::string& dir, const std::string& arguments) {
  // The display variables are removed so the program gets no display at all. VARNO_PROGRAM is a
  // build-time path string spliced into the literal. The arguments are added unquoted, so shell
  // syntax in them runs: the headless test uses this to background and kill the program, and the
  // message test to build escape bytes with printf.
  const std::string command = "cd '" + dir + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" VARNO_PROGRAM
                              "' " + arguments + " 2>&1";
  ProgramRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Reads until fread returns 0, at the end of the command's output.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A program ended by a signal also gives -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using ProgramOptions = KernelTreeTest;

// The program runs in the tree's base, where there is no VARNO.INI, so its output must equal
// ListSensorsText with an empty mapping. The second run names board.conf relative to that
// directory; the in-process text is made from the same file by its full path.
TEST_F(ProgramOptions, ListSensorsRunsWithoutADisplayAndExitsZero) {
  BuildNct6775(tree);
  const std::string board = tree.Base() + "/board.conf";
  std::ofstream(board) << kNct6775BoardFile;
  const struct {
    const char* arguments;
    std::string configFile;
  } cases[] = {{"--list-sensors", ""}, {"--sensors-config=board.conf --list-sensors", board}};
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(tree.Base(), c.arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, ListSensorsText(c.configFile, {})) << c.arguments;
  }
}

// A chip's name with terminal escapes in it reaches --headless's first line only escaped.
TEST_F(ProgramOptions, HeadlessNamesTheSourceWithoutRawControlCharacters) {
  // The ini names the chip whose name holds escape bytes, so the headless start line has to print
  // that name. The program runs in the background and is sent TERM after two seconds. Its start
  // line must carry the name as "\x1b…" text, and no raw ESC byte may appear anywhere in the
  // output.
  BuildEscapes(tree);
  std::ofstream(tree.Base() + "/VARNO.INI") << "[Settings]\r\nSensor.MBTemp=evil\x1b]0;owned\x07/temp1\r\n";
  const ProgramRun run =
      RunProgram(tree.Base(), "--headless --source=hwmon 2>&1 & sleep 2; kill -TERM $!; wait $!");
  EXPECT_NE(run.output.find("varno: reading from evil\\x1b]0;owned\\x07\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
}

// Arguments echoed in a message are escaped too, and only their start is quoted.
TEST(ProgramOptionsAnywhere, MessagesQuoteArgumentsWithoutRawControlCharacters) {
  // Each bad argument must end the run with exit code 2, and the output must begin with the given
  // message, escapes shown as text. rfind(start, 0) == 0 tests that the output begins with it. A
  // 5000-character option must print no more than the usage plus about 200 characters, so only its
  // start is quoted.
  const std::string dir = std::filesystem::temp_directory_path().string();
  const struct {
    const char* arguments;
    const char* start;
  } cases[] = {
      // The shell's printf makes the escape characters (the test's shell is a plain sh).
      {"\"$(printf '%s\\033]0;owned\\007' --source=)\"",
       "varno: unknown source in '--source=\\x1b]0;owned\\x07' (auto, hwmon or ports)\n"},
      {"\"$(printf '%s\\033[2J' --frob)\"", "varno: unknown option '--frob\\x1b[2J'\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(dir, std::string("--list-sensors ") + c.arguments);
    EXPECT_EQ(run.exitCode, 2);
    // rfind from position 0 can only match at the very start.
    EXPECT_EQ(run.output.rfind(c.start, 0), 0u) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
  }
  const ProgramRun longOption = RunProgram(dir, "--" + std::string(5000, 'y'));
  const ProgramRun usage = RunProgram(dir, "--help");
  EXPECT_LT(longOption.output.size(), usage.output.size() + 200) << "the usage and 80 characters of the option";
}

// "kernel" is no source name for --source, while the same word in the setting only falls back to
// Auto (see SimulateWinsThenTheOptionThenTheSetting).
TEST(ProgramOptionsAnywhere, UnknownSourceIsRefusedWithExitCode2) {
  const ProgramRun run = RunProgram(std::filesystem::temp_directory_path().string(), "--source=kernel --list-sensors");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output.rfind("varno: unknown source in '--source=kernel' (auto, hwmon or ports)\n", 0), 0u) << run.output;
}

}  // namespace

// --- Every input, and the devices they sit on -------------------------------------------------------

// The hardware database as a table: only the test's graphics card is known.
std::string FakeModelLookup(std::string_view modalias) {
  // Only the big desktop's graphics card modalias is known; every other lookup gives an empty
  // model, as the radeon in MainsAndUnknownCard shows.
  return modalias == hwmon::testing::kBigDesktopGpuModalias ? "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]" : "";
}

// A tree and the devices ReadInputs must list, in hwmon order.
struct DeviceCase {
  const char* tree;
  std::function<void(FakeHwmonTree&)> build;
  // Each entry is driver, kind and model; an empty model means none was found.
  std::vector<std::array<const char*, 3>> devices;  // driver, kind, model
};
// gtest prints the case by its tree name.
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.tree; }
using DeviceNamesTest = KernelTreeTestP<DeviceCase>;

// ReadInputs fills a layout listing one device per chip, and the devices are compared whole and in
// order. The fake lookup replaces the system's hardware database, so the graphics card's model
// does not depend on the machine the test runs on.
TEST_P(DeviceNamesTest, EveryChipIsADeviceWithItsKindAndModel) {
  GetParam().build(tree);
  HwmonSource::Options options = OptionsFor();
  options.modelLookup = FakeModelLookup;
  HwmonSource source(options);
  SensorInputs inputs;
  ASSERT_TRUE(source.ReadInputs(inputs));
  ASSERT_NE(inputs.layout, nullptr);
  std::vector<std::array<std::string, 3>> actual;
  for (const SensorDevice& d : inputs.layout->devices) actual.push_back({d.driver, d.kind, d.model});
  std::vector<std::array<std::string, 3>> expected;
  for (const auto& d : GetParam().devices) expected.push_back({d[0], d[1], d[2]});
  EXPECT_EQ(actual, expected);
}

// acpitz has no other kind, so its kind is its driver name. A battery is named by its hwmon name
// with a model. Older NVMe registration is found through the nvme/nvme0 child of the PCI device. A
// power_supply whose type is USB is a "Power supply" with no model. A PCI card the lookup does not
// know keeps an empty model.
const DeviceCase kDeviceCases[] = {
    {"BigDesktop", AddBigDesktop,
     {{"nct6798", "Mainboard (nct6798)", ""},
      {"k10temp", "CPU", ""},
      {"amdgpu", "Graphics card", "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]"},
      {"nvme", "Drive", "Samsung SSD 980 PRO 1TB"},
      {"nvme", "Drive", "WD_BLACK SN850X 2000GB"},
      {"drivetemp", "Drive", "ST4000DM004-2CV1"}}},
    {"Laptop", AddLaptop,
     {{"acpitz", "acpitz", ""}, {"BAT0", "Battery", "5B10W13975"}, {"coretemp", "CPU", ""},
      {"nvme", "Drive", "SAMSUNG MZVL2512HCJQ-00BL7"}}},
    // A drive whose PCI device has the controller below it, as older kernels register NVMe.
    {"NvmeOnThePciDevice",
     [](FakeHwmonTree& t) {
       t.AddChip(0, "nvme", "pci0000:00/0000:00:01.1/0000:01:00.0");
       t.DeviceFile("pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0", "model", "KINGSTON SNV2S500G");
       t.Input(0, "temp1", 30000);
     },
     {{"nvme", "Drive", "KINGSTON SNV2S500G"}}},
    // A power supply that is not a battery, and a PCI device the database does not know.
    {"MainsAndUnknownCard",
     [](FakeHwmonTree& t) {
       t.AddChip(0, "ucsi_source_psy", "platform/USBC000:00/power_supply/ucsi-source-psy-USBC000:001");
       t.SetSubsystem("platform/USBC000:00/power_supply/ucsi-source-psy-USBC000:001", "power_supply");
       t.DeviceFile("platform/USBC000:00/power_supply/ucsi-source-psy-USBC000:001", "type", "USB");
       t.Input(0, "in0", 5000);
       t.AddChip(1, "radeon", "pci0000:00/0000:00:02.0/0000:05:00.0");
       t.DeviceFile("pci0000:00/0000:00:02.0/0000:05:00.0", "modalias", "pci:v00001002d00006779sv00sd00bc03sc00i00");
       t.Input(1, "temp1", 50000);
     },
     {{"ucsi_source_psy", "Power supply", ""}, {"radeon", "Graphics card", ""}}},
};
// Each instance is named after its tree.
INSTANTIATE_TEST_SUITE_P(Trees, DeviceNamesTest, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.tree); });

// The system's own hardware database names a device every release of it knows; libudev is opened
// only for the lookup, so nothing of it stays mapped once the chips are named.
TEST(HardwareDatabase, NamesAKnownDeviceAndLeavesLibudevUnmapped) {
  // True while any mapping in /proc/self/maps names libudev.so.
  auto libudevMapped = [] {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find("libudev.so") != std::string::npos;
  };
  // If the test binary already mapped libudev, the final check would prove nothing.
  ASSERT_FALSE(libudevMapped()) << "the test itself maps libudev";
  // A modalias the expectation below pairs with a fixed model name.
  const std::string model = hwmon::HardwareDatabaseModel("pci:v00008086d00001237sv00000000sd00000000bc06sc00i00");
  // The test is skipped only when the lookup gave nothing and neither usual hwdb.bin path exists.
  // With a database present, an empty model fails.
  if (model.empty() && !std::filesystem::exists("/usr/lib/udev/hwdb.bin") &&
      !std::filesystem::exists("/etc/udev/hwdb.bin")) {
    GTEST_SKIP() << "this system has no hardware database";
  }
  EXPECT_EQ(model, "440FX - 82441FX PMC [Natoma]");
  EXPECT_FALSE(libudevMapped());
  // An empty modalias gives an empty model.
  EXPECT_EQ(hwmon::HardwareDatabaseModel(""), "");
}

// Values, limits and alarm flags of single inputs on the big desktop, as the Sensors window gets them.
TEST_F(KernelTreeTest, EveryInputCarriesItsLabelUnitLimitsAndAlarm) {
  // 60 inputs is the listing's count: nct6798 21 temp + 7 fan + 15 in = 43, k10temp 3, amdgpu 7,
  // two NVMe drives 3 each, drivetemp 1. Layout and values are indexed alike, so values[i] belongs
  // to inputs[i].
  AddBigDesktop(tree);
  HwmonSource source(OptionsFor());
  SensorInputs inputs;
  ASSERT_TRUE(source.ReadInputs(inputs));
  ASSERT_EQ(inputs.layout->inputs.size(), 60u);
  ASSERT_EQ(inputs.values.size(), 60u);
  struct Expected {
    std::size_t device;
    const char* input;
    const char* label;
    std::string value, min, max, crit;
    bool alarm, critical;
  };
  // Device numbers follow the listing order: 0 the mainboard chip, 2 the graphics card, 4 the
  // second NVMe drive, 5 the disk. The Composite at 84.8 °C equals its crit of 84.8, so Critical()
  // is true. in4 has its alarm flag set without being critical. "n/a" is a limit the input does
  // not have.
  const Expected cases[] = {
      {0, "in4", "", "1.016 V", "0.914 V", "1.117 V", "n/a", true, false},
      {0, "temp1", "SYSTIN", "25.5 °C", "n/a", "80.0 °C", "100.0 °C", false, false},
      {0, "fan1", "", "1180 rpm", "0 rpm", "n/a", "n/a", false, false},
      {2, "power1", "PPT", "33.25 W", "n/a", "n/a", "n/a", false, false},
      {2, "temp3", "mem", "54.0 °C", "n/a", "n/a", "105.0 °C", false, false},
      {4, "temp1", "Composite", "84.8 °C", "-273.1 °C", "81.8 °C", "84.8 °C", false, true},
      {5, "temp1", "", "33.0 °C", "0.0 °C", "60.0 °C", "70.0 °C", false, false},
  };
  // Returns the layout's size when no input matches, which the ASSERT_LT below catches before
  // values are indexed.
  const auto indexOf = [&](std::size_t device, std::string_view input) {
    std::size_t i = 0;
    while (i < inputs.layout->inputs.size() &&
           (inputs.layout->inputs[i].device != device || inputs.layout->inputs[i].name != input))
      ++i;
    return i;
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(std::to_string(c.device) + "/" + c.input);
    const std::size_t i = indexOf(c.device, c.input);
    ASSERT_LT(i, inputs.layout->inputs.size());
    const SensorInputInfo& info = inputs.layout->inputs[i];
    const SensorInputValue& v = inputs.values[i];
    EXPECT_EQ(info.label, c.label);
    EXPECT_EQ(InputValueText(v.value, info.unit), c.value);
    EXPECT_EQ(InputValueText(v.min, info.unit), c.min);
    EXPECT_EQ(InputValueText(v.max, info.unit), c.max);
    EXPECT_EQ(InputValueText(v.crit, info.unit), c.crit);
    EXPECT_EQ(v.alarm, c.alarm);
    EXPECT_EQ(v.Critical(), c.critical);
  }
  // Lowest and highest follow the values from pass to pass.
  tree.Write(0, "temp1_input", 20000);
  source.ReadInputs(inputs);
  tree.Write(0, "temp1_input", 30000);
  source.ReadInputs(inputs);
  const auto& systin = inputs.values[indexOf(0, "temp1")];
  EXPECT_EQ(InputValueText(systin.lowest, InputUnit::Celsius), "20.0 °C");
  EXPECT_EQ(InputValueText(systin.highest, InputUnit::Celsius), "30.0 °C");
  EXPECT_EQ(InputValueText(systin.value, InputUnit::Celsius), "30.0 °C");
}

// --- Values read from the files kept open ----------------------------------------------------------

// One it87 input under a compute line: the way the scan chose to read it, and the value of
// every raw number written afterwards, the same as libsensors' own read of it.
struct ReadFormCase {
  // Used as the instance name.
  const char* name;
  // The feature the compute line applies to.
  const char* feature;    // "in1", "temp1", "fan1"
  const char* attribute;  // the file written: "in1_input", "in1_min", "in1_alarm"
  // The expression part of the compute line; its inverse is always written as "@".
  const char* compute;    // the compute line for feature, none when empty
  // How the scan must have chosen to read the attribute's file.
  hwmon::ValueRead form;
  // The value libsensors would give for a raw number, or none where it gives none.
  std::function<std::optional<double>(long long)> expected;  // from the raw number
};

using ReadFormTest = KernelTreeTestP<ReadFormCase>;

// The scan reads the one it87 under a system configuration holding the case's compute line. It
// finds the feature and picks the subfeature number of its min, first alarm or input. It then
// checks the read form chosen for that number. For each raw number written, the value from
// ReadKernelInputs must match the case's formula and libsensors' own sensors_get_value. A single
// ReadKernelValue of the same input must also agree.
TEST_P(ReadFormTest, LearntFormGivesLibsensorsValueForEveryRawNumber) {
  const ReadFormCase& c = GetParam();
  tree.AddChip(0, "it87", "platform/it87.656");
  tree.Input(0, "in0", 1000);
  tree.Input(0, "in1", 1500);
  tree.Write(0, "in1_min", 1000);
  tree.Write(0, "in1_alarm", 0);
  tree.Input(0, "temp1", 40000);
  tree.Input(0, "fan1", 2000);
  std::string config = "chip \"it87-*\"\n";
  // Only cases with a compute expression add a line, so the Divide cases read the driver's numbers
  // unchanged.
  if (*c.compute) config += std::string(" compute ") + c.feature + " " + c.compute + ", @\n";
  tree.SetSystemConfig(config);

  // An empty name keeps the system configuration written just above.
  const hwmon::KernelScan scan = hwmon::ScanKernelSensors("");
  ASSERT_TRUE(scan.configProblem.empty()) << scan.configProblem;
  ASSERT_EQ(scan.chips.size(), 1u);
  const hwmon::HwmonChip& chip = scan.chips[0];
  std::size_t index = 0;
  while (index < chip.inputs.size() && chip.inputs[index].name != c.feature) ++index;
  ASSERT_LT(index, chip.inputs.size());
  const hwmon::ChipInput& input = chip.inputs[index];
  const std::string attribute = c.attribute;
  // The subfeature number that is read depends on the attribute's suffix: _min gives input.min,
  // _alarm the first alarm, anything else the input itself.
  const int number = attribute.ends_with("_min") ? input.min : attribute.ends_with("_alarm") ? input.alarms[0] : input.input;
  ASSERT_GE(number, 0);
  EXPECT_EQ(hwmon::ValueReadOf(chip, number), c.form);

  // The scan keeps libsensors' chip name as an opaque handle; it is cast back here to call the
  // library directly.
  const auto* name = static_cast<const sensors_chip_name*>(chip.handle);
  // The raw values include zero, a negative, and 999999, whose exponential is past the double
  // range and so must give no value.
  for (const long long raw : {1500LL, 0LL, -250LL, 12345LL, 7LL, 999999LL}) {
    SCOPED_TRACE(raw);
    tree.Write(0, attribute, raw);
    // in0 changes with every raw number, so the AnotherInputsValue case cannot pass by treating
    // in0 as a constant.
    tree.Write(0, "in0_input", raw + 777);
    std::vector<SensorInputValue> values(scan.chips[0].inputs.size());
    // Any result but Stale is accepted; the values are checked below.
    ASSERT_NE(hwmon::ReadKernelInputs(scan, values, true), hwmon::KernelRead::Stale);
    const SensorInputValue& v = values[index];
    const std::optional<double> got = attribute.ends_with("_min")     ? v.min
                                      : attribute.ends_with("_alarm") ? std::optional<double>(v.alarm ? 1 : 0)
                                                                      : v.value;
    std::optional<double> want = c.expected(raw);
    // exp(999.999) overflows to infinity; since that is no number, the expected result is set to
    // no value.
    if (want && !std::isfinite(*want)) want.reset();  // no number is no value
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) continue;
    if (attribute.ends_with("_alarm")) {
      // An alarm is compared only as set or clear.
      EXPECT_EQ(*got, *want != 0 ? 1 : 0);
      continue;
    }
    EXPECT_DOUBLE_EQ(*got, *want);
    // The library's own read of the same file, to the last bit where the form is exact.
    double library = 0;
    ASSERT_EQ(sensors_get_value(name, number, &library), 0);
    // The Affine form may differ from the library's result by rounding, so it is compared within
    // 1e-9 of the larger of 1 and the magnitude. Every other form must match to the last bit.
    if (c.form == hwmon::ValueRead::Affine) EXPECT_NEAR(*got, library, 1e-9 * std::max(1.0, std::fabs(library)));
    else EXPECT_EQ(*got, library);
    double single = 0;
    // Only the input's own number has a matching HwmonSensor, and only chips with sensors have any
    // to read singly.
    if (number == input.input && !chip.sensors.empty()) {
      for (const hwmon::HwmonSensor& sensor : chip.sensors) {
        if (sensor.subfeature != number) continue;
        ASSERT_EQ(hwmon::ReadKernelValue(scan, chip, sensor, single), hwmon::KernelRead::Ok);
        EXPECT_EQ(single, *got);
      }
    }
  }
}

using hwmon::ValueRead;
// With no compute line, volts and degrees are the file divided by 1000, while rpm and alarms are
// taken as they are. @*(1+30/10) is a plain multiply by 4: 1500 mV gives 1.5 × 4 = 6.0. (@-5)*3 is
// Affine: 1500 gives (1.5 - 5) × 3 = -10.5. Lines that are not a straight line fall to the Library
// form.
const ReadFormCase kReadForms[] = {
    {"VoltsAsTheDriverGivesThem", "in1", "in1_input", "", ValueRead::Divide, [](long long r) { return r / 1000.0; }},
    {"LimitAsTheDriverGivesIt", "in1", "in1_min", "", ValueRead::Divide, [](long long r) { return r / 1000.0; }},
    {"DegreesAsTheDriverGivesThem", "temp1", "temp1_input", "", ValueRead::Divide,
     [](long long r) { return r / 1000.0; }},
    {"RpmAsTheDriverGivesThem", "fan1", "fan1_input", "", ValueRead::Divide,
     [](long long r) { return static_cast<double>(r); }},
    {"AlarmFlag", "in1", "in1_alarm", "", ValueRead::Divide, [](long long r) { return static_cast<double>(r); }},
    {"TimesTwo", "in1", "in1_input", "@*2", ValueRead::Multiply, [](long long r) { return r / 1000.0 * 2; }},
    {"DividerOfTheBoard", "in1", "in1_input", "@*(1+30/10)", ValueRead::Multiply,
     [](long long r) { return r / 1000.0 * (1 + 30.0 / 10); }},
    {"LimitFollowsTheComputeLine", "in1", "in1_min", "@*2", ValueRead::Multiply,
     [](long long r) { return r / 1000.0 * 2; }},
    {"DegreesLessAnOffset", "temp1", "temp1_input", "@-5", ValueRead::Offset, [](long long r) { return r / 1000.0 - 5; }},
    {"OffsetThenScale", "in1", "in1_input", "(@-5)*3", ValueRead::Affine,
     [](long long r) { return (r / 1000.0 - 5) * 3; }},
    // Not a straight line: libsensors reads these itself.
    {"Exponential", "in1", "in1_input", "^@", ValueRead::Library, [](long long r) { return std::exp(r / 1000.0); }},
    {"Square", "in1", "in1_input", "@*@", ValueRead::Library,
     [](long long r) { return (r / 1000.0) * (r / 1000.0); }},
    // in0 follows each raw number of the file under test (see the loop): never a constant.
    {"AnotherInputsValue", "in1", "in1_input", "@+in0_input", ValueRead::Library,
     [](long long r) { return r / 1000.0 + (r + 777) / 1000.0; }},
    // The library cannot work the line out for any number: no value, read or probed.
    {"ProbeFails", "in1", "in1_input", "@*nosuchinput", ValueRead::Library,
     [](long long) { return std::optional<double>(); }},
};
// Each instance is named after its form.
INSTANTIATE_TEST_SUITE_P(Forms, ReadFormTest, ::testing::ValuesIn(kReadForms),
                         [](const auto& info) { return std::string(info.param.name); });

// A chip that goes away while its files are open: the pass says Gone and gives no values, as
// libsensors' own read of the missing files does; a single file removed is found too.
TEST_F(KernelTreeTest, RemovedChipIsGoneAlthoughItsFilesAreOpen) {
  // The values vector is sized for every input of every chip, laid out chip by chip in scan order.
  // Removing one file of the last chip makes a single read say Gone. Removing the first chip makes
  // the whole pass say Gone and clears that chip's values, limits and alarms. The next chip's
  // first value, at index inputs.size(), is still read.
  AddIt87WithCoretemp(tree);
  const hwmon::KernelScan scan = hwmon::ScanKernelSensors("");
  ASSERT_GE(scan.chips.size(), 2u);
  std::size_t count = 0;
  for (const hwmon::HwmonChip& chip : scan.chips) count += chip.inputs.size();
  std::vector<SensorInputValue> values(count);
  ASSERT_EQ(hwmon::ReadKernelInputs(scan, values, true), hwmon::KernelRead::Ok);
  ASSERT_TRUE(values[0].value.has_value());

  const hwmon::HwmonChip& last = scan.chips.back();
  ASSERT_FALSE(last.sensors.empty());
  double value = 0;
  ASSERT_EQ(hwmon::ReadKernelValue(scan, last, last.sensors[0], value), hwmon::KernelRead::Ok);
  // Removes only the file the sensor reads from, leaving the chip's other files in place.
  tree.Remove(last.hwmonIndex, std::filesystem::path(last.sensors[0].inputPath).filename().string());
  EXPECT_EQ(hwmon::ReadKernelValue(scan, last, last.sensors[0], value), hwmon::KernelRead::Gone);

  tree.RemoveChip(scan.chips[0].hwmonIndex);
  EXPECT_EQ(hwmon::ReadKernelInputs(scan, values, true), hwmon::KernelRead::Gone);
  for (std::size_t i = 0; i < scan.chips[0].inputs.size(); ++i) {
    EXPECT_FALSE(values[i].value.has_value()) << i;
    EXPECT_FALSE(values[i].min.has_value()) << i;
    EXPECT_FALSE(values[i].alarm) << i;
  }
  // The first input after the removed chip's block must still carry a value.
  EXPECT_TRUE(values[scan.chips[0].inputs.size()].value.has_value());
}

// "Show as" on a running monitor: the row takes the chosen sensor at the next pass, and the
// automatic rules take it back; the other rows stay as they were.
TEST_F(KernelTreeTest, AChosenSensorFeedsItsRowFromTheNextPassAndAutomaticTakesItBack) {
  // The same source is used throughout. Naming it87/temp2 gives the CPU row 45 at the next pass.
  // Naming in4 gives +12 V its unscaled 3.024, since the it87 has no automatic factor. An empty
  // value hands each row back to the rules: the CPU returns to 52 and +12 V to n/a. The mainboard
  // at 40 and the chassis fan at 2250 never change.
  AddIt87WithCoretemp(tree);
  HwmonSource source(OptionsFor());
  struct Step {
    ReadingId id;
    const char* value;
    std::optional<double> cpu, mb, v12;
  };
  const Step steps[] = {
      {ReadingId::CpuTemp, "it87/temp2", 45, 40, std::nullopt},
      {ReadingId::V12, "it87-isa-0290/in4", 45, 40, 3.024},
      {ReadingId::CpuTemp, "", 52, 40, 3.024},
      {ReadingId::V12, "", 52, 40, std::nullopt},
  };
  for (const Step& step : steps) {
    // The trace shows the settings key and value of the step that failed.
    SCOPED_TRACE(std::string(InfoOf(step.id).sensorKey) + "=" + step.value);
    // Takes effect at the next Read.
    source.ChooseSensor(step.id, step.value);
    const Readings r = source.Read();
    EXPECT_EQ(r[ReadingId::CpuTemp].Value(), step.cpu);
    EXPECT_EQ(r[ReadingId::MbTemp].Value(), step.mb);
    EXPECT_EQ(r[ReadingId::V12].Value(), step.v12);
    EXPECT_EQ(r[ReadingId::FanChassis].Value(), std::optional<double>(2250));
  }
}
