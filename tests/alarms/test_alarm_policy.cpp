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
  int t;
  std::vector<std::pair<ReadingId, std::optional<double>>> set;
  std::string expect;
};

struct PolicyCase {
  const char* name;
  AlarmPolicyOptions options;
  std::vector<Step> steps;
};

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
constexpr std::optional<double> NA;

// A quiet machine: cool, fans not connected (n/a), supplies at their nominal values.
Readings QuietPass() {
  Readings r;
  r.chipPresent = true;
  r.Set(Cpu, 40.0);
  r.Set(Mb, 30.0);
  r.Set(ReadingId::VCore, 1.5);
  for (ReadingId id : kVoltageReadings)
    if (auto v = NominalVolts(id)) r.Set(id, *v);
  return r;
}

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

TEST_P(AlarmPolicyTable, FiresAsExpected) {
  const PolicyCase& c = GetParam();
  AlarmPolicy::TimePoint now{};
  AlarmPolicy policy([&now] { return now; });
  AlarmPolicyOptions options = c.options;
  Readings pass = QuietPass();
  for (const Step& step : c.steps) {
    now = AlarmPolicy::TimePoint{} + std::chrono::seconds(step.t);
    for (const auto& [id, value] : step.set) pass.Set(id, value);
    const AlarmDecision decision = policy.Evaluate(pass, options);
    std::string got;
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
    for (ReadingId id : decision.rearm) (id == Cpu ? options.cpuArmed : options.mbArmed) = true;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmPolicyTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PolicyCase>& info) { return info.param.name; });

TEST(AlarmPolicy, EventCarriesValueLimitAndCause) {
  AlarmPolicy::TimePoint now{};
  AlarmPolicy policy([&now] { return now; });
  Readings pass = QuietPass();
  pass.Set(Fan2, 3000.0);
  AlarmPolicyOptions options = Opts(0, -1, {0, 1000, 0}, 5);
  EXPECT_TRUE(policy.Evaluate(pass, options).fire.empty());
  pass.Set(Cpu, 87.0);
  pass.Set(Fan2, NA);
  pass.Set(ReadingId::V5M, -4.5);
  const AlarmDecision d = policy.Evaluate(pass, options);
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
  EXPECT_TRUE(policy.Evaluate(pass, options).fire.empty());
  pass.Set(Cpu, 50.0);
  EXPECT_TRUE(policy.Evaluate(pass, options).rearm.empty());

  pass.Set(Cpu, 90.0);
  options.cpuArmed = true;
  ASSERT_EQ(policy.Evaluate(pass, options).fire.size(), 1u);
  options.cpuArmed = true;  // the user's Save while still hot
  ASSERT_EQ(policy.Evaluate(pass, options).fire.size(), 1u);
  options.cpuArmed = false;
  pass.Set(Cpu, 83.0);
  EXPECT_EQ(policy.Evaluate(pass, options).rearm, std::vector<ReadingId>{Cpu});
}

}  // namespace
