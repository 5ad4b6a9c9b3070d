// SPDX-License-Identifier: GPL-3.0-or-later
// The optional alarm rules on a fake clock: delay, re-arming, fans, supplies, and the plain rule.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AlarmPolicy.h"

namespace {

using namespace std::chrono_literals;

// One cycle: at second t the listed readings change (others keep their last value); what fires
// or re-arms is written as "cpu_temp" (fires), "rearm cpu_temp", joined by ", "; "" for nothing.
struct Step {
  // Seconds from the fake clock's zero point, set before this step's Evaluate. The cases give
  // rising values, and a gap such as 4 to 9 is simply cycles that never ran.
  int t;
  // The change is written into one Readings that lives across steps, so a reading keeps its value
  // until a later step sets it again. An empty optional makes the reading n/a.
  std::vector<std::pair<ReadingId, std::optional<double>>> set;
  // Fired keys come before re-armed ones, because the test loop appends decision.fire first and
  // decision.rearm after.
  std::string expect;
};

struct PolicyCase {
  const char* name;
  AlarmPolicyOptions options;
  std::vector<Step> steps;
};

// Every case arms both temperature alarms and uses fixed limits of 85 for the CPU and 60 for the
// mainboard. With rearm -1, as the cases show, a fired alarm does not re-arm: in
// NoKeysFireAtOnceThenStaySilent the CPU falls to 70 and rises to 90 without firing again. Fan
// minimums default to zeros.
AlarmPolicyOptions Opts(int delay, int rearm, std::array<int, 3> fans = {}, int volts = 0) {
  AlarmPolicyOptions o;
  o.delay = std::chrono::seconds(delay);
  o.rearmC = rearm;
  o.fanMinRpm = fans;
  o.voltTolerancePercent = volts;
  o.cpuArmed = o.mbArmed = true;
  o.maxCpuC = 85;
  o.maxMbC = 60;
  return o;
}

constexpr auto Cpu = ReadingId::CpuTemp;
constexpr auto Mb = ReadingId::MbTemp;
constexpr auto Fan2 = ReadingId::FanCpu;
// An empty optional: a reading that could not be taken.
constexpr std::optional<double> NA;

// A quiet machine: cool, fans not connected (n/a), supplies at their nominal values.
Readings QuietPass() {
  // A cool pass with no reading at any limit, so each case fires only what its own steps change.
  Readings r;
  r.chipPresent = true;
  r.Set(Cpu, 40.0);
  r.Set(Mb, 30.0);
  r.Set(ReadingId::VCore, 1.5);
  // Each voltage reading with a nominal value starts exactly on it. VCore gets 1.5 separately
  // above, and VoltageTolerancePerRail moves it to 0.4 without an alarm.
  for (ReadingId id : kVoltageReadings)
    if (auto v = NominalVolts(id)) r.Set(id, *v);
  return r;
}

// Delay example from SpikeShorterThanDelayFiresNothing (delay 5). The CPU rises at 0, falls to 84
// at 5, which breaks the run, and is at 86 again from 6, so it fires at 11. In
// RearmWithHysteresisNoChatter (re-arm 2) only 83, that is 85 minus 2, re-arms; 84 never does. In
// FanBelowMinimumAfterSpeed, 1050 is not enough for 900 to fire again, but 1200 is.
const PolicyCase kCases[] = {
    {"NoKeysFireAtOnceThenStaySilent", Opts(0, -1),
     {{0, {{Cpu, 84.0}}, ""}, {1, {{Cpu, 85.0}}, "cpu_temp"}, {2, {}, ""}, {3, {{Cpu, 70.0}}, ""}, {4, {{Cpu, 90.0}}, ""}}},
    {"NoKeysBothAlarmsInOneCycleCpuFirst", Opts(0, -1), {{0, {{Cpu, 85.0}, {Mb, 60.0}}, "cpu_temp, mb_temp"}}},
    {"NoKeysNaIsNeverTested", Opts(0, -1), {{0, {{Cpu, NA}, {Mb, NA}}, ""}, {1, {{Cpu, 100.0}}, "cpu_temp"}}},
    {"SpikeShorterThanDelayFiresNothing", Opts(5, -1),
     {{0, {{Cpu, 90.0}}, ""},
      {1, {}, ""},
      {4, {}, ""},
      {5, {{Cpu, 84.0}}, ""},
      {6, {{Cpu, 86.0}}, ""},
      {10, {}, ""},
      {11, {}, "cpu_temp"}}},
    {"RiseThatStaysFiresOnceAfterDelay", Opts(3, -1),
     {{0, {{Cpu, 90.0}}, ""}, {1, {}, ""}, {2, {}, ""}, {3, {}, "cpu_temp"}, {4, {}, ""}, {9, {}, ""}}},
    {"NaBreaksTheRun", Opts(2, -1),
     {{0, {{Mb, 70.0}}, ""}, {1, {{Mb, NA}}, ""}, {2, {{Mb, 70.0}}, ""}, {3, {}, ""}, {4, {}, "mb_temp"}}},
    {"RearmWithHysteresisNoChatter", Opts(0, 2),
     {{0, {{Cpu, 84.0}}, ""},
      {1, {{Cpu, 85.0}}, "cpu_temp"},
      {2, {{Cpu, 84.0}}, ""},
      {3, {{Cpu, 85.0}}, ""},
      {4, {{Cpu, 84.0}}, ""},
      {5, {{Cpu, 85.0}}, ""},
      {6, {{Cpu, 83.0}}, "rearm cpu_temp"},
      {7, {{Cpu, 84.0}}, ""},
      {8, {{Cpu, 85.0}}, "cpu_temp"}}},
    {"RearmThenDelayAgain", Opts(2, 5),
     {{0, {{Cpu, 90.0}}, ""}, {2, {}, "cpu_temp"}, {3, {{Cpu, 80.0}}, "rearm cpu_temp"}, {4, {{Cpu, 90.0}}, ""},
      {6, {}, "cpu_temp"}}},
    {"FanBelowMinimumAfterSpeed", Opts(0, -1, {0, 1000, 0}),
     {{0, {{Fan2, 0.0}}, ""},
      {1, {{Fan2, 1500.0}}, ""},
      {2, {{Fan2, 900.0}}, "fan_cpu"},
      {3, {{Fan2, 1050.0}}, ""},
      {4, {{Fan2, 900.0}}, ""},
      {5, {{Fan2, 1200.0}}, ""},
      {6, {{Fan2, 800.0}}, "fan_cpu"}}},
    {"FanNaAfterSpeed", Opts(0, -1, {0, 1000, 0}), {{0, {{Fan2, 2000.0}}, ""}, {1, {{Fan2, NA}}, "fan_cpu"}, {2, {}, ""}}},
    {"FanNeverSpunStaysSilent", Opts(0, -1, {500, 1000, 500}),
     {{0, {{Fan2, 0.0}}, ""}, {1, {{Fan2, NA}}, ""}, {2, {{Fan2, 0.0}}, ""}}},
    {"FanDelayIgnoresShortDip", Opts(3, -1, {0, 1000, 0}),
     {{0, {{Fan2, 2000.0}}, ""}, {1, {{Fan2, 0.0}}, ""}, {2, {{Fan2, 2000.0}}, ""}, {3, {{Fan2, 0.0}}, ""},
      {6, {}, "fan_cpu"}}},
    {"VoltageTolerancePerRail", Opts(0, -1, {}, 5),
     {{0, {{ReadingId::V12, 12.55}, {ReadingId::V3_3, 3.14}}, ""},
      {1, {{ReadingId::V12, 12.65}}, "v12"},
      {2, {{ReadingId::V12M, -11.3}, {ReadingId::V5, 4.7}}, "v5, v12m"},
      {3, {{ReadingId::V3_3, 3.1}, {ReadingId::V5M, -5.2}}, "v3_3"},
      {4, {{ReadingId::VCore, 0.4}, {ReadingId::V5M, NA}}, ""}}},
    {"VoltageBackInRangeFiresAgain", Opts(0, -1, {}, 10),
     {{0, {{ReadingId::V5, 4.4}}, "v5"}, {1, {{ReadingId::V5, 4.6}}, ""}, {2, {{ReadingId::V5, 4.4}}, ""},
      {3, {{ReadingId::V5, 4.8}}, ""}, {4, {{ReadingId::V5, 4.4}}, "v5"}}},
    {"NoFanOrVoltageAlarmWithoutTheirKeys", Opts(0, -1),
     {{0, {{Fan2, 2000.0}, {ReadingId::V12, 10.0}}, ""}, {1, {{Fan2, NA}, {ReadingId::V12, 14.0}}, ""}}},
};

class AlarmPolicyTable : public testing::TestWithParam<PolicyCase> {};

// Each case gets a fresh policy and clock, so no state carries from one case to the next.
TEST_P(AlarmPolicyTable, FiresAsExpected) {
  const PolicyCase& c = GetParam();
  AlarmPolicy::TimePoint now{};
  // The clock lambda captures now by reference, so assigning now in the loop moves time for the
  // policy.
  AlarmPolicy policy([&now] { return now; });
  // A copy, because the loop below switches the armed flags the way the caller would.
  AlarmPolicyOptions options = c.options;
  Readings pass = QuietPass();
  for (const Step& step : c.steps) {
    now = AlarmPolicy::TimePoint{} + std::chrono::seconds(step.t);
    for (const auto& [id, value] : step.set) pass.Set(id, value);
    const AlarmDecision decision = policy.Evaluate(pass, options);
    std::string got;
    // Joins items with ", " and adds no separator before the first one.
    auto add = [&got](std::string item) { got += (got.empty() ? "" : ", ") + item; };
    for (const AlarmEvent& e : decision.fire) add(InfoOf(e.id).key);
    for (ReadingId id : decision.rearm) add(std::string("rearm ") + InfoOf(id).key);
    EXPECT_EQ(got, step.expect) << "at second " << step.t;
    // What the alarm's caller does: a fired temperature alarm switches itself off, a re-armed
    // one on.
    for (const AlarmEvent& e : decision.fire) {
      if (e.id == Cpu) options.cpuArmed = false;
      if (e.id == Mb) options.mbArmed = false;
    }
    // Every id re-armed in these cases is a temperature, so any id other than Cpu stands for the
    // mainboard.
    for (ReadingId id : decision.rearm) (id == Cpu ? options.cpuArmed : options.mbArmed) = true;
  }
}

// Test names come from each case's name, so the names within one table must be unique and valid as
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, AlarmPolicyTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PolicyCase>& info) { return info.param.name; });

TEST(AlarmPolicy, EventCarriesValueLimitAndCause) {
  AlarmPolicy::TimePoint now{};
  AlarmPolicy policy([&now] { return now; });
  Readings pass = QuietPass();
  pass.Set(Fan2, 3000.0);
  AlarmPolicyOptions options = Opts(0, -1, {0, 1000, 0}, 5);
  // This first pass records that the fan has turned. FanNeverSpunStaysSilent shows that an n/a fan
  // with no earlier speed fires nothing.
  EXPECT_TRUE(policy.Evaluate(pass, options).fire.empty());
  pass.Set(Cpu, 87.0);
  pass.Set(Fan2, NA);
  pass.Set(ReadingId::V5M, -4.5);
  const AlarmDecision d = policy.Evaluate(pass, options);
  // The vector is compared as a whole, so the order matters. The CPU event carries its value 87
  // against the 85 limit. The lost fan carries no value and its 1000 minimum. The V5M event
  // carries -4.5, which is 10% off and so outside 5%, against -5.0.
  const std::vector<AlarmEvent> expected = {{Cpu, AlarmCause::Temperature, 87.0, 85.0},
                                            {Fan2, AlarmCause::FanLost, std::nullopt, 1000.0},
                                            {ReadingId::V5M, AlarmCause::Voltage, -4.5, -5.0}};
  EXPECT_EQ(d.fire, expected);
}

TEST(AlarmPolicy, RearmsOnlyWhatItSwitchedOff) {
  // An alarm the user switched off by hand stays off, however far the temperature falls; one
  // switched on again by the user while hot fires again at once, as the plain alarm does.
  AlarmPolicy::TimePoint now{};
  AlarmPolicy policy([&now] { return now; });
  Readings pass = QuietPass();
  AlarmPolicyOptions options = Opts(0, 2);
  options.cpuArmed = false;
  pass.Set(Cpu, 90.0);
  // Disarmed by the user: 90 does not fire.
  EXPECT_TRUE(policy.Evaluate(pass, options).fire.empty());
  pass.Set(Cpu, 50.0);
  // The policy never switched this alarm off, so falling to 50 does not re-arm it.
  EXPECT_TRUE(policy.Evaluate(pass, options).rearm.empty());

  pass.Set(Cpu, 90.0);
  options.cpuArmed = true;
  ASSERT_EQ(policy.Evaluate(pass, options).fire.size(), 1u);
  options.cpuArmed = true;  // the user's Save while still hot
  // With delay 0, an alarm armed while still hot fires on each pass.
  ASSERT_EQ(policy.Evaluate(pass, options).fire.size(), 1u);
  options.cpuArmed = false;
  pass.Set(Cpu, 83.0);
  // Once the caller has disarmed it after a fire, 83 (85 minus 2) re-arms it.
  EXPECT_EQ(policy.Evaluate(pass, options).rearm, std::vector<ReadingId>{Cpu});
}

// The inputs of the sensor devices: a board chip with a temperature (crit 100 °C), a fan and a
// supply, and a drive's temperature.
std::shared_ptr<const SensorInputLayout> InputLayout() {
  auto layout = std::make_shared<SensorInputLayout>();
  // Each input's first field indexes this list. Its key is the device's first string, a slash and
  // the input name, for example nct6798-isa-0290/temp2.
  layout->devices = {{"nct6798-isa-0290", "nct6798", "", "", "Mainboard (nct6798)"},
                     {"nvme-pci-0100", "nvme", "", "Samsung SSD 980", "Drive"}};
  layout->inputs = {{0, "temp2", "CPUTIN", InputUnit::Celsius, false, true, true, true},
                    {0, "fan2", "", InputUnit::Rpm, true, false, false, true},
                    {0, "in4", "", InputUnit::Volts, true, true, false, true},
                    {1, "temp1", "Composite", InputUnit::Celsius, false, false, false, false}};
  return layout;
}

SensorInputs QuietInputs() {
  SensorInputs inputs;
  inputs.layout = InputLayout();
  // Values follow the layout's input order. Only temp2 has a crit, at 100. Every value sits inside
  // the limits InputOpts sets: 40<85, 1200>400, 0.8<1.0<1.2 and 35<70.
  inputs.values.resize(4);
  inputs.values[0].value = 40.0;
  inputs.values[0].crit = 100.0;
  inputs.values[1].value = 1200.0;
  inputs.values[2].value = 1.0;
  inputs.values[3].value = 35.0;
  return inputs;
}

// One input change in a step: its index, its value, its chip's alarm flag.
struct InputSet {
  std::size_t input;
  std::optional<double> value;
  // Defaults to false, so listing an input without a flag also clears the flag from an earlier
  // step.
  bool alarm = false;
};

// At second t the listed inputs change; what fires is written as "KEY CAUSE", joined by ", ".
struct InputStep {
  int t;
  std::vector<InputSet> set;
  std::string expect;
};

struct InputPolicyCase {
  const char* name;
  InputAlarmOptions options;
  std::vector<InputStep> steps;
};

InputAlarmOptions InputOpts(int delay, int rearm, bool chipLimits) {
  InputAlarmOptions o;
  o.delay = std::chrono::seconds(delay);
  o.rearmC = rearm;
  o.chipLimits = chipLimits;
  // Limits are looked up by input key. in4 has both a high and a low limit, which
  // BothSidesOfARange exercises.
  o.high = {{"nct6798-isa-0290/temp2", 85.0}, {"nvme-pci-0100/temp1", 70.0}, {"nct6798-isa-0290/in4", 1.2}};
  o.low = {{"nct6798-isa-0290/fan2", 400.0}, {"nct6798-isa-0290/in4", 0.8}};
  return o;
}

// No limits of its own: only the chip's crit and alarm flag can fire, and only when chipLimits is
// on.
InputAlarmOptions OnlyChipLimits(bool on) {
  InputAlarmOptions o;
  o.chipLimits = on;
  return o;
}

const char* CauseName(InputAlarmCause cause) {
  switch (cause) {
    case InputAlarmCause::High: return "high";
    case InputAlarmCause::Low: return "low";
    case InputAlarmCause::Crit: return "crit";
    case InputAlarmCause::ChipFlag: return "flag";
  }
  // Reached only for a value outside the enum's four cases.
  return "?";
}

// In RearmByAlarmRearmDegreesPerInput (re-arm 3), temp2 with limit 85 is ready again at 82 but not
// at 83. The drive, with limit 70, stays not ready at 68, so only the board fires at step 4.
// Without a re-arm setting, the fan's low limit of 400 needs 420: 410 is not enough. In
// CritWithChipLimitsOn, 96 does not make crit ready again, while 94 does. In
// OwnLimitBeforeChipFlag, in4 at 1.3 is reported as high, not as its flag.
const InputPolicyCase kInputCases[] = {
    // Compared as shown, to a tenth of a degree: 84.96 reads 85.0 and reaches 85.
    {"HighLimitReachedAsShownFiresOnce", InputOpts(0, -1, false),
     {{0, {{0, 84.94}}, ""}, {1, {{0, 84.96}}, "nct6798-isa-0290/temp2 high"}, {2, {{0, 90.0}}, ""}}},
    {"UnderLowLimitAStoppedFanToo", InputOpts(0, -1, false),
     {{0, {{1, 400.0}}, ""}, {1, {{1, 399.0}}, "nct6798-isa-0290/fan2 low"}, {2, {{1, 0.0}}, ""}}},
    {"BothSidesOfARange", InputOpts(0, -1, false),
     {{0, {{2, 1.25}}, "nct6798-isa-0290/in4 high"}, {1, {{2, 1.0}}, ""}, {2, {{2, 0.7}}, "nct6798-isa-0290/in4 low"}}},
    {"NaReachesNoLimit", InputOpts(0, -1, false), {{0, {{1, std::nullopt}, {0, std::nullopt}}, ""}}},
    {"TwoInputsAtOnceInLayoutOrder", InputOpts(0, -1, false),
     {{0, {{3, 75.0}, {0, 95.0}}, "nct6798-isa-0290/temp2 high, nvme-pci-0100/temp1 high"},
      {1, {{1, 100.0}}, "nct6798-isa-0290/fan2 low"}}},
    {"DelayPerInput", InputOpts(3, -1, false),
     {{0, {{0, 90.0}}, ""},
      {2, {{3, 80.0}}, ""},
      {3, {}, "nct6798-isa-0290/temp2 high"},
      {4, {{3, 60.0}}, ""},
      {5, {{3, 80.0}}, ""},
      {7, {}, ""},
      {8, {}, "nvme-pci-0100/temp1 high"}}},
    {"SpikeShorterThanDelayFiresNothing", InputOpts(2, -1, false),
     {{0, {{1, 100.0}}, ""}, {1, {{1, 1200.0}}, ""}, {2, {{1, 100.0}}, ""}, {3, {}, ""}, {4, {}, "nct6798-isa-0290/fan2 low"}}},
    {"RearmByAlarmRearmDegreesPerInput", InputOpts(0, 3, false),
     {{0, {{0, 90.0}, {3, 75.0}}, "nct6798-isa-0290/temp2 high, nvme-pci-0100/temp1 high"},
      {1, {{0, 83.0}, {3, 68.0}}, ""},  // neither 3 degrees below its limit
      {2, {{0, 86.0}, {3, 71.0}}, ""},
      {3, {{0, 82.0}, {3, 68.0}}, ""},  // the board's is ready again, the drive's not
      {4, {{0, 86.0}, {3, 71.0}}, "nct6798-isa-0290/temp2 high"}}},
    {"RearmWithoutAlarmRearmIsFivePerCent", InputOpts(0, -1, false),
     {{0, {{1, 300.0}}, "nct6798-isa-0290/fan2 low"},
      {1, {{1, 410.0}}, ""},
      {2, {{1, 300.0}}, ""},
      {3, {{1, 420.0}}, ""},
      {4, {{1, 300.0}}, "nct6798-isa-0290/fan2 low"}}},
    {"ChipFlagWithChipLimitsOn", OnlyChipLimits(true),
     {{0, {{2, 1.0, true}}, "nct6798-isa-0290/in4 flag"}, {1, {}, ""}, {2, {{2, 1.0, false}}, ""},
      {3, {{2, 1.0, true}}, "nct6798-isa-0290/in4 flag"}}},
    {"ChipFlagAndCritIgnoredWithChipLimitsOff", OnlyChipLimits(false),
     {{0, {{2, 1.0, true}, {0, 120.0}}, ""}, {1, {}, ""}}},
    {"CritWithChipLimitsOn", OnlyChipLimits(true),
     {{0, {{0, 99.9}}, ""}, {1, {{0, 100.0}}, "nct6798-isa-0290/temp2 crit"}, {2, {{0, 96.0}}, ""},
      {3, {{0, 94.0}}, ""}, {4, {{0, 101.0}}, "nct6798-isa-0290/temp2 crit"}}},
    {"OwnLimitBeforeChipFlag", InputOpts(0, -1, true),
     {{0, {{2, 1.3, true}}, "nct6798-isa-0290/in4 high"}, {1, {{2, 1.0, true}}, ""}}},
};

class InputAlarmPolicyTable : public testing::TestWithParam<InputPolicyCase> {};

TEST_P(InputAlarmPolicyTable, FiresAsExpected) {
  const InputPolicyCase& c = GetParam();
  AlarmPolicy::TimePoint now{};
  AlarmPolicy policy([&now] { return now; });
  SensorInputs inputs = QuietInputs();
  for (const InputStep& step : c.steps) {
    now = AlarmPolicy::TimePoint{} + std::chrono::seconds(step.t);
    for (const InputSet& set : step.set) {
      inputs.values[set.input].value = set.value;
      // The flag is written for every listed input, whether or not the value changed.
      inputs.values[set.input].alarm = set.alarm;
    }
    std::string got;
    for (const InputAlarmEvent& e : policy.EvaluateInputs(inputs, c.options))
      got += (got.empty() ? "" : ", ") + e.key + " " + CauseName(e.cause);
    EXPECT_EQ(got, step.expect) << "at second " << step.t;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InputAlarmPolicyTable, testing::ValuesIn(kInputCases),
                         [](const testing::TestParamInfo<InputPolicyCase>& info) { return info.param.name; });

TEST(InputAlarmPolicy, EventCarriesInputValueAndLimit) {
  AlarmPolicy::TimePoint now{};
  AlarmPolicy policy([&now] { return now; });
  SensorInputs inputs = QuietInputs();
  inputs.values[1].value = 350.0;
  inputs.values[0].value = 100.0;
  inputs.values[2].alarm = true;
  const std::vector<InputAlarmEvent> expected = {
      {0, "nct6798-isa-0290/temp2", InputAlarmCause::High, 100.0, 85.0},
      {1, "nct6798-isa-0290/fan2", InputAlarmCause::Low, 350.0, 400.0},
      {2, "nct6798-isa-0290/in4", InputAlarmCause::ChipFlag, 1.0, std::nullopt}};
  // The events follow input order. The flag event carries the input's value 1.0 and no limit. The
  // fan's carries its low limit, 400.
  EXPECT_EQ(policy.EvaluateInputs(inputs, InputOpts(0, -1, true)), expected);
}

TEST(InputAlarmPolicy, ReadingsAndInputsKeepSeparateRuns) {
  // The eleven readings' alarms are untouched by the inputs', and a new scan (a new layout with
  // the same keys) keeps each input's state.
  AlarmPolicy::TimePoint now{};
  AlarmPolicy policy([&now] { return now; });
  Readings pass = QuietPass();
  pass.Set(Cpu, 90.0);
  SensorInputs inputs = QuietInputs();
  inputs.values[0].value = 90.0;
  const AlarmPolicyOptions options = Opts(0, -1);
  // Only temp2 at 90 crosses its own limit.
  ASSERT_EQ(policy.EvaluateInputs(inputs, InputOpts(0, -1, false)).size(), 1u);
  // The CPU reading fires even though temp2 just did, because readings and inputs keep separate
  // runs.
  EXPECT_EQ(policy.Evaluate(pass, options).fire.size(), 1u);
  // A new layout object with the same keys stands for a new scan.
  inputs.layout = InputLayout();
  // Nothing fires again, because temp2's state is kept under its key, not tied to the layout
  // object.
  EXPECT_TRUE(policy.EvaluateInputs(inputs, InputOpts(0, -1, false)).empty());
}

}  // namespace
