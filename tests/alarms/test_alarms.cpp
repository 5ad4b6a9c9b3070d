// SPDX-License-Identifier: GPL-3.0-or-later
// Temperature alarms: limits, order, disarming, the sound and the wait for its end, the box, stopping.
#include <gtest/gtest.h>

#include <QPointer>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AlarmBoxes.h"
#include "Alarms.h"
#include "Components.h"
#include "MessageBoxes.h"
#include "SettingsRecord.h"
#include "TAudioDevice.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using PlayState = TAudioDevice::PlayState;

// What the fake audio backend was asked to do, and how its sounds end.
struct FakeAudio {
  enum class Ending {
    After,      // the sound ends normally ms after play
    Never,      // the sound never ends
    FailAfter,  // the device reports an error ms after play, and never the end
    LoadFails,  // the file cannot be played (no output device)
  };
  Ending ending = Ending::After;
  int ms = 50;
  int created = 0;
  QStringList calls;  // "load <path>", "rewind", "play", "stop", in order
  Clock::time_point playedAt;
};

class FakeBackend final : public TAudioDevice::Backend {
 public:
  explicit FakeBackend(FakeAudio& audio) : audio_(audio) { ++audio_.created; }

  bool load(const QString& path) override {
    audio_.calls << QStringLiteral("load ") + path;
    return audio_.ending != FakeAudio::Ending::LoadFails;
  }
  void rewind() override { audio_.calls << QStringLiteral("rewind"); }
  void play() override {
    audio_.calls << QStringLiteral("play");
    audio_.playedAt = Clock::now();
    if (audio_.ending == FakeAudio::Ending::Never) return;
    const bool failed = audio_.ending == FakeAudio::Ending::FailAfter;
    QTimer::singleShot(audio_.ms, &timers_, [this, failed, play = ++plays_] {
      if (play == plays_ && onEnded) onEnded(failed);
    });
  }
  void stop() override {
    audio_.calls << QStringLiteral("stop");
    ++plays_;  // a stopped sound reports no end
  }

 private:
  FakeAudio& audio_;
  QObject timers_;
  int plays_ = 0;
};

// Calls CheckAlarms from its own thread, as the monitoring cycle does.
class AlarmThread final : public TThread {
 public:
  AlarmThread(AlarmTargets targets, std::optional<int> cpuC, std::optional<int> mainboardC, int cycles = 1)
      : targets_(std::move(targets)), cpuC_(cpuC), mainboardC_(mainboardC), cycles_(cycles) {
    Start();
  }
  ~AlarmThread() override {
    Terminate();
    WaitFor();
  }
  // Valid once Finished() is true.
  Clock::time_point finishedAt() const { return finishedAt_; }

 protected:
  void Execute() override {
    for (int i = 0; i < cycles_ && !Terminated(); ++i) CheckAlarms(*this, targets_, cpuC_, mainboardC_);
    finishedAt_ = Clock::now();
  }

 private:
  AlarmTargets targets_;
  std::optional<int> cpuC_;
  std::optional<int> mainboardC_;
  int cycles_;
  Clock::time_point finishedAt_;
};

// One box as the recorder saw it, with what was true at that moment.
struct ShownBox {
  platform::BoxKind kind;
  QString title;
  QString text;
  Clock::time_point at;
  bool cpuArmed;
  bool mbArmed;
  PlayState sound;
};

// Runs a nested event loop (as an open box does) until done() is true.
void spinUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  tick.start(5);
  if (!done()) loop.exec();
}

const QString kCPUText = QStringLiteral("Your CPU temperature is out of range !!!");
const QString kMBText = QStringLiteral("Your MB temperature is out of range !!!");

class AlarmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings.MesUnits = true;
    Settings.TempAdj = 0;
    Settings.MaxCPUT = 85;
    Settings.MaxMBT = 60;
    Settings.CPUEn = true;
    Settings.MBEn = true;
    Settings.PlayW = false;
    Settings.setCPUWav("");
    Settings.setMBWav("");
    TAudioDevice::setBackendFactory([this] { return std::make_unique<FakeBackend>(audio); });
    platform::setBoxHook([this](platform::BoxKind kind, const QString& title, const QString& text) {
      boxes.push_back({kind, title, text, Clock::now(), Settings.CPUEn.load(), Settings.MBEn.load(), device.State()});
      if (onBox) onBox(boxes.size());
      return platform::BoxResult::Cancel;
    });
    cpuBox.setChecked(true);
    mbBox.setChecked(true);
    ASSERT_TRUE(sounds.isValid());
  }
  void TearDown() override {
    waitForBoxes();  // nothing left pending for the next test
    platform::setBoxHook({});
    TAudioDevice::setBackendFactory({});
  }

  AlarmTargets targets() {
    AlarmTargets t;
    t.AudioD1 = &device;
    t.CPUEnBox = [box = QPointer<TCheckBox>(&cpuBox)] { return box.data(); };
    t.MBEnBox = [box = QPointer<TCheckBox>(&mbBox)] { return box.data(); };
    return t;
  }

  // Runs the alarm step `cycles` times on a monitoring thread and waits for it; a wait that
  // does not end within 5 s is ended by terminating the thread and fails the test.
  void runAlarms(std::optional<int> cpuC, std::optional<int> mainboardC, int cycles = 1) {
    AlarmThread thread(targets(), cpuC, mainboardC, cycles);
    bool hung = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      hung = true;
      thread.Terminate();
    });
    watchdog.start(5000);
    thread.WaitFor();
    EXPECT_FALSE(hung) << "the alarm step did not return";
    waitForBoxes();
  }

  // The GUI thread shows the queued alarms after the thread has gone on: waits until every
  // alarm's box has been closed (at most 5 s).
  static void waitForBoxes() {
    const auto limit = Clock::now() + 5s;
    const auto allClosed = [] { return !AlarmBoxPending(ReadingId::CpuTemp) && !AlarmBoxPending(ReadingId::MbTemp); };
    spinUntil([&] { return allClosed() || Clock::now() >= limit; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(allClosed()) << "an alarm's box never came or never closed";
  }

  QString soundFile(const QString& name) {
    const QString path = sounds.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    return path;
  }

  // The boxes' messages (their first lines).
  QStringList boxTexts() const {
    QStringList texts;
    for (const auto& box : boxes) texts << box.text.section(QLatin1Char('\n'), 0, 0);
    return texts;
  }

  FakeAudio audio;
  TAudioDevice device;
  TCheckBox cpuBox;
  TCheckBox mbBox;
  QTemporaryDir sounds;
  std::vector<ShownBox> boxes;
  std::function<void(std::size_t)> onBox;  // runs inside the box, before it is closed
};

// ---- which alarm fires ----

struct LimitCase {
  const char* name;
  bool celsiusDisplay;
  std::int16_t tempAdj;
  std::int16_t maxCPUT;
  std::int16_t maxMBT;
  bool cpuEn;
  bool mbEn;
  std::optional<int> cpuC;
  std::optional<int> mainboardC;
  QStringList fired;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class AlarmLimitTest : public AlarmTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(AlarmLimitTest, FiresWhenTheValueReachesTheLimit) {
  const LimitCase& c = GetParam();
  Settings.MesUnits = c.celsiusDisplay;
  Settings.TempAdj = c.tempAdj;
  Settings.MaxCPUT = c.maxCPUT;
  Settings.MaxMBT = c.maxMBT;
  Settings.CPUEn = c.cpuEn;
  Settings.MBEn = c.mbEn;
  runAlarms(c.cpuC, c.mainboardC);
  EXPECT_EQ(boxTexts(), c.fired);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.kind, platform::BoxKind::Warning);
    EXPECT_EQ(box.title, QStringLiteral("Warning"));
  }
}

const QStringList kNone;
const QStringList kCPU{kCPUText};
const QStringList kMB{kMBText};
const QStringList kBoth{kCPUText, kMBText};

INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmLimitTest,
    ::testing::Values(
        LimitCase{"CpuAtLimit", true, 0, 85, 60, true, true, 85, 20, kCPU},
        LimitCase{"CpuOneBelow", true, 0, 85, 60, true, true, 84, 20, kNone},
        LimitCase{"MainboardAtLimit", true, 0, 85, 60, true, true, 40, 60, kMB},
        LimitCase{"MainboardOneBelow", true, 0, 85, 60, true, true, 40, 59, kNone},
        LimitCase{"BothReached", true, 0, 85, 60, true, true, 90, 70, kBoth},
        // Shown as 185 F; the limit is in Celsius whatever the display unit.
        LimitCase{"FahrenheitDisplayAt85C", false, 0, 85, 60, true, true, 85, 20, kCPU},
        LimitCase{"FahrenheitDisplayAt86F", false, 0, 85, 60, true, true, 30, 20, kNone},
        // The cycle passes 77 + 8 for the CPU; the mainboard's 53 stays uncorrected (61 would fire).
        LimitCase{"TempAdjForCpuOnly", true, 8, 85, 60, true, true, 85, 53, kCPU},
        LimitCase{"NegativeLimitReached", true, 0, -5, 60, true, true, -5, 20, kCPU},
        LimitCase{"NegativeLimitMissed", true, 0, -5, 60, true, true, -6, 20, kNone},
        LimitCase{"CpuAbove255", true, 0, 300, 60, true, true, 300, 20, kCPU},
        LimitCase{"NegativeMainboard", true, 0, 85, -10, true, true, 20, -10, kMB},
        LimitCase{"UnreadCpuNotTested", true, 0, -128, 60, true, true, std::nullopt, 20, kNone},
        LimitCase{"UnreadMainboardNotTested", true, 0, 85, -128, true, true, 20, std::nullopt, kNone},
        LimitCase{"CpuSwitchedOff", true, 0, 85, 60, false, true, 99, 70, kMB},
        LimitCase{"MainboardSwitchedOff", true, 0, 85, 60, true, false, 99, 70, kCPU}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// ---- disarming and order ----

TEST_F(AlarmTest, FiredAlarmsSwitchOffInRecordAndDialogAndStaySilent) {
  runAlarms(90, 70, 3);
  ASSERT_EQ(boxTexts(), kBoth);
  // Disarmed only after its box was closed.
  EXPECT_TRUE(boxes[0].cpuArmed);
  EXPECT_FALSE(boxes[1].cpuArmed);
  EXPECT_TRUE(boxes[1].mbArmed);
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_FALSE(Settings.MBEn.load());
  EXPECT_FALSE(cpuBox.isChecked());
  EXPECT_FALSE(mbBox.isChecked());

  // Still above the limits in later cycles: silent until switched on again.
  runAlarms(90, 70, 2);
  EXPECT_EQ(boxes.size(), 2u);
  Settings.MBEn = true;
  runAlarms(90, 70);
  EXPECT_EQ(boxTexts(), (QStringList{kCPUText, kMBText, kMBText}));
}

TEST_F(AlarmTest, AlarmThatDidNotFireKeepsItsSwitch) {
  runAlarms(90, 20);
  EXPECT_EQ(boxTexts(), kCPU);
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_FALSE(cpuBox.isChecked());
  EXPECT_TRUE(Settings.MBEn.load());
  EXPECT_TRUE(mbBox.isChecked());
}

TEST_F(AlarmTest, SecondBoxComesOnlyAfterTheFirstIsClosed) {
  std::size_t boxesWhileFirstOpen = 0;
  Clock::time_point firstClosed;
  onBox = [&](std::size_t n) {
    if (n != 1) return;
    // Keep the CPU box open for a while, delivering events as an open box does.
    const auto until = Clock::now() + 300ms;
    spinUntil([&] {
      boxesWhileFirstOpen = std::max(boxesWhileFirstOpen, boxes.size());
      return Clock::now() >= until;
    });
    firstClosed = Clock::now();
  };
  runAlarms(90, 70);
  ASSERT_EQ(boxTexts(), kBoth);
  EXPECT_EQ(boxesWhileFirstOpen, 1u);
  EXPECT_GE(boxes[1].at, firstClosed);
}

// ---- the sound ----

TEST_F(AlarmTest, WithoutPlayWTheAudioDeviceIsNotTouched) {
  // A device that already holds a sound: closing or reloading it would show in the calls.
  device.setFileName(soundFile(QStringLiteral("old.wav")));
  ASSERT_TRUE(device.Load());
  audio.calls.clear();
  Settings.setCPUWav(soundFile(QStringLiteral("cpu.wav")).toStdString());

  runAlarms(90, 70);
  EXPECT_EQ(boxTexts(), kBoth);
  EXPECT_TRUE(audio.calls.isEmpty()) << audio.calls.join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(device.State(), PlayState::Stopped);
  EXPECT_EQ(audio.created, 1);
}

TEST_F(AlarmTest, WithoutPlayWTheAudioStackIsNeverCreated) {
  Settings.setCPUWav(soundFile(QStringLiteral("cpu.wav")).toStdString());
  runAlarms(90, 70);
  EXPECT_EQ(boxTexts(), kBoth);
  EXPECT_EQ(audio.created, 0);
  EXPECT_EQ(device.State(), PlayState::Closed);
}

TEST_F(AlarmTest, EachAlarmPlaysItsSoundToTheEndBeforeItsBox) {
  Settings.PlayW = true;
  const QString cpuWav = soundFile(QStringLiteral("cpu.wav"));
  const QString mbWav = soundFile(QStringLiteral("mb.wav"));
  Settings.setCPUWav(cpuWav.toStdString());
  Settings.setMBWav(mbWav.toStdString());
  audio.ms = 700;
  std::vector<Clock::time_point> plays;
  onBox = [&](std::size_t) { plays.push_back(audio.playedAt); };

  runAlarms(90, 70);
  ASSERT_EQ(boxTexts(), kBoth);
  EXPECT_EQ(audio.calls, (QStringList{"load " + cpuWav, "rewind", "play", "stop", "load " + mbWav, "rewind", "play"}));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].sound, PlayState::Stopped) << i;
    EXPECT_GE(boxes[i].at - plays[i], 700ms) << "box " << i << " came before its sound ended";
  }
}

struct SilentCase {
  const char* name;
  FakeAudio::Ending ending;
  const char* wav;  // "@" stands for an existing file
  PlayState stateAtBox;
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class AlarmSilentDeviceTest : public AlarmTest, public ::testing::WithParamInterface<SilentCase> {};

// A device that cannot play ends the wait; the box and the disarming follow.
TEST_P(AlarmSilentDeviceTest, WaitEndsAndTheBoxFollows) {
  const SilentCase& c = GetParam();
  Settings.PlayW = true;
  const std::string wav = c.wav == std::string("@") ? soundFile(QStringLiteral("cpu.wav")).toStdString() : c.wav;
  Settings.setCPUWav(wav);
  audio.ending = c.ending;
  audio.ms = 700;

  const auto start = Clock::now();
  runAlarms(90, 20);
  ASSERT_EQ(boxTexts(), kCPU);
  EXPECT_EQ(boxes[0].sound, c.stateAtBox);
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_FALSE(cpuBox.isChecked());
  if (c.ending == FakeAudio::Ending::FailAfter) {
    EXPECT_GE(boxes[0].at - audio.playedAt, 700ms);
  } else {
    // Nothing was ever playing: the first test of the state ends the wait, with no sleep.
    EXPECT_LT(boxes[0].at - start, 500ms);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmSilentDeviceTest,
    ::testing::Values(SilentCase{"DeviceErrorsWhilePlaying", FakeAudio::Ending::FailAfter, "@", PlayState::Error},
                      SilentCase{"NoOutputDevice", FakeAudio::Ending::LoadFails, "@", PlayState::Error},
                      SilentCase{"MissingFile", FakeAudio::Ending::Never, "no-such-alarm-sound.Wav", PlayState::Error},
                      SilentCase{"EmptyName", FakeAudio::Ending::Never, "", PlayState::Error}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

// ---- the thread never waits ----

// The box stays open while the thread runs its cycles on: the alarm does not fire again, and
// the mainboard's box comes only after the CPU's is closed, though both fired in one cycle.
TEST_F(AlarmTest, ThreadGoesOnWhileTheBoxIsOpenAndTheNextBoxWaitsForIt) {
  bool threadDoneWhileOpen = false;
  std::size_t boxesWhileFirstOpen = 0;
  Clock::time_point firstClosed;
  std::unique_ptr<AlarmThread> thread;
  onBox = [&](std::size_t n) {
    if (n != 1) return;
    // Keep the CPU box open until the thread has run its 20 cycles.
    const auto limit = Clock::now() + 3s;
    spinUntil([&] {
      boxesWhileFirstOpen = std::max(boxesWhileFirstOpen, boxes.size());
      return (thread && thread->Finished()) || Clock::now() >= limit;
    });
    threadDoneWhileOpen = thread && thread->Finished();
    firstClosed = Clock::now();
  };
  thread = std::make_unique<AlarmThread>(targets(), 90, 70, 20);
  thread->WaitFor();
  waitForBoxes();
  EXPECT_TRUE(threadDoneWhileOpen) << "the thread waited for the box";
  ASSERT_EQ(boxTexts(), kBoth) << "an alarm fired again while its box was pending";
  EXPECT_EQ(boxesWhileFirstOpen, 1u);
  EXPECT_GE(boxes[1].at, firstClosed);
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_FALSE(Settings.MBEn.load());
}

TEST_F(AlarmTest, ThreadDoesNotWaitForTheSound) {
  Settings.PlayW = true;
  Settings.setCPUWav(soundFile(QStringLiteral("cpu.wav")).toStdString());
  audio.ending = FakeAudio::Ending::Never;
  AlarmThread thread(targets(), 90, 20, 5);
  thread.WaitFor();
  spinUntil([&] { return audio.calls.contains(QStringLiteral("play")); });
  QTest::qWait(600);  // past a poll of the device
  EXPECT_TRUE(boxes.empty()) << "the box came before the sound ended";
  EXPECT_TRUE(AlarmBoxPending(ReadingId::CpuTemp));
  EXPECT_EQ(audio.calls.filter(QStringLiteral("play")).size(), 1) << "the alarm fired again while its sound played";
  device.Close();  // the sound ends: its box follows
  waitForBoxes();
  EXPECT_EQ(boxTexts(), kCPU);
}

struct ValueLineCase {
  bool celsius;
  int valueC;
  int limitC;
  const char* line;
};

// The box's second line gives the value and the limit in the unit the windows show.
TEST_F(AlarmTest, BoxSaysValueAndLimitInTheUnitShown) {
  const ValueLineCase cases[] = {
      {true, 90, 85, "90\u00B0C (limit 85\u00B0C)"},
      {false, 85, 85, "185\u00B0F (limit 185\u00B0F)"},
      {false, -5, -10, "23\u00B0F (limit 14\u00B0F)"},
  };
  for (const ValueLineCase& c : cases) {
    boxes.clear();
    Settings.MesUnits = c.celsius;
    Settings.MaxCPUT = static_cast<std::int16_t>(c.limitC);
    Settings.CPUEn = true;
    runAlarms(c.valueC, std::nullopt);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kCPUText + QLatin1Char('\n') + QString::fromUtf8(c.line));
  }
}

// ---- where the sound file is found ----

class SoundFileLookupTest : public AlarmTest {
 protected:
  void SetUp() override {
    AlarmTest::SetUp();
    oldCurrent_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work_.path()));
    besideProgram_ = QDir(QCoreApplication::applicationDirPath()).filePath(name_);
  }
  void TearDown() override {
    QFile::remove(besideProgram_);
    QDir::setCurrent(oldCurrent_);
    AlarmTest::TearDown();
  }
  static void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  }

  // Unique, so that parallel runs never share the file beside the test program.
  const QString name_ = QStringLiteral("varno-alarm-%1.Wav").arg(QCoreApplication::applicationPid());
  QTemporaryDir work_;
  QString oldCurrent_;
  QString besideProgram_;
};

TEST_F(SoundFileLookupTest, RelativeNameMissingHereIsTakenFromBesideTheProgram) {
  EXPECT_EQ(ResolveSoundFile(name_), name_) << "found nowhere: kept, the device reports it";
  touch(besideProgram_);
  EXPECT_EQ(ResolveSoundFile(name_), besideProgram_);

  Settings.PlayW = true;
  Settings.setCPUWav(name_.toStdString());
  runAlarms(90, 20);
  EXPECT_EQ(audio.calls.value(0), "load " + QFileInfo(besideProgram_).absoluteFilePath());
  EXPECT_EQ(device.FileName(), besideProgram_);
}

TEST_F(SoundFileLookupTest, FileInTheCurrentDirectoryWins) {
  touch(besideProgram_);
  touch(QDir(work_.path()).filePath(name_));
  EXPECT_EQ(ResolveSoundFile(name_), name_);

  Settings.PlayW = true;
  Settings.setMBWav(name_.toStdString());
  runAlarms(20, 70);
  EXPECT_EQ(audio.calls.value(0), "load " + QFileInfo(QDir(work_.path()).filePath(name_)).absoluteFilePath());
}

TEST_F(SoundFileLookupTest, AbsoluteAndEmptyNamesAreKept) {
  touch(besideProgram_);
  const QString absent = QDir(work_.path()).filePath(name_);
  EXPECT_EQ(ResolveSoundFile(absent), absent);
  EXPECT_EQ(ResolveSoundFile(QString()), QString());
}

// ---- the real box ----

// The real warning box: the main window stays usable, the thread is not held, and the alarm
// switches off (record and dialog) when the box is closed, with either button.
TEST(AlarmBoxTest, WarningBoxLeavesTheMainWindowUsable) {
  Settings.MaxCPUT = 85;
  Settings.MesUnits = true;
  Settings.CPUEn = true;
  Settings.MBEn = false;
  Settings.PlayW = false;
  TCheckBox cpuBox;
  cpuBox.setChecked(true);
  QWidget mainWindow;
  auto* button = new QPushButton(QStringLiteral("Setup"), &mainWindow);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  mainWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));

  AlarmTargets targets;
  targets.CPUEnBox = [box = QPointer<TCheckBox>(&cpuBox)] { return box.data(); };
  AlarmThread thread(targets, 90, std::nullopt, 3);
  thread.WaitFor();  // returns with the box still open

  QMessageBox* box = nullptr;
  const auto limit = Clock::now() + 5s;
  spinUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible()) box = b;
    return box != nullptr || Clock::now() >= limit;
  });
  ASSERT_NE(box, nullptr) << "no warning box appeared";
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning"));
  EXPECT_EQ(box->text(), kCPUText + QStringLiteral("\n90\u00B0C (limit 85\u00B0C)"));
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box blocks the main window";
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(Settings.CPUEn.load()) << "switched off before the box was closed";
  EXPECT_TRUE(cpuBox.isChecked());
  int open = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible()) ++open;
  EXPECT_EQ(open, 1) << "one box per alarm, however many cycles";

  // Cancel has the same effect as OK.
  QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
  const auto closeLimit = Clock::now() + 5s;
  spinUntil([&] { return !AlarmBoxPending(ReadingId::CpuTemp) || Clock::now() >= closeLimit; });
  EXPECT_FALSE(AlarmBoxPending(ReadingId::CpuTemp));
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_FALSE(cpuBox.isChecked());
}

}  // namespace
