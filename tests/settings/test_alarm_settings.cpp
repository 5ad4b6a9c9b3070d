// SPDX-License-Identifier: GPL-3.0-or-later
// The optional alarm keys: their load from VARNO.INI (off when missing or unusable) and their bounds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AlarmSettings.h"
#include "IniFile.h"

namespace {

// The off cases expect 0 for the delay, fan minimums and tolerance, -1 for rearm and Box for
// notify. commandTimeout keeps its default unless a case sets it.
struct Loaded {
  int delay, rearm, fan1, fan2, fan3, tolerance;
  AlarmNotifyMode notify;
  std::string command;
  bool active;
  int commandTimeout = kDefaultAlarmCommandTimeout;
};

struct AlarmKeysCase {
  const char* name;
  const char* ini;
  Loaded expect;
};

// Values that are out of range or malformed fall back just as missing ones do. AllSet shows that
// surrounding blanks and a leading + are accepted and that the command is trimmed.
const AlarmKeysCase kCases[] = {
    {"NoKeysAllOff", "[Settings]\nMaxCPUT=85\n", {0, -1, 0, 0, 0, 0, AlarmNotifyMode::Box, "", false}},
    {"EmptyValuesAllOff",
     "[Settings]\nAlarmDelay=\nAlarmRearm=\nFan1Min=\nVoltTolerance=\nAlarmNotify=\nAlarmCommand=\n",
     {0, -1, 0, 0, 0, 0, AlarmNotifyMode::Box, "", false}},
    {"AllSet",
     "[Settings]\nAlarmDelay=10\nAlarmRearm=3\nFan1Min=800\nFan2Min= +1200 \nFan3Min=0\nVoltTolerance=5\n"
     "AlarmNotify=Both\nAlarmCommand=  /usr/bin/logger -t varno  \nAlarmCommandTimeout=5\n",
     {10, 3, 800, 1200, 0, 5, AlarmNotifyMode::Both, "/usr/bin/logger -t varno", true, 5}},
    {"OutOfBoundsAndGarbageAreOff",
     "[Settings]\nAlarmDelay=3601\nAlarmRearm=0\nFan1Min=-5\nFan2Min=12abc\nFan3Min=100001\nVoltTolerance=51\n"
     "AlarmNotify=popup\nAlarmCommandTimeout=0\n",
     {0, -1, 0, 0, 0, 0, AlarmNotifyMode::Box, "", false}},
    {"UpperBoundsKept",
     "[Settings]\nAlarmDelay=3600\nAlarmRearm=100\nFan3Min=100000\nVoltTolerance=50\nAlarmNotify=NOTIFY\n"
     "AlarmCommandTimeout=86400\n",
     {3600, 100, 0, 0, 100000, 50, AlarmNotifyMode::Notify, "", true, 86400}},
    {"CommandTimeoutTooLongIsTheDefault", "[Settings]\nAlarmCommandTimeout=86401\n",
     {0, -1, 0, 0, 0, 0, AlarmNotifyMode::Box, "", false}},
    {"DelayAloneIsActive", "[Settings]\nAlarmDelay=1\n", {1, -1, 0, 0, 0, 0, AlarmNotifyMode::Box, "", true}},
    {"CommandAloneIsActive", "[Settings]\nAlarmCommand=true\n", {0, -1, 0, 0, 0, 0, AlarmNotifyMode::Box, "true", true}},
};

class AlarmKeys : public testing::TestWithParam<AlarmKeysCase> {};

TEST_P(AlarmKeys, LoadAsExpected) {
  const AlarmKeysCase& c = GetParam();
  TAlarmSettings s;
  // Markers that a load must overwrite.
  s.AlarmDelay = 99;
  s.AlarmRearm = 99;
  for (auto& fan : s.FanMin) fan = 99;
  s.VoltTolerance = 99;
  s.AlarmNotify = AlarmNotifyMode::Notify;
  s.setAlarmCommand("marker");
  s.AlarmCommandTimeout = 99;
  LoadAlarmSettings(TAsciiIniFile::FromText("VARNO.INI", c.ini), s);
  EXPECT_EQ(s.AlarmDelay.load(), c.expect.delay);
  EXPECT_EQ(s.AlarmRearm.load(), c.expect.rearm);
  EXPECT_EQ(s.FanMin[0].load(), c.expect.fan1);
  EXPECT_EQ(s.FanMin[1].load(), c.expect.fan2);
  EXPECT_EQ(s.FanMin[2].load(), c.expect.fan3);
  EXPECT_EQ(s.VoltTolerance.load(), c.expect.tolerance);
  EXPECT_EQ(s.AlarmNotify.load(), c.expect.notify);
  EXPECT_EQ(s.AlarmCommand(), c.expect.command);
  // DelayAloneIsActive and CommandAloneIsActive show that a nonzero delay alone, or a command
  // alone, is enough to make this true.
  EXPECT_EQ(s.AnyActive(), c.expect.active);
  // The default is expected when the key is missing, is 0, or is above 86400.
  EXPECT_EQ(s.AlarmCommandTimeout.load(), c.expect.commandTimeout);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmKeys, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<AlarmKeysCase>& info) { return info.param.name; });

// A 5010-character command keeps only its first kMaxAlarmCommandLength characters.
TEST(AlarmKeys, CommandIsBounded) {
  TAlarmSettings s;
  const std::string longCommand = "/bin/echo " + std::string(5000, 'x');
  LoadAlarmSettings(TAsciiIniFile::FromText("VARNO.INI", "[Settings]\nAlarmCommand=" + longCommand + "\n"), s);
  EXPECT_EQ(s.AlarmCommand(), longCommand.substr(0, kMaxAlarmCommandLength));
}

// A Limit. value: what it sets, or the start of why it is refused.
struct LimitCase {
  const char* text;
  std::optional<double> low, high;
  const char* error;  // nullptr: accepted
};

// A plain number is a high limit, high: and low: prefixes match in any case, and LOW..HIGH may
// leave either side empty. Exponents, units, commas, nan, a third part and a low above the high
// are refused.
const LimitCase kLimitCases[] = {
    {"85", std::nullopt, 85.0, nullptr},
    {" +85.5 ", std::nullopt, 85.5, nullptr},
    {"high:85", std::nullopt, 85.0, nullptr},
    {"HIGH: 70", std::nullopt, 70.0, nullptr},
    {"low:400", 400.0, std::nullopt, nullptr},
    {"Low:-12.6", -12.6, std::nullopt, nullptr},
    {"30..85", 30.0, 85.0, nullptr},
    {" 0.9 .. 1.4 ", 0.9, 1.4, nullptr},
    {"..70", std::nullopt, 70.0, nullptr},
    {"400..", 400.0, std::nullopt, nullptr},
    {"-12.6..-11.4", -12.6, -11.4, nullptr},
    {"85..85", 85.0, 85.0, nullptr},
    {"85..30", std::nullopt, std::nullopt, "has its low limit above"},
    {"..", std::nullopt, std::nullopt, "is not a limit"},
    {"hot", std::nullopt, std::nullopt, "is not a limit"},
    {"85C", std::nullopt, std::nullopt, "is not a limit"},
    {"1e3", std::nullopt, std::nullopt, "is not a limit"},
    {"low:", std::nullopt, std::nullopt, "is not a limit"},
    {"mid:50", std::nullopt, std::nullopt, "is not a limit"},
    {"30..85..90", std::nullopt, std::nullopt, "is not a limit"},
    {"nan", std::nullopt, std::nullopt, "is not a limit"},
    {"30,5", std::nullopt, std::nullopt, "is not a limit"},
};

TEST(InputLimit, ParsesEveryForm) {
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<InputLimit> limit = ParseInputLimit(c.text, error);
    if (c.error == nullptr) {
      ASSERT_TRUE(limit.has_value()) << error;
      EXPECT_EQ(*limit, (InputLimit{c.low, c.high}));
    } else {
      EXPECT_FALSE(limit.has_value());
      // rfind with position 0 returns 0 only when the message starts with the expected text.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

// Limit. keys match in any case and the part after the prefix is lowercased. An empty value drops
// the key, and keys without the prefix, such as Limitless, are ignored.
TEST(InputLimit, LoadKeepsEveryLimitKeyAndChipLimits) {
  TAlarmSettings s;
  LoadInputAlarmSettings(TAsciiIniFile::FromText("VARNO.INI",
                                                 "[Settings]\nlimit.NCT6798-isa-0290/fan2=low:400\nMaxCPUT=85\n"
                                                 "Limit.k10temp-pci-00c3/temp1=..90\nLimit.nvme-pci-0100/temp1=\n"
                                                 "ChipLimits=true\nLimitless=5\n"),
                         s);
  const InputLimits expected = {{"nct6798-isa-0290/fan2", InputLimit{400.0, std::nullopt}},
                                {"k10temp-pci-00c3/temp1", InputLimit{std::nullopt, 90.0}}};
  EXPECT_EQ(*s.Limits(), expected);
  EXPECT_TRUE(s.ChipLimits.load());
  EXPECT_TRUE(s.InputAlarmsActive());
  // The readings' own policy is not switched on by these keys.
  EXPECT_FALSE(s.AnyActive());

  // A second load without limit keys empties the map and turns ChipLimits off, so each load
  // replaces the earlier one rather than merging with it.
  LoadInputAlarmSettings(TAsciiIniFile::FromText("VARNO.INI", "[Settings]\nMaxCPUT=85\n"), s);
  EXPECT_TRUE(s.Limits()->empty());
  EXPECT_FALSE(s.ChipLimits.load());
  EXPECT_FALSE(s.InputAlarmsActive());
}

// The message quotes the value's first 40 characters followed by "...", lists the accepted forms,
// and names the key and the path given to FromText.
TEST(InputLimit, BadValueStopsTheLoadNamingKeyAndFile) {
  TAlarmSettings s;
  const std::string value = "way too hot " + std::string(100, 'x');
  try {
    LoadInputAlarmSettings(
        TAsciiIniFile::FromText("/home/me/VARNO.INI", "[Settings]\nLimit.coretemp-isa-0000/temp1=" + value + "\n"), s);
    // Reached only if no exception was thrown.
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message, "'" + value.substr(0, 40) + "...' is not a limit (write HIGH, high:HIGH, low:LOW or LOW..HIGH)"
                           " (Limit.coretemp-isa-0000/temp1 in /home/me/VARNO.INI)");
  }
}

}  // namespace
