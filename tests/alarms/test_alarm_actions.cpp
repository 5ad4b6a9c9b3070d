// SPDX-License-Identifier: GPL-3.0-or-later
// What an alarm does beyond its box: the command (split, arguments, environment, failures), the
// log, the notification's fallback to the box, and the alarm step with the optional keys.
#include <gtest/gtest.h>

#include <QPointer>
#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <functional>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "AlarmBoxes.h"
#include "AlarmCommand.h"
#include "AlarmLog.h"
#include "AlarmRunner.h"
#include "AlarmSettings.h"
#include "Components.h"
#include "IniFile.h"
#include "MessageBoxes.h"
#include "SettingsRecord.h"

namespace {

using Args = std::vector<std::string>;

// Delivers events until done() holds or ms have passed; whether it holds.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() >= ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

struct SplitCase {
  const char* text;
  std::optional<Args> expect;
};

class SplitCommand : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommand, FollowsTheQuoteRule) { EXPECT_EQ(SplitAlarmCommand(GetParam().text), GetParam().expect); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommand,
    testing::Values(SplitCase{"/usr/bin/logger", Args{"/usr/bin/logger"}},
                    SplitCase{"  prog\t a   b ", Args{"prog", "a", "b"}},
                    SplitCase{"\"/opt/my tools/alarm\" 'two words' x\"y z\"", Args{"/opt/my tools/alarm", "two words", "xy z"}},
                    SplitCase{"prog \"\" ''", Args{"prog", "", ""}},
                    SplitCase{"prog $HOME; rm -rf * | cat \\n", Args{"prog", "$HOME;", "rm", "-rf", "*", "|", "cat", "\\n"}},
                    SplitCase{"prog \"it's\"", Args{"prog", "it's"}},
                    SplitCase{"prog \"open", std::nullopt}, SplitCase{"", std::nullopt}, SplitCase{"   ", std::nullopt},
                    SplitCase{"\"\" arg", std::nullopt}));

// What the log line says was done, for the readings' alarms and the inputs' (no sound, no switch).
struct DoneCase {
  AlarmActions actions;
  const char* expect;
};

class AlarmDone : public testing::TestWithParam<DoneCase> {};

TEST_P(AlarmDone, NamesEachStepInItsOrder) { EXPECT_EQ(AlarmDoneText(GetParam().actions), GetParam().expect); }

INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmDone,
    testing::Values(DoneCase{{}, ""},
                    DoneCase{{.box = true, .boxFree = true}, "box"},
                    DoneCase{{.notify = true, .switchedOff = true}, "notification, switched off"},
                    DoneCase{{.command = true, .commandFree = true, .notify = true, .sound = true, .box = true,
                              .boxFree = true, .line = true, .switchedOff = true},
                             "command, notification, sound, box, line, switched off"},
                    DoneCase{{.command = true, .box = true}, "command not started (still running), box already open"},
                    DoneCase{{.command = true, .commandFree = true, .notify = true, .line = true},
                             "command, notification, line"},
                    DoneCase{{.sound = true, .box = true, .switchedOff = true}, "sound, box already open, switched off"}));

TEST(AlarmLog, KeepsTheLast200AndFormatsEachLine) {
  AlarmLog log;
  log.setEchoToStderr(false);
  const std::string first = log.Add(0, ReadingId::V12, 11.234, 12.0, "box");
  EXPECT_NE(first.find("  v12  11.23 V  limit 12.00 V  box"), std::string::npos) << first;
  EXPECT_NE(log.Add(0, ReadingId::FanCpu, std::nullopt, 1000, "command").find("fan_cpu  n/a  limit 1000 rpm  command"),
            std::string::npos);
  for (int i = 0; i < 250; ++i) log.Add(i, ReadingId::CpuTemp, 80 + i % 10, 85, "box");
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), AlarmLog::kCapacity);
  EXPECT_NE(lines.front().find("cpu_temp  " + std::to_string(80 + 50 % 10) + " \xC2\xB0" "C"), std::string::npos);
  EXPECT_EQ(log.Generation(), 252u);
}

// Runs the alarm step for a list of passes on its own thread, one second apart on a fake clock.
bool AnyBoxPending();

class RunnerThread final : public TThread {
 public:
  RunnerThread(AlarmTargets targets, std::vector<Readings> passes, int pauseMs = 0, std::vector<SensorInputs> inputs = {})
      : targets_(std::move(targets)), passes_(std::move(passes)), inputs_(std::move(inputs)), pauseMs_(pauseMs),
        runner_([this] { return now_; }) {
    Start();
  }
  ~RunnerThread() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override {
    for (std::size_t i = 0; i < passes_.size(); ++i) {
      if (Terminated()) return;
      runner_.Check(*this, targets_, passes_[i], i < inputs_.size() ? inputs_[i] : SensorInputs{});
      now_ += std::chrono::seconds(1);
      // A user who closes every box at once: the next pass comes after the boxes are closed.
      while (!Terminated() && AnyBoxPending()) Sleep(5);
      if (pauseMs_ > 0) Sleep(pauseMs_);
    }
  }

 private:
  AlarmTargets targets_;
  std::vector<Readings> passes_;
  std::vector<SensorInputs> inputs_;
  int pauseMs_;
  AlarmPolicy::TimePoint now_{};
  AlarmRunner runner_;
};

// The inputs of the tests' sensor device.
constexpr const char* kBoardTemp = "nct6798-isa-0290/temp2";
constexpr const char* kBoardFan = "nct6798-isa-0290/fan2";

bool AnyBoxPending() {
  for (const ReadingInfo& info : kReadingTable)
    if (AlarmBoxPending(info.id)) return true;
  return AlarmBoxPending(std::string(kBoardTemp)) || AlarmBoxPending(std::string(kBoardFan));
}

// A board chip's temperature and fan with the given values.
SensorInputs BoardInputs(double tempC, double fanRpm) {
  static const auto layout = [] {
    auto l = std::make_shared<SensorInputLayout>();
    l->devices = {{"nct6798-isa-0290", "nct6798", "", "", "Mainboard (nct6798)"}};
    l->inputs = {{0, "temp2", "CPUTIN", InputUnit::Celsius}, {0, "fan2", "", InputUnit::Rpm}};
    return std::shared_ptr<const SensorInputLayout>(l);
  }();
  SensorInputs inputs;
  inputs.layout = layout;
  inputs.values.resize(2);
  inputs.values[0].value = tempC;
  inputs.values[1].value = fanRpm;
  return inputs;
}

// The warning box's text for a temperature alarm, with its value line (Celsius).
QString TempBox(const char* message, int value, int limit) {
  return QString::fromLatin1(message) + QStringLiteral("\n%1\u00B0C (limit %2\u00B0C)").arg(value).arg(limit);
}

Readings Hot(double cpu, double mb = 30) {
  Readings r;
  r.chipPresent = true;
  r.Set(ReadingId::CpuTemp, cpu);
  r.Set(ReadingId::MbTemp, mb);
  return r;
}

class RunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    Settings.MaxCPUT = 85;
    Settings.MaxMBT = 60;
    Settings.CPUEn = true;
    Settings.MBEn = true;
    Settings.PlayW = false;
    Settings.MesUnits = true;
    LoadAlarmSettings(TAsciiIniFileFromText(""), AlarmSettings);
    TheAlarmLog().Clear();
    TheAlarmLog().setEchoToStderr(false);
    platform::setBoxHook([this](platform::BoxKind, const QString&, const QString& text) {
      boxes << text;
      return platform::BoxResult::Ok;
    });
    cpuBox.setChecked(true);
    mbBox.setChecked(true);
  }
  void TearDown() override {
    platform::setBoxHook({});
    LoadAlarmSettings(TAsciiIniFileFromText(""), AlarmSettings);
    LoadInputAlarmSettings(TAsciiIniFileFromText(""), AlarmSettings);
  }
  static TAsciiIniFile TAsciiIniFileFromText(const std::string& keys) {
    return TAsciiIniFile::FromText("VARNO.INI", "[Settings]\n" + keys);
  }
  void run(std::vector<Readings> passes, int pauseMs = 0, std::vector<SensorInputs> inputs = {}) {
    AlarmTargets t;
    t.CPUEnBox = [box = QPointer<TCheckBox>(&cpuBox)] { return box.data(); };
    t.MBEnBox = [box = QPointer<TCheckBox>(&mbBox)] { return box.data(); };
    t.Notice = [this](const QString& text) { notices << text; };
    RunnerThread thread(t, std::move(passes), pauseMs, std::move(inputs));
    thread.WaitFor();
    EXPECT_TRUE(WaitUntil([] { return !AnyBoxPending(); }));
    QCoreApplication::processEvents();
  }
  QStringList logWhat() const {
    QStringList what;
    for (const std::string& line : TheAlarmLog().Lines()) what << QString::fromStdString(line).section("  ", 1);
    return what;
  }
  TCheckBox cpuBox, mbBox;
  QStringList boxes, notices;
};

TEST_F(RunnerTest, WithoutKeysThePlainAlarmRunsAndIsLogged) {
  run({Hot(84), Hot(85), Hot(90)});
  EXPECT_EQ(boxes, QStringList{TempBox(kCPUAlarmText, 85, 85)});
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_FALSE(cpuBox.isChecked());
  EXPECT_EQ(logWhat(), QStringList{QStringLiteral("cpu_temp  85 \u00B0C  limit 85 \u00B0C  box")});
}

TEST_F(RunnerTest, InputAlarmsEachGetTheirOwnBoxAfterTheReadings) {
  LoadInputAlarmSettings(TAsciiIniFileFromText(std::string("Limit.") + kBoardFan + "=low:400\nLimit." + kBoardTemp +
                                               "=85\n"),
                         AlarmSettings);
  // The CPU's plain alarm and both inputs in the first pass; the fan comes back, then stops.
  run({Hot(90), Hot(40), Hot(40), Hot(40)}, 0,
      {BoardInputs(86, 350), BoardInputs(86, 350), BoardInputs(86, 1200), BoardInputs(86, 0)});
  const QString tempBox = QStringLiteral("CPUTIN on Mainboard (nct6798) has reached its limit: 86.0 \u00B0C (limit 85.0 \u00B0C) !!!");
  const QString fanBox = QStringLiteral("fan2 on Mainboard (nct6798) is under its limit: %1 rpm (limit 400 rpm) !!!");
  EXPECT_EQ(boxes, (QStringList{TempBox(kCPUAlarmText, 90, 85), tempBox, fanBox.arg(350), fanBox.arg(0)}));
  EXPECT_EQ(logWhat(), (QStringList{QStringLiteral("cpu_temp  90 \u00B0C  limit 85 \u00B0C  box"),
                                    QStringLiteral("nct6798-isa-0290/temp2 CPUTIN (Mainboard (nct6798))  86.0 \u00B0C  "
                                                   "limit 85.0 \u00B0C  box"),
                                    QStringLiteral("nct6798-isa-0290/fan2 fan2 (Mainboard (nct6798))  350 rpm  limit 400 rpm  box"),
                                    QStringLiteral("nct6798-isa-0290/fan2 fan2 (Mainboard (nct6798))  0 rpm  limit 400 rpm  box")}));
  // An input's alarm has no switch: the readings' switches are as the CPU's alarm left them.
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_TRUE(Settings.MBEn.load());
}

TEST_F(RunnerTest, InputLimitsStayInCelsiusWithFahrenheitShown) {
  // The Sensors window shows its inputs in their own units: a limit of 85 is 85 °C, never 85 °F,
  // and the box says so whatever MesUnits says.
  Settings.MesUnits = false;
  Settings.CPUEn = false;
  LoadInputAlarmSettings(TAsciiIniFileFromText(std::string("Limit.") + kBoardTemp + "=85\n"), AlarmSettings);
  run({Hot(40), Hot(40)}, 0, {BoardInputs(84.5, 1200), BoardInputs(85, 1200)});
  EXPECT_EQ(boxes, QStringList{QStringLiteral(
                       "CPUTIN on Mainboard (nct6798) has reached its limit: 85.0 \u00B0C (limit 85.0 \u00B0C) !!!")});
}

TEST_F(RunnerTest, InputAlarmsAreLookedAtOnlyWithTheirKeys) {
  // The chip flags the fan and the temperature is over any limit, but no key asks.
  SensorInputs flagged = BoardInputs(120, 0);
  flagged.values[1].alarm = true;
  flagged.values[0].crit = 100;
  run({Hot(40)}, 0, {flagged});
  EXPECT_TRUE(boxes.isEmpty());
  EXPECT_TRUE(TheAlarmLog().Lines().empty());

  LoadInputAlarmSettings(TAsciiIniFileFromText("ChipLimits=True\n"), AlarmSettings);
  run({Hot(40)}, 0, {flagged});
  EXPECT_EQ(boxes, (QStringList{
                       QStringLiteral("CPUTIN on Mainboard (nct6798) has reached its critical value: 120.0 \u00B0C "
                                      "(critical 100.0 \u00B0C) !!!"),
                       QStringLiteral("fan2 on Mainboard (nct6798) is flagged by its chip: 0 rpm !!!")}));
}

TEST_F(RunnerTest, DelayAndRearmWithBoxAndSwitch) {
  LoadAlarmSettings(TAsciiIniFileFromText("AlarmDelay=2\nAlarmRearm=3\n"), AlarmSettings);
  run({Hot(90), Hot(90), Hot(90), Hot(84), Hot(82), Hot(86), Hot(86), Hot(86)});
  // Fires at the third cycle, re-arms at 82, fires again two seconds into the next run.
  EXPECT_EQ(boxes, (QStringList{TempBox(kCPUAlarmText, 90, 85), TempBox(kCPUAlarmText, 86, 85)}));
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_EQ(TheAlarmLog().Lines().size(), 2u);
}

TEST_F(RunnerTest, NotifyWithoutServiceFallsBackToTheBoxAndSaysSoOnce) {
  // No session bus at all for this process: nothing can answer.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varno-test-bus");
  LoadAlarmSettings(TAsciiIniFileFromText("AlarmNotify=notify\nFan2Min=1000\n"), AlarmSettings);
  Readings fanLost = Hot(90, 70);
  fanLost.Set(ReadingId::FanCpu, std::nullopt);
  Readings fanOk = Hot(40);
  fanOk.Set(ReadingId::FanCpu, 2000.0);
  run({fanOk, fanLost});
  QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 3, 5000);
  EXPECT_EQ(boxes, (QStringList{TempBox(kCPUAlarmText, 90, 85), TempBox(kMBAlarmText, 70, 60),
                                "The CPU fan reads n/a after having a speed !!!"}));
  EXPECT_EQ(notices, QStringList{"No desktop notification service: alarms are shown in a box"});
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_FALSE(mbBox.isChecked());
  EXPECT_EQ(logWhat().first(), QStringLiteral("cpu_temp  90 \u00B0C  limit 85 \u00B0C  notification, switched off"));
}

TEST_F(RunnerTest, CommandRunsOncePerAlarmAndItsFailureIsANotice) {
  QTemporaryDir dir;
  const QString out = dir.filePath("calls");
  LoadAlarmSettings(TAsciiIniFileFromText("VoltTolerance=5\nAlarmCommand=/bin/sh -c 'echo \"$0 $1 $2\" >> " +
                                          out.toStdString() + "; exit 2'\n"),
                    AlarmSettings);
  Readings low = Hot(40);
  low.Set(ReadingId::V5, 4.5);
  run({low, low, low});
  QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 5000);
  QTest::qWait(200);
  EXPECT_EQ(notices, QStringList{"Alarm command failed (exit status 2): /bin/sh"});
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("v5 4.50 5.00\n"));
  EXPECT_EQ(boxes, QStringList{"The +5 V supply is out of range: 4.50 V (nominal 5.00 V) !!!"});
}

// A script that records its arguments and the three variables, one per line, then exits with
// the status given by its first argument.
class CommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    script = dir.filePath("record.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nout=\"$(dirname \"$0\")/calls\"\nstatus=$1\nshift\n"
            "for a in \"$@\"; do echo \"arg:$a\" >> \"$out\"; done\n"
            "echo \"env:$VARNO_READING|$VARNO_VALUE|$VARNO_LIMIT\" >> \"$out\"\nexit $status\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QStringList calls() const {
    QFile f(dir.filePath("calls"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  // Runs the call and waits until the program has ended (its output or its failure is there).
  void run(const std::string& command, const QStringList& expectFailures) {
    const auto call = MakeAlarmCommandCall(command, "cpu_temp", "87", "85");
    ASSERT_TRUE(call);
    ASSERT_TRUE(StartAlarmCommand(ReadingId::CpuTemp, *call, 30, [this](const QString& text) { failures << text; }));
    // A process is done when it has reported or left its record, and its reading is free again.
    QTRY_VERIFY_WITH_TIMEOUT(failures.size() == expectFailures.size() && (failures.size() > 0 || !calls().isEmpty()), 5000);
    EXPECT_TRUE(WaitUntil([] { return !AlarmCommandRunning(ReadingId::CpuTemp); }));
    QTest::qWait(100);  // nothing more arrives
    EXPECT_EQ(failures, expectFailures);
  }
  QTemporaryDir dir;
  QString script;
  QStringList failures;
};

TEST_F(CommandTest, GetsKeyValueLimitAsArgumentsAndEnvironment) {
  run("'" + script.toStdString() + "' 0 \"a b\" '$HOME'", {});
  EXPECT_EQ(calls(), (QStringList{"arg:a b", "arg:$HOME", "arg:cpu_temp", "arg:87", "arg:85", "env:cpu_temp|87|85"}));
}

TEST_F(CommandTest, NonZeroExitIsReported) {
  run(script.toStdString() + " 3", {QStringLiteral("Alarm command failed (exit status 3): ") + script});
  EXPECT_EQ(calls().size(), 4);
}

TEST_F(CommandTest, ProgramThatCannotStartIsReported) {
  const std::string missing = dir.filePath("no-such-program").toStdString();
  run(missing, {QStringLiteral("Alarm command could not start: ") + QString::fromStdString(missing)});
}

// Processes of a process group that are alive (not zombies), from /proc.
int LiveInGroup(pid_t group) {
  int live = 0;
  QDir proc(QStringLiteral("/proc"));
  for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    entry.toInt(&number);
    if (!number) continue;
    QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(stat.readAll());
    // pid (comm) state ppid pgrp ...: the name may hold spaces, so count from its closing ")".
    const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    if (fields.size() > 2 && fields[0] != QLatin1String("Z") && fields[2].toInt() == group) ++live;
  }
  return live;
}

// A command that hangs, and starts a child that hangs too, in a script that records each start.
class HangingCommandTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    script = dir.filePath("hang.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + extra + "echo $$ >> \"$(dirname \"$0\")/starts\"\nsleep 1000 &\nsleep 1000\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  void TearDown() override {
    EndAlarmCommands();
    RunnerTest::TearDown();
  }
  std::vector<pid_t> starts() const {
    std::vector<pid_t> groups;
    QFile f(dir.filePath("starts"));
    if (!f.open(QIODevice::ReadOnly)) return groups;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (!line.isEmpty()) groups.push_back(line.toInt());
    return groups;
  }
  int liveGroups() const {
    int n = 0;
    for (const pid_t g : starts()) n += LiveInGroup(g) > 0 ? 1 : 0;
    return n;
  }
  QByteArray extra;
  QTemporaryDir dir;
  QString script;
};

// A re-arming alarm that fires every other cycle for 6 s with a command that never ends: never
// more than one command runs, each is ended at its 1 s limit (with what it started), a new one
// starts only after that, the alarms in between are logged as not started, and the program's
// end leaves nothing running.
TEST_F(HangingCommandTest, OneAtATimeEndedAtItsLimitAndNoneLeftAtTheEnd) {
  LoadAlarmSettings(TAsciiIniFileFromText("AlarmRearm=2\nAlarmCommandTimeout=1\nAlarmCommand=" + script.toStdString() +
                                          "\n"),
                    AlarmSettings);
  std::vector<Readings> passes;
  for (int i = 0; i < 30; ++i) {
    passes.push_back(Hot(90));
    passes.push_back(Hot(80));
  }
  int mostAtOnce = 0;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] { mostAtOnce = std::max(mostAtOnce, liveGroups()); });
  sampler.start(50);
  run(passes, 100);  // 60 passes, 6 s
  sampler.stop();

  const std::size_t started = starts().size();
  // At least a second one: the first was ended at its limit (a loaded machine may not fit a third).
  EXPECT_GE(started, 2u) << "a command at its limit was not ended, so no new one could start";
  EXPECT_LE(started, 6u) << "commands piled up";
  EXPECT_EQ(mostAtOnce, 1);
  const int notStarted = logWhat().filter(QStringLiteral("command not started (still running)")).size();
  EXPECT_EQ(notStarted + static_cast<int>(started), logWhat().size()) << logWhat().join('\n').toStdString();
  EXPECT_GE(notStarted, 20);
  EXPECT_TRUE(notices.contains(QStringLiteral("Alarm command ended after its time limit of 1 s: ") + script))
      << notices.join('\n').toStdString();

  EndAlarmCommands();
  for (const pid_t g : starts())
    EXPECT_TRUE(WaitUntil([g] { return LiveInGroup(g) == 0; }, 1000)) << "group " << g << " outlived the program's end";
  EXPECT_FALSE(AlarmCommandRunning(ReadingId::CpuTemp));
}

class StubbornCommandTest : public HangingCommandTest {
 protected:
  void SetUp() override {
    extra = "trap '' TERM\n";  // SIGTERM does nothing to it
    HangingCommandTest::SetUp();
  }
};

// The program's end: SIGTERM first, then SIGKILL for what ignores it, within the grace.
TEST_F(StubbornCommandTest, EndedWithTheProgramEvenWhenItIgnoresSigterm) {
  const auto call = MakeAlarmCommandCall(script.toStdString(), "mb_temp", "70", "60");
  ASSERT_TRUE(call);
  ASSERT_TRUE(StartAlarmCommand(ReadingId::MbTemp, *call, 30, nullptr));
  EXPECT_FALSE(StartAlarmCommand(ReadingId::MbTemp, *call, 30, nullptr)) << "a second one of the same reading";
  // The script, its child and its own sleep.
  ASSERT_TRUE(WaitUntil([this] { return !starts().empty() && LiveInGroup(starts().front()) == 3; }, 15000));
  QElapsedTimer took;
  took.start();
  EndAlarmCommands();
  EXPECT_LT(took.elapsed(), kAlarmCommandKillGraceMs + 1000);
  // SIGKILL is certain but not instant: a killed process may still be on its way out for a moment.
  EXPECT_TRUE(WaitUntil([this] { return LiveInGroup(starts().front()) == 0; }, 1000))
      << LiveInGroup(starts().front()) << " left in the group";
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(HangingCommandTest, OnePerInputBesideTheReadingsAndAllEndedAtTheEnd) {
  const auto call = MakeAlarmCommandCall(script.toStdString(), kBoardFan, "350", "400");
  ASSERT_TRUE(call);
  ASSERT_TRUE(StartAlarmCommand(std::string(kBoardFan), *call, 30, nullptr));
  EXPECT_FALSE(StartAlarmCommand(std::string(kBoardFan), *call, 30, nullptr)) << "a second one of the same input";
  EXPECT_TRUE(StartAlarmCommand(std::string(kBoardTemp), *call, 30, nullptr)) << "another input's";
  EXPECT_TRUE(StartAlarmCommand(ReadingId::FanCpu, *call, 30, nullptr)) << "a reading's";
  EXPECT_TRUE(AlarmCommandRunning(std::string(kBoardFan)));
  ASSERT_TRUE(WaitUntil([this] { return liveGroups() == 3; }, 15000));
  EndAlarmCommands();
  EXPECT_TRUE(WaitUntil([this] { return liveGroups() == 0; }, 1000)) << liveGroups() << " groups left";
  EXPECT_FALSE(AlarmCommandRunning(std::string(kBoardFan)));
  EXPECT_FALSE(AlarmCommandRunning(std::string(kBoardTemp)));
  EXPECT_EQ(starts().size(), 3u);
}

}  // namespace
