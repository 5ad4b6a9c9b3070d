// The hwmon reading source on fake sysfs trees: conversions, mapping rules and keys, faults mid-run, --list-sensors, source choice, ports vs hwmon.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BoardState.h"
#include "HwmonMapping.h"
#include "HwmonSource.h"
#include "IniFile.h"
#include "LM78Access.h"
#include "PortIO.h"
#include "PortSource.h"
#include "SimulatedBoard.h"
#include "SourceSelection.h"
#include "hwmon_trees/FakeHwmonTree.h"

namespace {

using hwmon::testing::AddIt87WithCoretemp;
using hwmon::testing::AddK10tempOnly;
using hwmon::testing::AddLm78Board;
using hwmon::testing::FakeHwmonTree;
using Mode = hwmon::SensorChoice::Mode;

// --- Helpers ------------------------------------------------------------------------------------

// The mapping a VARNO.INI with these lines gives.
hwmon::SensorMapping MappingFromIni(std::string_view lines) {
  return ReadSensorMapping(TAsciiIniFile::FromText("VARNO.INI", "[Settings]\r\n" + std::string(lines)));
}

HwmonSource::Options OptionsFor(const FakeHwmonTree& tree, std::string_view iniLines = {}) {
  HwmonSource::Options options;
  options.root = tree.Root();
  options.mapping = MappingFromIni(iniLines);
  options.rescanInterval = std::chrono::milliseconds(0);  // look again at every pass when something is missing
  return options;
}

// A pass of readings written out reading by reading, so a mismatch names the reading.
void ExpectReadings(const Readings& actual, const Readings& expected) {
  EXPECT_EQ(actual.chipPresent, expected.chipPresent);
  for (const ReadingInfo& info : kReadingTable) {
    EXPECT_EQ(actual[info.id].state, expected[info.id].state) << info.key;
    if (expected[info.id].ok()) {
      EXPECT_EQ(actual[info.id].value, expected[info.id].value) << info.key;
    }
  }
}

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
  const auto whole = r[id].Whole();
  return whole ? std::optional<long>(static_cast<long>(*whole)) : std::nullopt;
}

constexpr std::nullopt_t na = std::nullopt;

// The LM78 board of the listing and the comparison: every reading distinct, one fan stalled.
sensors::BoardState Lm78TestBoard() {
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

TEST(HwmonConversion, MillidegreesRoundToNearestWholeDegreeHalvesAwayFromZero) {
  const struct {
    long long milli;
    int celsius;
  } cases[] = {{45000, 45}, {45499, 45}, {45500, 46}, {999, 1}, {0, 0}, {-499, 0}, {-500, -1}, {-1500, -2}, {-128000, -128}};
  for (const auto& c : cases) EXPECT_EQ(hwmon::CelsiusFromMillidegrees(c.milli), c.celsius) << c.milli;
}

TEST(HwmonConversion, NoFanSpeedForZeroOrNegativeRpm) {
  EXPECT_EQ(hwmon::RpmFromKernel(0), na);   // stalled or too slow
  EXPECT_EQ(hwmon::RpmFromKernel(-1), na);  // the lm78 driver's unusable count
  EXPECT_EQ(hwmon::RpmFromKernel(2250), 2250L);
}

// The scale makes the kernel's pin millivolts exactly the port path's volts, for every count.
TEST(HwmonConversion, Lm78FamilyScaleGivesThePortVoltsForEveryRegisterValue) {
  const struct {
    int input;
    sensors::LM78VoltageInput port;
  } inputs[] = {{0, sensors::kVCoreInput}, {2, sensors::kV3_3Input}, {3, sensors::kV5Input},
                {4, sensors::kV12Input},   {5, sensors::kV12MInput}, {6, sensors::kV5MInput}};
  for (const char* chipName : {"lm78", "lm79", "w83781d"}) {
    hwmon::HwmonChip chip;
    chip.name = chipName;
    for (const auto& in : inputs) {
      hwmon::HwmonSensor sensor{hwmon::SensorKind::Voltage, in.input, "in" + std::to_string(in.input), "", ""};
      const hwmon::VoltageScale scale = hwmon::AutomaticScale(chip, sensor);
      for (int raw = 0; raw <= 255; ++raw) {
        ASSERT_EQ(hwmon::VoltsFromMillivolts(16LL * raw, scale),
                  sensors::VoltsFromRaw(static_cast<std::uint8_t>(raw), in.port.microvoltsPerCount))
            << chipName << " in" << in.input << " register " << raw;
      }
    }
  }
}

TEST(HwmonConversion, OtherChipsShowThePinVoltage) {
  hwmon::HwmonChip chip;
  for (const char* chipName : {"it87", "nct6775", "w83782d"}) {
    chip.name = chipName;
    const hwmon::HwmonSensor in4{hwmon::SensorKind::Voltage, 4, "in4", "", ""};
    EXPECT_EQ(hwmon::VoltsFromMillivolts(3024, hwmon::AutomaticScale(chip, in4)), 3.024) << chipName;
  }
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
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SensorChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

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
INSTANTIATE_TEST_SUITE_P(
    Values, SensorChoiceTest,
    ::testing::Values(ChoiceCase{"", K::Temp, Mode::Automatic, "", na, "", na},
                      ChoiceCase{" Auto ", K::Fan, Mode::Automatic, "", na, "", na},
                      ChoiceCase{"NONE", K::Voltage, Mode::None, "", na, "", na},
                      ChoiceCase{"coretemp/temp1", K::Temp, Mode::Named, "coretemp", na, "temp1", na},
                      ChoiceCase{"IT87/Fan2_input", K::Fan, Mode::Named, "it87", na, "fan2", na},
                      ChoiceCase{"it87@2/fan3", K::Fan, Mode::Named, "it87", 2, "fan3", na},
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
  const char* name;
  std::function<void(FakeHwmonTree&)> build;
  const char* ini;  // Sensor.* lines
  Readings expected;
  const char* description;
};
void PrintTo(const MachineCase& c, std::ostream* os) { *os << c.name; }

class HwmonMachineTest : public ::testing::TestWithParam<MachineCase> {};

TEST_P(HwmonMachineTest, ReadsTheChosenSensors) {
  FakeHwmonTree tree;
  GetParam().build(tree);
  HwmonSource source(OptionsFor(tree, GetParam().ini));
  ExpectReadings(source.Read(), GetParam().expected);
  EXPECT_EQ(source.Describe(), GetParam().description);
}

void BuildLm78Board(FakeHwmonTree& tree) { AddLm78Board(tree, Lm78TestBoard()); }

// An nct6775 with labels, temp1 the processor's input: labels beat positions.
void BuildLabelledNct6775(FakeHwmonTree& tree) {
  tree.AddChip(0, "nct6775", "platform/nct6775.656");
  tree.Input(0, "temp1", 47500, "CPUTIN");
  tree.Input(0, "temp2", 36000, "SYSTIN");
  tree.Input(0, "temp3", 25000, "AUXTIN0");
  tree.Input(0, "fan1", 1100);
  tree.Input(0, "fan2", 1500);
  tree.Input(0, "in0", 880);
}

// A w83781d whose driver registered its files on the device, as older kernels did.
void BuildOldStyleW83781d(FakeHwmonTree& tree) {
  tree.AddChip(3, "w83781d", "platform/i2c-9191/9191-0290", /*attributesOnDevice=*/true);
  tree.Input(3, "temp1", 33000);
  tree.Input(3, "temp2", 41000);
  tree.Input(3, "in4", 16 * 197);  // 12.017 V through the LM78 wiring
  tree.Input(3, "fan3", 4500);
}

// Two it87 chips (one board, one on an add-in card); settings name them by hwmon number.
void BuildTwoIt87(FakeHwmonTree& tree) {
  AddIt87WithCoretemp(tree);
  tree.AddChip(7, "it87", "platform/it87.2576");
  tree.Input(7, "fan1", 900);
  tree.Input(7, "in2", 3300);
}

const MachineCase kMachines[] = {
    {"It87WithCoretemp", AddIt87WithCoretemp, "",
     Expect({2250L, 3375L, na}, 40, 52, {1.232, 3.312, 2.976, 3.024, 1.584, 2.352}), "hwmon: it87 + coretemp"},
    {"K10tempOnly", AddK10tempOnly, "", Expect({na, na, na}, na, 51, {na, na, na, na, na, na}), "hwmon: k10temp"},
    {"Lm78WithLm75", BuildLm78Board, "",
     Expect({5000L, na, 7031L}, 40, 45, {2.8, 3.296, 5.0085, 12.017, -12.0132, -5.0094}), "hwmon: lm78 + lm75"},
    {"LabelledNct6775", BuildLabelledNct6775, "", Expect({1100L, 1500L, na}, 36, 48, {0.88, na, na, na, na, na}),
     "hwmon: nct6775"},
    {"OldStyleW83781d", BuildOldStyleW83781d, "", Expect({na, na, 4500L}, 33, 41, {na, na, na, 12.017, na, na}),
     "hwmon: w83781d"},
    {"NoSensors", [](FakeHwmonTree&) {}, "", Expect({na, na, na}, na, na, {na, na, na, na, na, na}), "hwmon: no sensors"},
    {"SettingsOverrideTheRules", AddIt87WithCoretemp,
     "Sensor.CPUTemp=coretemp/temp3\r\n"      // Core 1, 50.5 -> 51
     "Sensor.MBTemp=it87/temp3\r\n"           // -128
     "Sensor.Fan1=none\r\n"
     "Sensor.Fan3=it87/fan1\r\n"              // a sensor may feed two readings when asked
     "Sensor.VCore=hwmon2/in1\r\n"
     "Sensor.V12=it87/in4*4\r\n"              // 3.024 x 4
     "Sensor.V5=it87/fan3\r\n"                // wrong kind: n/a
     "Sensor.V12M=acpitz/in5\r\n"             // no such input: n/a
     "Sensor.V5M=\r\n",                       // empty: automatic
     Expect({na, 3375L, 2250L}, -128, 51, {1.5, 3.312, na, 12.096, na, 2.352}), "hwmon: it87 + coretemp"},
    {"NamedSensorTakesPrecedenceOverTheRules", AddIt87WithCoretemp,
     "Sensor.CPUTemp=it87/temp1\r\n",  // the board's temp1 now feeds the CPU; the mainboard finds no other
     Expect({2250L, 3375L, na}, na, 40, {1.232, 3.312, 2.976, 3.024, 1.584, 2.352}), "hwmon: it87"},
    {"SameChipNameByHwmonNumber", BuildTwoIt87,
     "Sensor.Fan1=it87@7/fan1\r\nSensor.V3_3=it87@7/in2\r\nSensor.VCore=it87@5/in0\r\n",
     Expect({900L, 3375L, na}, 40, 52, {na, 3.3, 2.976, 3.024, 1.584, 2.352}), "hwmon: it87 + coretemp"},
};

INSTANTIATE_TEST_SUITE_P(Machines, HwmonMachineTest, ::testing::ValuesIn(kMachines),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Faults mid-run ------------------------------------------------------------------------------

struct FaultCase {
  const char* name;
  std::function<void(FakeHwmonTree&)> fault;
  std::function<void(Readings&)> emptied;  // the readings the fault empties
  std::function<void(FakeHwmonTree&)> repair;  // puts the sensor back (maybe elsewhere), or nothing
  std::function<void(Readings&)> rescanned = nullptr;  // what the rules choose instead after the rescan
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class HwmonFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Each pass after the fault shows n/a for the faulty reading and the same values for the rest;
// once the sensor is back, the reading returns.
TEST_P(HwmonFaultTest, FaultyReadingIsEmptyOthersGoOn) {
  FakeHwmonTree tree;
  AddIt87WithCoretemp(tree);
  HwmonSource source(OptionsFor(tree));
  const Readings before = source.Read();
  Readings expected = before;
  GetParam().emptied(expected);

  GetParam().fault(tree);
  ExpectReadings(source.Read(), expected);
  if (GetParam().rescanned) GetParam().rescanned(expected);
  ExpectReadings(source.Read(), expected);  // the pass after the rescan

  if (GetParam().repair) {
    GetParam().repair(tree);
    source.Read();  // finds the file missing or gone and looks again
    ExpectReadings(source.Read(), before);
  }
}

const FaultCase kFaults[] = {
    {"FileDeleted", [](FakeHwmonTree& t) { t.Remove(2, "fan2_input"); }, [](Readings& r) { r[ReadingId::FanCpu] = {}; },
     [](FakeHwmonTree& t) { t.Input(2, "fan2", 3375); }},
    {"FileBecomesDirectory", [](FakeHwmonTree& t) { t.ReplaceWithDirectory(2, "temp1_input"); },
     [](Readings& r) { r[ReadingId::MbTemp] = {}; },
     [](FakeHwmonTree& t) {
       std::filesystem::remove(t.Path(2, "temp1_input"));
       t.Input(2, "temp1", 40000);
     }},
    {"FileHoldsNoNumber", [](FakeHwmonTree& t) { t.Write(2, "in0_input", "N/A"); }, [](Readings& r) { r[ReadingId::VCore] = {}; },
     [](FakeHwmonTree& t) { t.Input(2, "in0", 1232); }},
    // Files planted where a value file was: read without waiting and without end they would
    // hold up or flood the reader; they are refused and the reading shows n/a.
    {"FileBecomesFifo",
     [](FakeHwmonTree& t) {
       std::filesystem::remove(t.Path(2, "fan2_input"));
       ASSERT_EQ(::mkfifo(t.Path(2, "fan2_input").c_str(), 0600), 0);
     },
     [](Readings& r) { r[ReadingId::FanCpu] = {}; },
     [](FakeHwmonTree& t) {
       std::filesystem::remove(t.Path(2, "fan2_input"));
       t.Input(2, "fan2", 3375);
     }},
    {"FileBecomesLinkToDevZero",
     [](FakeHwmonTree& t) {
       std::filesystem::remove(t.Path(2, "in0_input"));
       std::filesystem::create_symlink("/dev/zero", t.Path(2, "in0_input"));
     },
     [](Readings& r) { r[ReadingId::VCore] = {}; },
     [](FakeHwmonTree& t) {
       std::filesystem::remove(t.Path(2, "in0_input"));
       t.Input(2, "in0", 1232);
     }},
    {"FileIsEmpty", [](FakeHwmonTree& t) { std::ofstream(t.Path(2, "in6_input"), std::ios::trunc); },
     [](Readings& r) { r[ReadingId::V5M] = {}; }, nullptr},
    // The driver is unloaded and loaded again under another number. In between, the rules fall
    // back to the board chip's processor input.
    {"ChipRemovedAndBackAsAnotherNumber", [](FakeHwmonTree& t) { t.RemoveChip(1); },
     [](Readings& r) { r[ReadingId::CpuTemp] = {}; },
     [](FakeHwmonTree& t) {
       t.AddChip(9, "coretemp", "platform/coretemp.1");
       t.Input(9, "temp1", 52000, "Package id 0");
     },
     [](Readings& r) {
       r.Set(ReadingId::CpuTemp, 45);  // it87 temp2
     }},
};

INSTANTIATE_TEST_SUITE_P(Faults, HwmonFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HwmonSourceTest, WholeTreeGoneGivesEmptyReadingsNotAnAbsentChip) {
  FakeHwmonTree tree;
  AddIt87WithCoretemp(tree);
  HwmonSource source(OptionsFor(tree));
  for (int n : {0, 1, 2}) tree.RemoveChip(n);
  const Readings r = source.Read();
  ExpectReadings(r, Expect({na, na, na}, na, na, {na, na, na, na, na, na}));
  ExpectReadings(source.Read(), r);
  EXPECT_EQ(source.Describe(), "hwmon: no sensors");
}

TEST(HwmonSourceTest, ChipLoadedLateIsFoundOnceTheRescanIntervalHasPassed) {
  FakeHwmonTree tree;
  AddK10tempOnly(tree);
  HwmonSource::Options options = OptionsFor(tree);
  options.rescanInterval = std::chrono::hours(1);
  HwmonSource late(options);
  HwmonSource prompt(OptionsFor(tree));
  tree.AddChip(4, "it87", "platform/it87.656");
  tree.Input(4, "fan1", 2000);
  EXPECT_EQ(WholeValue(late.Read(), ReadingId::FanChassis), na);  // not looked for again within the hour
  EXPECT_EQ(WholeValue(prompt.Read(), ReadingId::FanChassis), 2000L);
  EXPECT_EQ(prompt.Describe(), "hwmon: it87 + k10temp");
}

// --- --list-sensors ---------------------------------------------------------------------------------

struct ListingCase {
  const char* name;
  std::function<void(FakeHwmonTree&)> build;
  const char* ini;
  const char* expected;
};
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class ListSensorsTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListSensorsTest, PrintsEverySensorItsValueAndWhatItFeeds) {
  FakeHwmonTree tree;
  GetParam().build(tree);
  std::string text = ListSensorsText(tree.Root(), MappingFromIni(GetParam().ini));
  // The temporary root varies from run to run.
  for (std::size_t at; (at = text.find(tree.Root())) != std::string::npos;) text.replace(at, tree.Root().size(), "ROOT");
  EXPECT_EQ(text, GetParam().expected);
}

const ListingCase kListings[] = {
    {"Lm78WithLm75", BuildLm78Board, "",
     R"(hwmon0: lm78 (lm78.656)
  temp1  -   40.0 °C  Sensor.MBTemp (mainboard temperature)
  fan1   -  5000 rpm  Sensor.Fan1 (chassis fan)
  fan2   -     0 rpm  Sensor.Fan2 (CPU fan)
  fan3   -  7031 rpm  Sensor.Fan3 (power fan)
  in0    -   2.800 V  Sensor.VCore (vCore)
  in1    -   2.400 V  -
  in2    -   3.296 V  Sensor.V3_3 (+3.3 V)
  in3    -   3.024 V  Sensor.V5 (+5 V) = 5.008 V
  in4    -   3.152 V  Sensor.V12 (+12 V) = 12.017 V
  in5    -   3.408 V  Sensor.V12M (-12 V) = -12.013 V
  in6    -   3.312 V  Sensor.V5M (-5 V) = -5.009 V
hwmon1: lm75 (0-0049)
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
    {"It87WithCoretemp", AddIt87WithCoretemp, "",
     R"(hwmon0: acpitz (LNXTHERM:00)
  temp1  -  27.8 °C  -
hwmon1: coretemp (coretemp.0)
  temp1  Package id 0  52.0 °C  Sensor.CPUTemp (CPU temperature)
  temp2  Core 0        49.0 °C  -
  temp3  Core 1        50.5 °C  -
hwmon2: it87 (it87.656)
  temp1  -    40.0 °C  Sensor.MBTemp (mainboard temperature)
  temp2  -    45.0 °C  -
  temp3  -  -128.0 °C  -
  fan1   -   2250 rpm  Sensor.Fan1 (chassis fan)
  fan2   -   3375 rpm  Sensor.Fan2 (CPU fan)
  fan3   -      0 rpm  Sensor.Fan3 (power fan)
  in0    -    1.232 V  Sensor.VCore (vCore)
  in1    -    1.500 V  -
  in2    -    3.312 V  Sensor.V3_3 (+3.3 V)
  in3    -    2.976 V  Sensor.V5 (+5 V)
  in4    -    3.024 V  Sensor.V12 (+12 V)
  in5    -    1.584 V  Sensor.V12M (-12 V)
  in6    -    2.352 V  Sensor.V5M (-5 V)

Readings (settings key, sensor shown):
  Sensor.CPUTemp  coretemp/temp1
  Sensor.MBTemp   it87/temp1
  Sensor.Fan1     it87/fan1
  Sensor.Fan2     it87/fan2
  Sensor.Fan3     it87/fan3
  Sensor.VCore    it87/in0
  Sensor.V3_3     it87/in2
  Sensor.V5       it87/in3
  Sensor.V12      it87/in4
  Sensor.V12M     it87/in5
  Sensor.V5M      it87/in6
)"},
    {"K10tempOnly", AddK10tempOnly, "",
     R"(hwmon0: k10temp (0000:00:18.3)
  temp1  Tctl   71.2 °C  -
  temp2  Tdie   51.2 °C  Sensor.CPUTemp (CPU temperature)
  temp3  Tccd1  60.0 °C  -
hwmon1: nvme (nvme0)
  temp1  Composite  38.9 °C  -

Readings (settings key, sensor shown):
  Sensor.CPUTemp  k10temp/temp2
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
    {"SettingsWithProblems", AddIt87WithCoretemp,
     "Sensor.CPUTemp=coretemp/temp3\r\nSensor.Fan1=none\r\nSensor.Fan2=it87/fan9\r\nSensor.V5=it87/temp1\r\n"
     "Sensor.V12=it87/in4*4\r\n",
     R"(hwmon0: acpitz (LNXTHERM:00)
  temp1  -  27.8 °C  -
hwmon1: coretemp (coretemp.0)
  temp1  Package id 0  52.0 °C  -
  temp2  Core 0        49.0 °C  -
  temp3  Core 1        50.5 °C  Sensor.CPUTemp (CPU temperature)
hwmon2: it87 (it87.656)
  temp1  -    40.0 °C  Sensor.MBTemp (mainboard temperature)
  temp2  -    45.0 °C  -
  temp3  -  -128.0 °C  -
  fan1   -   2250 rpm  -
  fan2   -   3375 rpm  -
  fan3   -      0 rpm  Sensor.Fan3 (power fan)
  in0    -    1.232 V  Sensor.VCore (vCore)
  in1    -    1.500 V  -
  in2    -    3.312 V  Sensor.V3_3 (+3.3 V)
  in3    -    2.976 V  -
  in4    -    3.024 V  Sensor.V12 (+12 V) = 12.096 V
  in5    -    1.584 V  Sensor.V12M (-12 V)
  in6    -    2.352 V  Sensor.V5M (-5 V)

Readings (settings key, sensor shown):
  Sensor.CPUTemp  coretemp/temp3 (as set)
  Sensor.MBTemp   it87/temp1
  Sensor.Fan1     none (n/a)
  Sensor.Fan2     it87/fan9: no such sensor (n/a)
  Sensor.Fan3     it87/fan3
  Sensor.VCore    it87/in0
  Sensor.V3_3     it87/in2
  Sensor.V5       it87/temp1: a voltage reading takes an inN input (n/a)
  Sensor.V12      it87/in4*4 (as set)
  Sensor.V12M     it87/in5
  Sensor.V5M      it87/in6
)"},
    {"NoSensors", [](FakeHwmonTree&) {}, "",
     R"(No hardware-monitor sensors found under ROOT.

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
};

INSTANTIATE_TEST_SUITE_P(Trees, ListSensorsTest, ::testing::ValuesIn(kListings),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The same chip through the ports and through hwmon ------------------------------------------------

struct BoardCase {
  const char* name;
  sensors::BoardState state;
};
void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }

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

class PortsAndHwmonTest : public ::testing::TestWithParam<BoardCase> {};

// The readings, and so the window's texts, bars and alarms, are the same whichever way the
// LM78 is read.
TEST_P(PortsAndHwmonTest, SameChipStateGivesTheSameReadings) {
  const sensors::BoardState& state = GetParam().state;
  Readings viaPorts;
  {
    const sensors::PortDriverSession session(std::make_unique<sensors::SimulatedBoard>(state));
    ASSERT_TRUE(session.opened());
    viaPorts = PortSource().Read();
  }
  FakeHwmonTree tree;
  AddLm78Board(tree, state);
  HwmonSource source(OptionsFor(tree));
  ExpectReadings(source.Read(), viaPorts);
  EXPECT_EQ(source.Describe(), "hwmon: lm78 + lm75");
}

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
  for (const auto& c : cases)
    EXPECT_EQ(EffectiveSourceKind(c.simulate, c.option, c.setting), c.expected)
        << c.simulate << " " << (c.option ? SourceKindName(*c.option) : "-") << " " << c.setting;
}

// A stand-in for the LM78 port source: the selection only has to call it, or not.
class PortsStandIn final : public ReadingSource {
 public:
  Readings Read() override { return {}; }
  std::string Describe() const override { return "LM78 ports"; }
};

struct MadeSource {
  std::unique_ptr<ReadingSource> source;
  int portFactoryCalls = 0;
};

MadeSource Make(SourceKind kind, const FakeHwmonTree& tree) {
  MadeSource made;
  made.source = MakeReadingSource(kind, OptionsFor(tree), [&] {
    ++made.portFactoryCalls;
    return std::make_unique<PortsStandIn>();
  });
  return made;
}

TEST(SourceChoice, AutoTakesHwmonWhenItGivesAReadingElseThePorts) {
  const struct {
    const char* name;
    std::function<void(FakeHwmonTree&)> build;
    SourceKind kind;
    const char* description;
    int portCalls;
  } cases[] = {
      {"auto, CPU sensor only", AddK10tempOnly, SourceKind::Auto, "hwmon: k10temp", 0},
      {"auto, no sensors", [](FakeHwmonTree&) {}, SourceKind::Auto, "LM78 ports", 1},
      {"auto, only a disk's sensor",
       [](FakeHwmonTree& t) {
         t.AddChip(0, "nvme", "nvme0");
         t.Input(0, "temp1", 38850, "Composite");
       },
       SourceKind::Auto, "LM78 ports", 1},
      {"auto, the chosen sensors give nothing",
       [](FakeHwmonTree& t) {
         t.AddChip(0, "it87", "platform/it87.656");
         t.Input(0, "fan1", 0);
         t.Write(0, "temp1_input", "");
       },
       SourceKind::Auto, "LM78 ports", 1},
      {"hwmon, no sensors", [](FakeHwmonTree&) {}, SourceKind::Hwmon, "hwmon: no sensors", 0},
      {"ports, sensors there", AddIt87WithCoretemp, SourceKind::Ports, "LM78 ports", 1},
  };
  for (const auto& c : cases) {
    FakeHwmonTree tree;
    c.build(tree);
    const MadeSource made = Make(c.kind, tree);
    ASSERT_NE(made.source, nullptr) << c.name;
    EXPECT_EQ(made.source->Describe(), c.description) << c.name;
    EXPECT_EQ(made.portFactoryCalls, c.portCalls) << c.name;
  }
}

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

// The program's --list-sensors path: the tree named by the environment, the keys from VARNO.INI
// in the current directory.
TEST(SourceChoice, ListSensorsReadsTheSettingsFileInTheCurrentDirectory) {
  FakeHwmonTree tree;
  AddK10tempOnly(tree);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(tree.Root()).parent_path());
  std::ofstream("VARNO.INI") << "[Settings]\r\nSensor.CPUTemp=k10temp/temp1\r\nSensor.MBTemp=nvme/temp1\r\n";
  ::setenv(kHwmonRootVariable, tree.Root().c_str(), 1);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const int code = RunListSensors(out, stderr);
  ::unsetenv(kHwmonRootVariable);
  std::filesystem::current_path(previous);

  std::string text(4096, '\0');
  std::rewind(out);
  text.resize(std::fread(text.data(), 1, text.size(), out));
  std::fclose(out);
  EXPECT_EQ(code, 0);
  EXPECT_NE(text.find("  temp1  Tctl   71.2 \xC2\xB0" "C  Sensor.CPUTemp (CPU temperature)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Sensor.MBTemp   nvme/temp1 (as set)\n"), std::string::npos) << text;
}

// --- The program's options -------------------------------------------------------------------------

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

// Runs the program with no display at all, the hwmon root pointed at root.
ProgramRun RunProgram(const std::string& root, const std::string& arguments) {
  const std::string command = "cd '" + root + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                              kHwmonRootVariable + "='" + root + "' '" VARNO_PROGRAM "' " + arguments + " 2>&1";
  ProgramRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(ProgramOptions, ListSensorsRunsWithoutADisplayAndExitsZero) {
  FakeHwmonTree tree;
  AddIt87WithCoretemp(tree);
  const ProgramRun run = RunProgram(tree.Root(), "--list-sensors");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, ListSensorsText(tree.Root(), {}));
}

TEST(ProgramOptions, UnknownSourceIsRefusedWithExitCode2) {
  FakeHwmonTree tree;
  const ProgramRun run = RunProgram(tree.Root(), "--source=kernel --list-sensors");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output.rfind("varno: unknown source in '--source=kernel' (auto, hwmon or ports)\n", 0), 0u) << run.output;
}

}  // namespace
