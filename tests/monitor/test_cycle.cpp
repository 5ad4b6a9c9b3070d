// SPDX-License-Identifier: GPL-3.0-or-later
// The monitoring cycle on the simulated board through the real ports, shown in the real windows
// (offscreen): texts, bars, port order, SMBus failures, chip loss, mini mode, hand-off, stopping.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtGlobal>
#include <ostream>
#include <QDateTime>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <atomic>
#include <fstream>
#include <mutex>
#include <QFile>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Alarms.h"
#include "CycleText.h"
#include "ReadingsExport.h"
#include "MessageBoxes.h"
#include "MonitorState.h"
#include "HistoryStore.h"
#include "PortSource.h"
#include "ReadingExtremes.h"
#include "RecordingPortDriver.h"
#include "IniFile.h"
#include "SettingsRecord.h"
#include "SmbusHost.h"
#include "TLMThread.h"
#include "AlarmBoxes.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "SensorsWindow.h"
#include "SettingsPath.h"

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using sensors::BoardState;
using sensors::SimulatedBoard;
using sensors::testing::PortAccess;
using sensors::testing::RecordingPortDriver;

const QString kDegC = QString(QChar(0x00B0)) + QLatin1Char('C');
const QString kDegF = QString(QChar(0x00B0)) + QLatin1Char('F');

// A board with plain values: every fan turns, both temperatures are normal, all supplies nominal.
BoardState PlainBoard() {
  BoardState board = sensors::DefaultBoardState();
  board.lm78Registers[0x20] = 110;   // 1.76 V
  board.lm78Registers[0x22] = 206;   // 3.296 V
  board.lm78Registers[0x23] = 189;   // 5.0085 V
  board.lm78Registers[0x24] = 197;   // 12.017 V
  board.lm78Registers[0x25] = 213;   // -12.0132 V
  board.lm78Registers[0x26] = 207;   // -5.0094 V
  board.lm78Registers[0x27] = 35;    // 35 C
  board.lm78Registers[0x28] = 150;   // fan 1
  board.lm78Registers[0x29] = 100;   // fan 2
  board.lm78Registers[0x2A] = 135;   // fan 3: 5000 rpm
  board.lm78Registers[0x47] = 0x50;  // divisors 2 and 2
  board.lm75Temperature = 40;
  board.smbusBusyPolls = 2;
  board.smbusErrorBits = 0;
  return board;
}

void ResetSettings() {
  Settings.MesUnits = true;
  Settings.AlOntop = false;
  Settings.TempAdj = 0;
  Settings.Update = 0;
  Settings.MaxCPUT = 0;
  Settings.MaxMBT = 0;
  Settings.CPUEn = false;
  Settings.MBEn = false;
  Settings.PlayW = false;
}

// Processes events until done() holds or the time is up; returns done().
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// The real main and mini windows over a simulated board opened as the process's port driver,
// and a monitoring thread writing into them.
class CycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Showing a window offscreen warns that the platform cannot raise it; nothing to see there.
    previousHandler_ = qInstallMessageHandler(DropRaiseWarnings);
    savedLocale_ = QLocale();
    previousDir_ = QDir::currentPath();
    ASSERT_TRUE(dir_.isValid());
    QDir::setCurrent(dir_.path());  // the mini window's return writes VARNO.INI
    ResetSettings();
    platform::setBoxHook([this](platform::BoxKind, const QString& title, const QString& text) {
      boxes_.push_back(title + QLatin1String(": ") + text.section(QLatin1Char('\n'), 0, 0));
      return platform::BoxResult::Ok;
    });
    auto board = std::make_unique<SimulatedBoard>(PlainBoard());
    board_ = board.get();
    auto recorder = std::make_unique<RecordingPortDriver>(std::move(board));
    recorder_ = recorder.get();
    ASSERT_TRUE(sensors::OpenPortDriver(std::move(recorder)));

    main_ = std::make_unique<TForm1>();
    mini_ = std::make_unique<TForm3>();
    // The main window's own setup would load the settings and start a monitoring thread of its
    // own: these tests make theirs. The window counts as set up without it.
    QObject::disconnect(main_.get(), &TForm::SetupShow, nullptr, nullptr);
    main_->CreateWindowHandle();
    Form1 = main_.get();
    Form3 = mini_.get();
    ActiveMonitorForm = main_.get();
    MiniMode = false;
    main_->Show();
  }

  void TearDown() override {
    thread_.reset();
    QCoreApplication::processEvents();
    main_.reset();
    mini_.reset();
    Form1 = nullptr;
    Form3 = nullptr;
    ActiveMonitorForm = nullptr;
    MiniMode = false;
    sensors::ClosePortDriver();
    platform::setBoxHook({});
    QLocale::setDefault(savedLocale_);
    QDir::setCurrent(previousDir_);
    ResetSettings();
    qInstallMessageHandler(previousHandler_);
  }

  static void DropRaiseWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support raise()"))) return;
    if (previousHandler_) previousHandler_(type, context, message);
  }
  static inline QtMessageHandler previousHandler_ = nullptr;

  // A monitoring thread for the test's windows, its passes shown by the windows' presenter.
  std::unique_ptr<TLMThread> MakeThread(std::unique_ptr<ReadingSource> source, bool createSuspended) {
    return StartMonitor(*main_, mini_.get(), std::move(source), QStringLiteral("credit line"), createSuspended);
  }

  // A thread whose cycles the test runs one by one on the GUI thread (changes apply at once).
  TLMThread& SteppedThread() {
    thread_ = MakeThread(std::make_unique<PortSource>(), /*createSuspended=*/true);
    return *thread_;
  }
  // A running thread; the port traffic is no longer recorded (it would only pile up).
  TLMThread& RunningThread() {
    sensors::ClosePortDriver();
    auto board = std::make_unique<SimulatedBoard>(PlainBoard());
    board_ = board.get();
    recorder_ = nullptr;
    EXPECT_TRUE(sensors::OpenPortDriver(std::move(board)));
    thread_ = MakeThread(std::make_unique<PortSource>(), /*createSuspended=*/false);
    return *thread_;
  }
  // Waits until the running thread has completed n more cycles and their changes are shown.
  void WaitForCycles(std::uint64_t n) {
    const std::uint64_t target = thread_->CyclesCompleted() + n;
    ASSERT_TRUE(ProcessUntil([&] { return thread_->CyclesCompleted() >= target; }));
    QCoreApplication::processEvents();
  }

  // The alarms' boxes come from the GUI thread's queue: delivers events until none is pending.
  static void ShowQueuedBoxes() {
    ASSERT_TRUE(ProcessUntil([] { return !AlarmBoxPending(ReadingId::CpuTemp) && !AlarmBoxPending(ReadingId::MbTemp); }));
  }

  void SetRegister(std::uint8_t reg, std::uint8_t value) {
    BoardState state = board_->State();
    state.lm78Registers[reg] = value;
    board_->SetState(state);
  }
  void ChangeBoard(const std::function<void(BoardState&)>& change) {
    BoardState state = board_->State();
    change(state);
    board_->SetState(state);
  }

  // Every caption and bar position the cycle may write, by component name.
  std::map<QString, QString> Shown() const {
    std::map<QString, QString> shown;
    for (TLabel* label : {main_->Chassis_Fan, main_->CPU_Fan, main_->Power_Fan, main_->vcore, main_->v3_3,
                          main_->v5, main_->v12, main_->v12m, main_->v5m})
      shown[label->objectName()] = label->Caption();
    for (TProgressBar* bar : {main_->MB_Temp, main_->CPU_Temp, mini_->MB_Temp1, mini_->CPU_Temp1}) {
      shown[bar->objectName()] = bar->Caption();
      shown[bar->objectName() + QLatin1String(".Position")] = QString::number(bar->Position());
    }
    shown[QStringLiteral("StatusBar1")] = main_->StatusBar1->SimpleText();
    return shown;
  }

  QTemporaryDir dir_;
  QString previousDir_;
  QLocale savedLocale_;
  SimulatedBoard* board_ = nullptr;
  RecordingPortDriver* recorder_ = nullptr;
  std::unique_ptr<TForm1> main_;
  std::unique_ptr<TForm3> mini_;
  std::unique_ptr<TLMThread> thread_;
  std::vector<QString> boxes_;
};

// ---- What one cycle shows -------------------------------------------------------------------

struct ShownCase {
  const char* name;
  std::function<void(BoardState&)> board;
  bool celsius;
  int tempAdj;
  const char* component;  // main window component
  QString caption;
  std::optional<int> position = std::nullopt;
  bool germanLocale = false;
};

void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }

class CycleShows : public CycleTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(CycleShows, CaptionAndPosition) {
  const ShownCase& c = GetParam();
  ChangeBoard(c.board);
  Settings.MesUnits = c.celsius;
  Settings.TempAdj = static_cast<std::int16_t>(c.tempAdj);
  if (c.germanLocale) QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  SteppedThread().RunCycle();

  const QString name = QString::fromLatin1(c.component);
  if (auto* bar = main_->findChild<TProgressBar*>(name)) {
    EXPECT_EQ(bar->Caption(), c.caption);
    ASSERT_TRUE(c.position.has_value());
    EXPECT_EQ(bar->Position(), *c.position);
  } else {
    auto* label = main_->findChild<TLabel*>(name);
    ASSERT_NE(label, nullptr) << c.component;
    EXPECT_EQ(label->Caption(), c.caption);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, CycleShows,
    ::testing::Values(
        ShownCase{"Mainboard40Celsius", [](BoardState& b) { b.lm78Registers[0x27] = 40; }, true, 0, "MB_Temp",
                  QStringLiteral("40") + kDegC, 40},
        ShownCase{"Mainboard40Fahrenheit", [](BoardState& b) { b.lm78Registers[0x27] = 40; }, false, 0, "MB_Temp",
                  QStringLiteral("104") + kDegF, 40},
        ShownCase{"MainboardNegativeByte", [](BoardState& b) { b.lm78Registers[0x27] = 0xFB; }, true, 0, "MB_Temp",
                  QStringLiteral("-5") + kDegC, -5},
        ShownCase{"MainboardNegativeFahrenheit", [](BoardState& b) { b.lm78Registers[0x27] = 0xFB; }, false, 0,
                  "MB_Temp", QStringLiteral("23") + kDegF, -5},
        ShownCase{"Cpu45PlusAdj8Celsius", [](BoardState& b) { b.lm75Temperature = 45; }, true, 8, "CPU_Temp",
                  QStringLiteral("53") + kDegC, 53},
        ShownCase{"Cpu45PlusAdj8Fahrenheit", [](BoardState& b) { b.lm75Temperature = 45; }, false, 8, "CPU_Temp",
                  QStringLiteral("127") + kDegF, 53},
        ShownCase{"Cpu45AdjMinus50", [](BoardState& b) { b.lm75Temperature = 45; }, true, -50, "CPU_Temp",
                  QStringLiteral("-5") + kDegC, -5},
        ShownCase{"CpuNegativeByte", [](BoardState& b) { b.lm75Temperature = 0xFB; }, true, 0, "CPU_Temp",
                  QStringLiteral("-5") + kDegC, -5},
        ShownCase{"Fan3Count135", [](BoardState& b) { b.lm78Registers[0x2A] = 135; }, true, 0, "Power_Fan",
                  QStringLiteral("5000"), std::nullopt},
        ShownCase{"Fan2WithDivisor4", [](BoardState& b) { b.lm78Registers[0x29] = 96, b.lm78Registers[0x47] = 0x90; },
                  true, 0, "CPU_Fan", QStringLiteral("3516"), std::nullopt},
        ShownCase{"Fan1Stalled", [](BoardState& b) { b.lm78Registers[0x28] = 0xFF; }, true, 0, "Chassis_Fan",
                  QStringLiteral("n/a"), std::nullopt},
        ShownCase{"Fan1CountZero", [](BoardState& b) { b.lm78Registers[0x28] = 0; }, true, 0, "Chassis_Fan",
                  QStringLiteral("n/a"), std::nullopt},
        ShownCase{"Plus12From197", [](BoardState& b) { b.lm78Registers[0x24] = 197; }, true, 0, "v12",
                  QStringLiteral("12.0v"), std::nullopt},
        ShownCase{"Plus12From50JustBelow3_05", [](BoardState& b) { b.lm78Registers[0x24] = 50; }, true, 0, "v12",
                  QStringLiteral("3.0v"), std::nullopt},
        ShownCase{"Minus12From213", [](BoardState& b) { b.lm78Registers[0x25] = 213; }, true, 0, "v12m",
                  QStringLiteral("-12.0v"), std::nullopt},
        ShownCase{"Minus12FromZero", [](BoardState& b) { b.lm78Registers[0x25] = 0; }, true, 0, "v12m",
                  QStringLiteral("0.0v"), std::nullopt},
        ShownCase{"Plus3_3WithCommaLocale", [](BoardState& b) { b.lm78Registers[0x22] = 206; }, true, 0, "v3_3",
                  QStringLiteral("3,3v"), std::nullopt, true},
        ShownCase{"Minus5WithCommaLocale", [](BoardState& b) { b.lm78Registers[0x26] = 207; }, true, 0, "v5m",
                  QStringLiteral("-5,0v"), std::nullopt, true}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

// ---- The main window in the user's language ---------------------------------------------------

struct LanguageCase {
  const char* name;
  QLocale locale;
  const char* voltagesHeading;  // shows that the window's texts are translated (or not)
  const char* exit;
  const char* plus33Caption;  // the caption beside the +3.3 V value
  const char* plus33Value;
  const char* vcoreValue;
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

// The windows are made under the locale, with the translation the program would load for it.
class MainWindowLanguage : public CycleTest, public ::testing::WithParamInterface<LanguageCase> {
 protected:
  void SetUp() override {
    outerLocale_ = QLocale();
    QLocale::setDefault(GetParam().locale);
    if (translator_.load(GetParam().locale, QStringLiteral("varno"), QStringLiteral("_"),
                         QStringLiteral(VARNO_TRANSLATIONS_DIR)))
      QCoreApplication::installTranslator(&translator_);
    CycleTest::SetUp();
  }
  void TearDown() override {
    CycleTest::TearDown();
    QCoreApplication::removeTranslator(&translator_);
    QLocale::setDefault(outerLocale_);
  }
  QLocale outerLocale_;
  QTranslator translator_;
};

TEST_P(MainWindowLanguage, CaptionsAndValuesAgreeInTheLocale) {
  const LanguageCase& c = GetParam();
  SteppedThread().RunCycle();
  EXPECT_EQ(main_->Panel8->Caption(), QString::fromUtf8(c.voltagesHeading));
  EXPECT_EQ(main_->BitBtn1->Caption(), QString::fromUtf8(c.exit));
  EXPECT_EQ(main_->Panel9->Caption(), QString::fromUtf8(c.plus33Caption));
  EXPECT_EQ(main_->v3_3->Caption(), QString::fromUtf8(c.plus33Value));
  EXPECT_EQ(main_->vcore->Caption(), QString::fromUtf8(c.vcoreValue));
  // Every voltage caption with a fraction and every value use the locale's one separator.
  const QString separator = c.locale.decimalPoint();
  const QString other = separator == QLatin1String(".") ? QStringLiteral(",") : QStringLiteral(".");
  for (TPanel* caption : {main_->Panel9, main_->Panel10, main_->Panel11, main_->Panel12, main_->Panel13, main_->Panel14})
    EXPECT_FALSE(caption->Caption().contains(other)) << caption->objectName().toStdString();
  for (TLabel* value : {main_->vcore, main_->v3_3, main_->v5, main_->v12, main_->v12m, main_->v5m}) {
    EXPECT_TRUE(value->Caption().contains(separator)) << value->objectName().toStdString();
    EXPECT_FALSE(value->Caption().contains(other)) << value->objectName().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, MainWindowLanguage,
    ::testing::Values(
        LanguageCase{"German", QLocale(QLocale::German, QLocale::Germany), "Spannung:", "Ende", "+3,3v:", "3,3v", "1,8v"},
        LanguageCase{"French", QLocale(QLocale::French, QLocale::France), "Tensions\u00a0:", "Quitter", "+3,3v:", "3,3v",
                     "1,8v"},
        LanguageCase{"English", QLocale(QLocale::English, QLocale::UnitedStates), "Voltages:", "Exit", "+3.3v:", "3.3v",
                     "1.8v"},
        // No translation, but a decimal comma: the caption follows the value all the same.
        LanguageCase{"EnglishInDenmark", QLocale(QLocale::English, QLocale::Denmark), "Voltages:", "Exit", "+3,3v:",
                     "3,3v", "1,8v"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

TEST_F(CycleTest, EveryReadingOfAPlainBoard) {
  SteppedThread().RunCycle();
  const std::map<QString, QString> expected = {
      {"Chassis_Fan", "4500"},   {"CPU_Fan", "6750"},     {"Power_Fan", "5000"},
      {"vcore", "1.8v"},         {"v3_3", "3.3v"},        {"v5", "5.0v"},
      {"v12", "12.0v"},          {"v12m", "-12.0v"},      {"v5m", "-5.0v"},
      {"MB_Temp", "35" + kDegC}, {"MB_Temp.Position", "35"}, {"CPU_Temp", "40" + kDegC},
      {"CPU_Temp.Position", "40"}, {"MB_Temp1", "n/a"},   {"MB_Temp1.Position", "0"},
      {"CPU_Temp1", "n/a"},      {"CPU_Temp1.Position", "0"}, {"StatusBar1", ""}};
  EXPECT_EQ(Shown(), expected) << "outside mini mode the mini window's bars are not written";
}

// ---- Port traffic ----------------------------------------------------------------------------

// The LM78 register indices the cycle selected, in order.
std::vector<int> SelectedRegisters(const RecordingPortDriver& recorder) {
  std::vector<int> selected;
  for (const PortAccess& a : recorder.Accesses())
    if (a.kind == PortAccess::Kind::Write && a.port == sensors::kLM78AddressPort) selected.push_back(a.value);
  return selected;
}

TEST_F(CycleTest, PortOrderReadsADivisorOnlyForACountWithASpeed) {
  struct Case {
    std::uint8_t fan1;
    std::uint8_t fan2;
    std::vector<int> registers;
  };
  const Case cases[] = {
      {150, 100, {0x20, 0x28, 0x47, 0x29, 0x47, 0x2A, 0x27, 0x20, 0x22, 0x23, 0x24, 0x25, 0x26}},
      {0xFF, 100, {0x20, 0x28, 0x29, 0x47, 0x2A, 0x27, 0x20, 0x22, 0x23, 0x24, 0x25, 0x26}},
      {150, 0, {0x20, 0x28, 0x47, 0x29, 0x2A, 0x27, 0x20, 0x22, 0x23, 0x24, 0x25, 0x26}},
  };
  TLMThread& thread = SteppedThread();
  for (const Case& c : cases) {
    SetRegister(0x28, c.fan1);
    SetRegister(0x29, c.fan2);
    recorder_->Clear();
    thread.RunCycle();
    EXPECT_EQ(SelectedRegisters(*recorder_), c.registers) << int{c.fan1} << " " << int{c.fan2};
    // The SMBus transaction lies between the mainboard temperature and the first voltage.
    const auto accesses = recorder_->Accesses();
    std::size_t temperature = 0, firstVoltage = 0, firstSmbus = 0, lastSmbus = 0;
    for (std::size_t i = 0; i < accesses.size(); ++i) {
      const PortAccess& a = accesses[i];
      if (a.kind == PortAccess::Kind::Write && a.port == sensors::kLM78AddressPort && a.value == 0x27) temperature = i;
      if (a.kind == PortAccess::Kind::Write && a.port == sensors::kLM78AddressPort && a.value == 0x22 && !firstVoltage)
        firstVoltage = i - 2;  // the vCore selection just before
      if (a.port >= sensors::kSmbusHostStatusPort && a.port <= sensors::kSmbusHostData1Port) {
        if (!firstSmbus) firstSmbus = i;
        lastSmbus = i;
      }
    }
    EXPECT_LT(temperature, firstSmbus);
    EXPECT_LT(lastSmbus, firstVoltage);
  }
}

TEST_F(CycleTest, AbsentChipIsTestedAndNothingElseIsRead) {
  ChangeBoard([](BoardState& b) { b.lm78Present = false; });
  SteppedThread().RunCycle();
  const std::vector<PortAccess> expected = {PortAccess::Write(0x295, 0x20), PortAccess::Read(0x296, 0xFF),
                                            PortAccess::Read(0x295, 0xFF)};
  EXPECT_EQ(recorder_->Accesses(), expected);
}

// ---- The chip goes away and comes back --------------------------------------------------------

TEST_F(CycleTest, AbsentChipChangesOnlyTheStatusLineAndItsReturnBringsTheCreditLineBack) {
  TLMThread& thread = SteppedThread();
  main_->StatusBar1->setSimpleText(QStringLiteral("credit line"));
  thread.RunCycle();
  std::map<QString, QString> before = Shown();

  ChangeBoard([](BoardState& b) {
    b.lm78Present = false;
    b.lm78Registers[0x27] = 60;
    b.lm75Temperature = 70;
  });
  thread.RunCycle();
  std::map<QString, QString> after = Shown();
  EXPECT_EQ(after["StatusBar1"], QStringLiteral("LM78-75 Not Detected"));
  before.erase("StatusBar1");
  after.erase("StatusBar1");
  EXPECT_EQ(after, before);

  ChangeBoard([](BoardState& b) { b.lm78Present = true; });
  thread.RunCycle();
  EXPECT_EQ(main_->StatusBar1->SimpleText(), QStringLiteral("credit line"));
  EXPECT_EQ(main_->MB_Temp->Caption(), QStringLiteral("60") + kDegC);
  EXPECT_EQ(main_->CPU_Temp->Position(), 70);
}

TEST_F(CycleTest, StatusLineIsLeftAloneWhileTheChipAnswers) {
  TLMThread& thread = SteppedThread();
  main_->StatusBar1->setSimpleText(QStringLiteral("something else"));
  thread.RunCycle();
  thread.RunCycle();
  EXPECT_EQ(main_->StatusBar1->SimpleText(), QStringLiteral("something else"));
}

// ---- SMBus failures ---------------------------------------------------------------------------

struct SmbusCase {
  const char* name;
  unsigned busyPolls;
  std::uint8_t errorBits;
  bool fails;
};

void PrintTo(const SmbusCase& c, std::ostream* out) { *out << c.name; }

class SmbusFailure : public CycleTest, public ::testing::WithParamInterface<SmbusCase> {};

TEST_P(SmbusFailure, ShowsTimeoutKeepsTheBarAndTestsNoCpuAlarm) {
  const SmbusCase& c = GetParam();
  TLMThread& thread = SteppedThread();
  MiniMode = true;
  thread.RunCycle();  // 40 C on both CPU bars
  ASSERT_EQ(main_->CPU_Temp->Position(), 40);

  // Hot enough for the armed CPU alarm, if the value were taken.
  Settings.CPUEn = true;
  Settings.MaxCPUT = 60;
  ChangeBoard([&](BoardState& b) {
    b.lm75Temperature = 90;
    b.smbusBusyPolls = c.busyPolls;
    b.smbusErrorBits = c.errorBits;
  });
  thread.RunCycle();
  ShowQueuedBoxes();

  if (c.fails) {
    for (TProgressBar* bar : {main_->CPU_Temp, mini_->CPU_Temp1}) {
      EXPECT_EQ(bar->Caption(), QStringLiteral("T/O")) << bar->objectName().toStdString();
      EXPECT_EQ(bar->Position(), 40) << bar->objectName().toStdString();
    }
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(Settings.CPUEn.load());
  } else {
    EXPECT_EQ(main_->CPU_Temp->Caption(), QStringLiteral("90") + kDegC);
    EXPECT_EQ(mini_->CPU_Temp1->Position(), 90);
    EXPECT_EQ(boxes_.size(), 1u);
  }
  // The mainboard reading is not affected either way.
  EXPECT_EQ(main_->MB_Temp->Caption(), QStringLiteral("35") + kDegC);

  // The next good transaction shows the temperature again (a controller that hangs on stays
  // busy for a while: not that one).
  if (c.busyPolls > sensors::kSmbusBusyPollLimit) return;
  Settings.CPUEn = false;
  ChangeBoard([](BoardState& b) {
    b.lm75Temperature = 50;
    b.smbusBusyPolls = 0;
    b.smbusErrorBits = 0;
  });
  thread.RunCycle();
  EXPECT_EQ(main_->CPU_Temp->Caption(), QStringLiteral("50") + kDegC);
  EXPECT_EQ(main_->CPU_Temp->Position(), 50);
}

INSTANTIATE_TEST_SUITE_P(
    Transactions, SmbusFailure,
    ::testing::Values(SmbusCase{"BusyNinePolls", 9, 0, false}, SmbusCase{"BusyTenPolls", 10, 0, true},
                      SmbusCase{"BusyForEver", 1000, 0, true},
                      SmbusCase{"DeviceError", 0, sensors::kSmbusStatusDeviceError, true},
                      SmbusCase{"BusCollision", 0, sensors::kSmbusStatusBusCollision, true},
                      SmbusCase{"Failed", 0, sensors::kSmbusStatusFailed, true}),
    [](const ::testing::TestParamInfo<SmbusCase>& info) { return std::string(info.param.name); });

// ---- Alarms get the values the windows show ---------------------------------------------------

TEST_F(CycleTest, AlarmsGetTheCorrectedCpuValueAndTheSignedMainboardValue) {
  Settings.TempAdj = 8;
  Settings.CPUEn = true;
  Settings.MaxCPUT = 53;  // 45 + 8 reaches it
  Settings.MBEn = true;
  Settings.MaxMBT = -4;  // -5 stays below it (251 would not)
  ChangeBoard([](BoardState& b) {
    b.lm75Temperature = 45;
    b.lm78Registers[0x27] = 0xFB;
  });
  SteppedThread().RunCycle();
  ShowQueuedBoxes();
  EXPECT_EQ(boxes_, std::vector<QString>{QStringLiteral("Warning: ") + QString::fromLatin1(kCPUAlarmText)});
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_TRUE(Settings.MBEn.load());
}

// The settings dialog is built only when it is first opened. An alarm before that switches off
// the record alone; the dialog then shows the switch as the alarm left it, and an alarm while it
// is open unchecks its box.
TEST_F(CycleTest, AlarmSwitchesReachTheSettingsDialogOnlyOnceItIsBuilt) {
  Settings.CPUEn = true;
  Settings.MaxCPUT = 53;
  Settings.MBEn = false;
  ChangeBoard([](BoardState& b) { b.lm75Temperature = 60; });
  TLMThread& thread = SteppedThread();
  ASSERT_EQ(Form2, nullptr);
  thread.RunCycle();
  ShowQueuedBoxes();
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_EQ(Form2, nullptr) << "an alarm must not build the dialog";

  Form2 = new TForm2();
  Settings.CPUEn = true;  // armed again, as a Save would
  bool checkedAtOpening = false;
  bool checkedAfterTheAlarm = true;
  QTimer::singleShot(0, Form2, [&] {
    checkedAtOpening = Form2->CPUEn->isChecked();
    thread.RunCycle();
    ShowQueuedBoxes();
    QCoreApplication::processEvents();
    checkedAfterTheAlarm = Form2->CPUEn->isChecked();
    Form2->close();
  });
  Form2->ShowModal();
  delete Form2;
  Form2 = nullptr;
  EXPECT_TRUE(checkedAtOpening);
  EXPECT_FALSE(checkedAfterTheAlarm) << "the open dialog's box must follow the alarm";
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_EQ(boxes_.size(), 2u);
}

// While the CPU alarm's box stays open (nobody at the desk) the cycle goes on: the windows'
// readings, the export's snapshot and the history move every interval, the mainboard alarm is
// checked and logged, and its box comes only after the CPU's is closed; the CPU alarm does not
// fire again meanwhile. The alarm switches off when its box is closed.
TEST_F(CycleTest, ReadingsExportAndHistoryMoveWhileAWarningBoxStaysOpen) {
  constexpr int kBoxOpenMs = 10000;
  Settings.Update = 100;
  Settings.CPUEn = true;
  Settings.MaxCPUT = 80;
  Settings.MBEn = true;
  Settings.MaxMBT = 60;
  TLMThread& thread = RunningThread();
  ChangeBoard([](BoardState& b) {
    b.lm75Temperature = 85;
    b.lm78Registers[0x27] = 30;
  });

  struct Seen {
    std::uint64_t cycle = 0;
    std::uint64_t exported = 0;
    std::size_t history = 0;
    QString mainboard;
  };
  const auto look = [&] {
    Seen seen;
    seen.cycle = thread.CyclesCompleted();
    if (const auto snapshot = thread.Latest()->Get()) seen.exported = snapshot->cycle;
    seen.history = thread.History()->Fine().size();
    seen.mainboard = main_->MB_Temp->Caption();
    return seen;
  };
  Seen opened, closed;
  std::vector<QString> texts;
  bool cpuArmedWhileOpen = false;
  platform::setBoxHook([&](platform::BoxKind, const QString&, const QString& text) {
    texts.push_back(text);
    if (texts.size() > 1) return platform::BoxResult::Ok;
    opened = look();
    // The mainboard heats up while the box is open; its alarm fires in a later cycle.
    QTimer::singleShot(kBoxOpenMs / 2, [this] { SetRegister(0x27, 70); });
    QEventLoop open;  // as an open box delivers events
    QTimer::singleShot(kBoxOpenMs, &open, &QEventLoop::quit);
    open.exec();
    cpuArmedWhileOpen = Settings.CPUEn.load();
    closed = look();
    return platform::BoxResult::Ok;
  });
  ASSERT_TRUE(ProcessUntil([&] { return texts.size() == 2 && !AlarmBoxPending(ReadingId::MbTemp); }, kBoxOpenMs + 10000));

  EXPECT_GT(closed.cycle - opened.cycle, 40u) << "the cycle stopped while the box was open";
  EXPECT_GT(closed.exported - opened.exported, 40u) << "the export stood still";
  EXPECT_GT(closed.history, opened.history + 5) << "the history stood still";
  EXPECT_EQ(opened.mainboard, QStringLiteral("30") + kDegC);
  EXPECT_EQ(closed.mainboard, QStringLiteral("70") + kDegC) << "the windows' readings stood still";
  EXPECT_TRUE(cpuArmedWhileOpen) << "switched off before its box was closed";
  EXPECT_EQ(texts, (std::vector<QString>{QString::fromLatin1(kCPUAlarmText) + QStringLiteral("\n85") + kDegC +
                                             QStringLiteral(" (limit 80") + kDegC + QStringLiteral(")"),
                                         QString::fromLatin1(kMBAlarmText) + QStringLiteral("\n70") + kDegC +
                                             QStringLiteral(" (limit 60") + kDegC + QStringLiteral(")")}));
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_FALSE(Settings.MBEn.load());
}

// ---- A source with readings missing (the kernel's sensors) -----------------------------------

// Hands out the readings the test sets.
class FixedSource final : public ReadingSource {
 public:
  explicit FixedSource(Readings* readings) : readings_(readings) {}
  Readings Read() override { return *readings_; }
  std::string Describe() const override { return "fixed"; }

 private:
  Readings* readings_;
};

TEST_F(CycleTest, MissingReadingsShowNotAvailableAndLeaveTheBarsWhereTheyAre) {
  Readings readings;
  readings.chipPresent = true;
  const double values[kReadingCount] = {44, 33, 2000, 3000, 4000, 1.5, 3.3, 5.0, 12.0, -12.0, -5.0};
  for (const ReadingInfo& info : kReadingTable) readings.Set(info.id, values[IndexOf(info.id)]);
  Settings.MaxCPUT = 40;  // both limits lie below the last values shown
  Settings.MaxMBT = 30;
  thread_ = MakeThread(std::make_unique<FixedSource>(&readings), /*createSuspended=*/true);
  thread_->RunCycle();

  readings[ReadingId::FanCpu] = {};
  readings[ReadingId::MbTemp] = {};
  readings[ReadingId::CpuTemp] = {};
  readings[ReadingId::V12M] = {};
  Settings.CPUEn = true;
  Settings.MBEn = true;
  thread_->RunCycle();
  EXPECT_EQ(main_->Chassis_Fan->Caption(), QStringLiteral("2000"));
  EXPECT_EQ(main_->CPU_Fan->Caption(), QStringLiteral("n/a"));
  EXPECT_EQ(main_->v12m->Caption(), QStringLiteral("n/a"));
  EXPECT_EQ(main_->v5m->Caption(), QStringLiteral("-5.0v"));
  EXPECT_EQ(main_->MB_Temp->Caption(), QStringLiteral("n/a"));
  EXPECT_EQ(main_->MB_Temp->Position(), 33);
  EXPECT_EQ(main_->CPU_Temp->Caption(), QStringLiteral("n/a"));
  EXPECT_EQ(main_->CPU_Temp->Position(), 44);
  EXPECT_TRUE(boxes_.empty()) << "no alarm without a value";
}

// ---- Lowest and highest in the tool tips ------------------------------------------------------

TEST_F(CycleTest, ToolTipsAndDescriptionsTellLowestAndHighestInTheUnitInForce) {
  Readings readings;
  readings.chipPresent = true;
  readings.Set(ReadingId::CpuTemp, 40.0);
  readings.Set(ReadingId::FanCpu, 3000.0);
  Settings.TempAdj = 2;  // the values the window shows: 42 and 72
  const QString before = cycletext::ClockText(QDateTime::currentMSecsSinceEpoch());
  thread_ = MakeThread(std::make_unique<FixedSource>(&readings), /*createSuspended=*/true);
  thread_->RunCycle();
  const QString after = cycletext::ClockText(QDateTime::currentMSecsSinceEpoch());
  const QString tip = main_->CPU_Temp->toolTip();
  const QString since = tip.right(5);
  EXPECT_TRUE(since == before || since == after) << tip.toStdString();
  EXPECT_EQ(tip, QStringLiteral("Lowest 42") + kDegC + QStringLiteral(", highest 42") + kDegC +
                     QStringLiteral(" since ") + since);

  readings.Set(ReadingId::CpuTemp, 70.0);
  thread_->RunCycle();
  readings[ReadingId::CpuTemp] = ReadingValue{ReadingState::Timeout, 99};
  readings[ReadingId::FanCpu] = {};
  thread_->RunCycle();
  readings.Set(ReadingId::CpuTemp, 40.0);
  readings.Set(ReadingId::FanCpu, 2500.0);
  thread_->RunCycle();
  const QString celsius = QStringLiteral("Lowest 42") + kDegC + QStringLiteral(", highest 72") + kDegC +
                          QStringLiteral(" since ") + since;
  EXPECT_EQ(main_->CPU_Temp->toolTip(), celsius);
  EXPECT_EQ(main_->CPU_Temp->accessibleDescription(), QStringLiteral("CPU temperature. ") + celsius);
  EXPECT_EQ(main_->CPU_Fan->toolTip(), QStringLiteral("Lowest 2500, highest 3000 since ") + since);
  EXPECT_EQ(main_->CPU_Fan->accessibleDescription(),
            QStringLiteral("CPU fan speed. Lowest 2500, highest 3000 since ") + since);
  // A reading that never had a value has neither.
  EXPECT_EQ(main_->v5m->toolTip(), QString());
  EXPECT_EQ(main_->v5m->accessibleDescription(), QStringLiteral("-5 V supply"));

  Settings.MesUnits = false;
  thread_->RunCycle();
  const QString fahrenheit = QStringLiteral("Lowest 108") + kDegF + QStringLiteral(", highest 162") + kDegF +
                             QStringLiteral(" since ") + since;
  EXPECT_EQ(main_->CPU_Temp->toolTip(), fahrenheit);
  EXPECT_EQ(main_->CPU_Temp->accessibleDescription(), QStringLiteral("CPU temperature. ") + fahrenheit);

  // The mini window's bars carry the same in mini mode.
  MiniMode = true;
  thread_->RunCycle();
  EXPECT_EQ(mini_->CPU_Temp1->toolTip(), fahrenheit);
  MiniMode = false;
  main_->Show();

  // A reset starts afresh from the next cycle, even though the readings stay the same.
  thread_->ResetExtremes();
  thread_->RunCycle();
  EXPECT_TRUE(main_->CPU_Temp->toolTip().startsWith(QStringLiteral("Lowest 108") + kDegF +
                                                    QStringLiteral(", highest 108") + kDegF + QStringLiteral(" since ")))
      << main_->CPU_Temp->toolTip().toStdString();
}

// Chooses the context menu entry text of window from the keyboard. (The menu key is the window
// system's: the offscreen platform has none, so these tests press Shift+F10.)
bool ChooseFromContextMenu(QWidget* window, const QString& text, Qt::Key key, Qt::KeyboardModifiers modifiers,
                           QStringList* entries) {
  bool chosen = false;
  QTimer poll;  // the menu opens inside the key press's handling, in a loop of its own
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    poll.stop();
    for (QAction* action : menu->actions()) {
      const QString shown = QString(action->text()).remove(QLatin1Char('&'));  // without the mnemonic's mark
      entries->push_back(shown);
      if (chosen || shown != text) continue;
      menu->setActiveAction(action);
      chosen = true;
    }
    QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
  });
  poll.start();
  window->activateWindow();
  window->setFocus();
  // Through the window system's path, as a key press of the user's arrives.
  QTest::keyClick(window->windowHandle(), key, modifiers);
  ProcessUntil([&] { return !entries->isEmpty(); }, 3000);
  QCoreApplication::processEvents();
  return chosen;
}

TEST_F(CycleTest, ResetFromTheContextMenuOfEitherWindowByKeyboard) {
  Readings readings;
  readings.chipPresent = true;
  readings.Set(ReadingId::MbTemp, 70.0);
  thread_ = MakeThread(std::make_unique<FixedSource>(&readings), /*createSuspended=*/true);
  main_->THR = thread_.get();
  thread_->RunCycle();
  readings.Set(ReadingId::MbTemp, 40.0);
  thread_->RunCycle();
  ASSERT_TRUE(main_->MB_Temp->toolTip().startsWith(QStringLiteral("Lowest 40") + kDegC + QStringLiteral(", highest 70")));

  QStringList entries;
  EXPECT_TRUE(ChooseFromContextMenu(main_.get(), QStringLiteral("Reset lowest/highest"), Qt::Key_F10, Qt::ShiftModifier,
                                    &entries));
  EXPECT_TRUE(entries.contains(QStringLiteral("Alarm log"))) << "one menu, the alarm entries with the new ones";
  thread_->RunCycle();
  EXPECT_TRUE(main_->MB_Temp->toolTip().startsWith(QStringLiteral("Lowest 40") + kDegC + QStringLiteral(", highest 40")))
      << main_->MB_Temp->toolTip().toStdString();

  readings.Set(ReadingId::MbTemp, 55.0);
  MiniMode = true;
  mini_->Show();
  thread_->RunCycle();
  EXPECT_TRUE(mini_->MB_Temp1->toolTip().startsWith(QStringLiteral("Lowest 40") + kDegC + QStringLiteral(", highest 55")));
  entries.clear();
  EXPECT_TRUE(ChooseFromContextMenu(mini_.get(), QStringLiteral("Reset lowest/highest"), Qt::Key_F10,
                                    Qt::ShiftModifier, &entries));
  readings.Set(ReadingId::MbTemp, 50.0);
  thread_->RunCycle();
  EXPECT_TRUE(mini_->MB_Temp1->toolTip().startsWith(QStringLiteral("Lowest 50") + kDegC + QStringLiteral(", highest 50")))
      << mini_->MB_Temp1->toolTip().toStdString();
  main_->THR = nullptr;
  MiniMode = false;
}

TEST_F(CycleTest, HistoryIsReadOnTheGuiThreadWhileTheMonitoringThreadWritesIt) {
  Settings.Update = 0;  // cycles back to back: one sample a second
  Settings.TempAdj = 8;
  TLMThread& thread = RunningThread();
  const std::shared_ptr<const HistoryStore> history = thread.History();
  std::size_t reads = 0;
  ASSERT_TRUE(ProcessUntil([&] {
    ++reads;
    const auto fine = history->Fine();
    const auto minutes = history->Minutes();
    return thread.CyclesCompleted() > 100 && !fine.empty() && !minutes.empty();
  }));
  const HistoryStore::Triple cpu = history->Fine().back().values[IndexOf(ReadingId::CpuTemp)];
  ASSERT_TRUE(cpu.has());
  EXPECT_EQ(cpu.lowest, 48.f) << "the value as shown, with TempAdj";
  EXPECT_GT(reads, 1u);
}

// ---- Mini mode --------------------------------------------------------------------------------

TEST_F(CycleTest, MiniModeWritesBothBarsInTheSameCycleAndHidesTheMainWindowEveryCycle) {
  TLMThread& thread = SteppedThread();
  mini_->Show();
  MiniMode = true;
  Settings.MesUnits = false;
  for (int round = 0; round < 3; ++round) {
    main_->Show();
    ChangeBoard([&](BoardState& b) {
      b.lm78Registers[0x27] = static_cast<std::uint8_t>(30 + round);
      b.lm75Temperature = static_cast<std::uint8_t>(50 + round);
    });
    thread.RunCycle();
    EXPECT_FALSE(main_->isVisible()) << round;
    EXPECT_TRUE(mini_->isVisible());
    EXPECT_EQ(mini_->MB_Temp1->Caption(), main_->MB_Temp->Caption());
    EXPECT_EQ(mini_->MB_Temp1->Position(), 30 + round);
    EXPECT_EQ(main_->MB_Temp->Position(), 30 + round);
    EXPECT_EQ(mini_->CPU_Temp1->Caption(), main_->CPU_Temp->Caption());
    EXPECT_EQ(mini_->CPU_Temp1->Position(), 50 + round);
    EXPECT_EQ(main_->CPU_Temp->Position(), 50 + round);
  }
  EXPECT_EQ(mini_->CPU_Temp1->Caption(), QStringLiteral("126") + kDegF);

  // Back in the main window: the mini bars keep what they last showed.
  mini_->BitBtn1OnClick();
  ChangeBoard([](BoardState& b) { b.lm75Temperature = 70; });
  thread.RunCycle();
  EXPECT_TRUE(main_->isVisible());
  EXPECT_EQ(main_->CPU_Temp->Position(), 70);
  EXPECT_EQ(mini_->CPU_Temp1->Position(), 52);
}

TEST_F(CycleTest, ReturnFromTheMiniWindowIsNeverUndoneByRunningCycles) {
  // Cycles back to back; each one tests the flag and hides the main window. Returning while
  // they run must leave the main window on screen, every time.
  RunningThread();
  int hiddenAfterReturn = 0;
  for (int round = 0; round < 3000; ++round) {
    main_->BitBtn3OnClick();  // to the mini window
    if (round % 2 == 0) WaitForCycles(1);
    mini_->BitBtn1OnClick();  // and back
    WaitForCycles(2);
    if (!main_->isVisible()) ++hiddenAfterReturn;
    ASSERT_FALSE(mini_->isVisible());
  }
  EXPECT_EQ(hiddenAfterReturn, 0);
}

// ---- Hand-off to the GUI ----------------------------------------------------------------------

// Every pass brings a new CPU temperature (1..90 in turn).
class RisingSource final : public ReadingSource {
 public:
  Readings Read() override {
    const int n = ++passes;
    Readings r;
    r.chipPresent = true;
    r.Set(ReadingId::CpuTemp, n % 90 + 1);
    return r;
  }
  std::string Describe() const override { return "rising"; }
  std::atomic<int> passes{0};
};

TEST_F(CycleTest, ABusyGuiGetsOnlyTheLatestPassNeverAQueue) {
  auto source = std::make_unique<RisingSource>();
  RisingSource& rising = *source;
  thread_ = MakeThread(std::move(source), /*createSuspended=*/false);
  TLMThread& thread = *thread_;
  WaitForCycles(3);
  int shown = 0;
  QObject::connect(main_->CPU_Temp, &QProgressBar::valueChanged, main_->CPU_Temp, [&] { ++shown; });
  // The GUI thread is busy (handles no events) for a while; the thread runs on meanwhile.
  const std::uint64_t before = thread.CyclesCompleted();
  QThread::msleep(300);
  EXPECT_GT(thread.CyclesCompleted() - before, 20u) << "the thread never waits for the GUI";
  // The thread stops while the GUI is still busy, so no pass comes after the one waiting.
  thread.Terminate();
  QElapsedTimer stopping;
  stopping.start();
  while (!thread.Finished() && stopping.elapsed() < 5000) QThread::msleep(1);
  ASSERT_TRUE(thread.Finished());
  thread.WaitFor();  // delivers what waits for the GUI
  QCoreApplication::processEvents();
  // One pass shown, the latest, however many were taken. (None changes the bar when the latest
  // pass happens to bring the value shown before: the values repeat every 90 passes.)
  EXPECT_LE(shown, 1) << "passes queued up for the GUI";
  EXPECT_EQ(main_->CPU_Temp->Position(), rising.passes.load() % 90 + 1) << "not the latest pass";
}

TEST_F(CycleTest, UnchangedReadingsPostNothing) {
  TLMThread& thread = RunningThread();
  WaitForCycles(3);  // everything shown once; the board stays as it is
  const std::uint64_t before = thread.CyclesCompleted();
  QThread::msleep(300);
  EXPECT_GT(thread.CyclesCompleted() - before, 20u) << "cycles with nothing new must not wait for the GUI";
  EXPECT_EQ(main_->MB_Temp->Caption(), QStringLiteral("35") + kDegC);
}

// ---- Stopping ---------------------------------------------------------------------------------

TEST_F(CycleTest, StopDuringALongSleepIsImmediate) {
  Settings.Update = 30000;
  TLMThread& thread = RunningThread();
  QThread::msleep(50);
  thread.Terminate();
  thread.WaitFor();
  EXPECT_EQ(thread.CyclesCompleted(), 0u);
  EXPECT_EQ(main_->MB_Temp->Caption(), QStringLiteral("n/a")) << "the first readings come one interval after the start";
}

TEST_F(CycleTest, BatchQueuedWhenAWindowGoesAwayWritesOnlyIntoTheWindowsLeft) {
  Settings.AlOntop = true;
  mini_->Show();
  MiniMode = true;
  TLMThread& thread = RunningThread();
  WaitForCycles(3);
  // A new reading is read and its batch posted, but the GUI does not get to it ...
  ChangeBoard([](BoardState& b) { b.lm75Temperature = 77; });
  const std::uint64_t target = thread.CyclesCompleted() + 1;
  QElapsedTimer timer;
  timer.start();
  while (thread.CyclesCompleted() < target && timer.elapsed() < 2000) QThread::msleep(1);
  // ... before the main window is destroyed under it.
  ActiveMonitorForm = nullptr;
  Form1 = nullptr;
  main_.reset();
  ASSERT_TRUE(ProcessUntil([&] { return mini_->CPU_Temp1->Position() == 77; }));
  EXPECT_EQ(mini_->CPU_Temp1->Caption(), QStringLiteral("77") + kDegC);
  thread.Terminate();
  thread.WaitFor();
}

// ---- Texts ------------------------------------------------------------------------------------

TEST(CycleText, Temperatures) {
  struct Case {
    int celsius;
    QString c;
    QString f;
  };
  const Case cases[] = {{0, "0", "32"},       {40, "40", "104"},    {53, "53", "127"},  {-5, "-5", "23"},
                        {-18, "-18", "0"},    {-40, "-40", "-40"},  {127, "127", "261"}, {-128, "-128", "-198"},
                        {300, "300", "572"},  {37, "37", "99"}};
  for (const Case& c : cases) {
    EXPECT_EQ(cycletext::TemperatureText(c.celsius, true), c.c + kDegC) << c.celsius;
    EXPECT_EQ(cycletext::TemperatureText(c.celsius, false), c.f + kDegF) << c.celsius;
  }
}

TEST(CycleText, VoltagesKeepAsciiDigitsAndMinusInEveryLocale) {
  const QLocale saved;
  struct Case {
    QLocale locale;
    double volts;
    QString text;
  };
  const Case cases[] = {
      {QLocale::c(), 3.296, "3.3v"},
      {QLocale::c(), -0.0242, "0.0v"},  // rounds to zero: no sign
      {QLocale::c(), -0.0564, "-0.1v"},
      {QLocale(QLocale::German, QLocale::Germany), -12.0132, "-12,0v"},
      {QLocale(QLocale::Swedish, QLocale::Sweden), -12.0132, "-12,0v"},
      {QLocale(QLocale::Arabic, QLocale::Egypt), 5.0085, QStringLiteral("5") + QLocale(QLocale::Arabic, QLocale::Egypt).decimalPoint() + "0v"},
  };
  // The cases above only prove something if those locales really differ from the plain forms.
  ASSERT_NE(QLocale(QLocale::Swedish, QLocale::Sweden).negativeSign(), QStringLiteral("-"));
  ASSERT_NE(QLocale(QLocale::Arabic, QLocale::Egypt).zeroDigit(), QStringLiteral("0"));
  for (const Case& c : cases) {
    QLocale::setDefault(c.locale);
    EXPECT_EQ(cycletext::VoltageText(c.volts), c.text) << c.locale.name().toStdString() << " " << c.volts;
  }
  QLocale::setDefault(saved);
}

// ---- The source decides the correction's default; the status line follows the source ------

// A source standing in for the kernel's sensors (or the ports): the CPU package at 52 °C, and
// a description the test may change while the thread runs.
class StandInSource final : public ReadingSource {
 public:
  struct Shared {
    std::mutex mutex;
    std::string description = "no sensors";
    std::string details = "No sensors found in the kernel.";
  };
  StandInSource(bool fromKernel, std::shared_ptr<Shared> shared, double cpu = 52.0)
      : fromKernel_(fromKernel), cpu_(cpu), shared_(std::move(shared)) {}
  Readings Read() override {
    Readings r;
    r.chipPresent = true;
    r.Set(ReadingId::CpuTemp, cpu_);
    return r;
  }
  std::string Describe() const override {
    const std::lock_guard lock(shared_->mutex);
    return shared_->description;
  }
  std::string Details() const override {
    const std::lock_guard lock(shared_->mutex);
    return shared_->details;
  }
  bool FromKernel() const override { return fromKernel_; }

 private:
  bool fromKernel_;
  double cpu_;
  std::shared_ptr<Shared> shared_;
};

// The main window's own setup: with no VARNO.INI the kernel's package sensor shows as it is
// (the +8 belongs to the LM75 the ports read); a stored TempAdj applies to either.
TEST_F(CycleTest, TempAdjDefaultsToZeroForTheKernelsSensors) {
  const struct {
    bool fromKernel;
    const char* ini;  // nullptr: no VARNO.INI
    const char* shown;
  } cases[] = {{true, nullptr, "52"}, {false, nullptr, "60"}, {true, "[Settings]\r\nTempAdj=+003\r\n", "55"}};
  for (const auto& c : cases) {
    QFile::remove(QStringLiteral("VARNO.INI"));
    if (c.ini) std::ofstream("VARNO.INI") << c.ini;
    main_->ReadingSourceFactory = [&c](const TAsciiIniFile&) {
      return std::make_unique<StandInSource>(c.fromKernel, std::make_shared<StandInSource::Shared>());
    };
    main_->Form1OnSetupShow();
    const QString expected = QString::fromLatin1(c.shown) + kDegC;
    EXPECT_TRUE(ProcessUntil([&] { return main_->CPU_Temp->Caption() == expected; }))
        << c.shown << " shows " << main_->CPU_Temp->Caption().toStdString();
    main_->StopMonitoring();
    main_->CPU_Temp->setCaption(QStringLiteral("n/a"));
  }
  SetTempAdjDefaultForKernel(false);
}

// The kernel's largest value (9223372036854775807 millidegrees) reaches the cycle pinned to
// the largest whole degree: with the correction on top it still shows positive in either unit,
// and the alarm fires.
TEST_F(CycleTest, LargestKernelTemperatureShowsPositiveAndSetsOffTheAlarm) {
  Settings.TempAdj = 32767;
  Settings.CPUEn = true;
  Settings.MaxCPUT = 85;
  const struct {
    bool celsius;
    QString shown;
  } cases[] = {{true, QStringLiteral("2147483647") + kDegC}, {false, QStringLiteral("3865470597") + kDegF}};
  for (const auto& c : cases) {
    Settings.MesUnits = c.celsius;
    Settings.CPUEn = true;
    boxes_.clear();
    thread_ = MakeThread(std::make_unique<StandInSource>(true, std::make_shared<StandInSource::Shared>(),
                                                         static_cast<double>(std::numeric_limits<int>::max())),
                         /*createSuspended=*/true);
    thread_->RunCycle();
    ShowQueuedBoxes();
    EXPECT_EQ(main_->CPU_Temp->Caption(), c.shown);
    EXPECT_EQ(main_->CPU_Temp->Position(), std::numeric_limits<int>::max());
    EXPECT_EQ(boxes_, std::vector<QString>{QStringLiteral("Warning: ") + QString::fromLatin1(kCPUAlarmText)});
  }
}

// A driver loaded while the program runs changes the source's description: the status line
// and its tool tip follow at the next pass.
TEST_F(CycleTest, StatusLineFollowsTheSourcesDescription) {
  auto shared = std::make_shared<StandInSource::Shared>();
  main_->StatusBar1->setSimpleText(QStringLiteral("credit line"));  // what the setup writes
  thread_ = MakeThread(std::make_unique<StandInSource>(true, shared), /*createSuspended=*/false);
  WaitForCycles(2);
  EXPECT_EQ(main_->StatusBar1->SimpleText(), QStringLiteral("credit line"));  // the same source: left alone
  EXPECT_EQ(main_->StatusBar1->toolTip(), QStringLiteral("No sensors found in the kernel."));
  {
    const std::lock_guard lock(shared->mutex);
    shared->description = "it87";
    shared->details = "The kernel's sensors (libsensors): it87-isa-0290 + coretemp-isa-0000";
  }
  EXPECT_TRUE(ProcessUntil(
      [&] { return main_->StatusBar1->SimpleText() == QStringLiteral("VARNO: it87"); }))
      << main_->StatusBar1->SimpleText().toStdString();
  EXPECT_EQ(main_->StatusBar1->toolTip(),
            QStringLiteral("The kernel's sensors (libsensors): it87-isa-0290 + coretemp-isa-0000"));
}

// ---- Every input, and the Sensors window ---------------------------------------------------------

// One input whose value rises with each pass; the CPU row shows 77 once that input is chosen
// for it, else 40.
class EveryInputSource final : public ReadingSource {
 public:
  EveryInputSource() {
    auto layout = std::make_shared<SensorInputLayout>();
    layout->devices = {{"k10temp-pci-00c3", "k10temp", "", "", "CPU"}};
    layout->inputs = {{0, "temp1", "Tctl", InputUnit::Celsius, false, false, false, false}};
    layout_ = std::move(layout);
  }
  Readings Read() override {
    ++passes;
    Readings r;
    r.chipPresent = true;
    r.Set(ReadingId::CpuTemp, chosen.load() ? 77.0 : 40.0);
    return r;
  }
  bool ReadInputs(SensorInputs& into) override {
    into.layout = layout_;
    into.values.assign(1, SensorInputValue{});
    into.values[0].value = 30.0 + passes.load() % 1000 * 0.5;
    return true;
  }
  void ChooseSensor(ReadingId id, const std::string& value) override {
    if (id == ReadingId::CpuTemp) chosen = value == "k10temp-pci-00c3/temp1";
  }
  std::string Describe() const override { return "every input"; }
  std::atomic<int> passes{0};
  std::atomic<bool> chosen{false};

 private:
  std::shared_ptr<const SensorInputLayout> layout_;
};

TEST_F(CycleTest, TheSensorsWindowFollowsThePassesAndShowAsMovesTheRowFromTheNextPass) {
  SetSettingsFile(dir_.filePath(QStringLiteral("VARNO.INI")).toStdString());
  Settings.Update = 20;
  // The main window owns the running monitor, as in the program: "Show as" reaches it there.
  main_->THR = MakeThread(std::make_unique<EveryInputSource>(), /*createSuspended=*/false).release();
  ASSERT_TRUE(ProcessUntil([&] { return main_->CPU_Temp->Position() == 40; }));
  OpenSensorsWindow();
  TSensorsForm* form = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TSensorsForm*>(w)) form = f;
  ASSERT_NE(form, nullptr);
  QSortFilterProxyModel& proxy = form->Proxy();
  ASSERT_TRUE(ProcessUntil([&] { return proxy.rowCount() == 1 && proxy.rowCount(proxy.index(0, 0)) == 1; }));
  const QModelIndex tctl = proxy.index(0, 0, proxy.index(0, 0));
  const QString first = tctl.siblingAtColumn(SensorsModel::Value).data().toString();
  ASSERT_TRUE(ProcessUntil([&] { return tctl.siblingAtColumn(SensorsModel::Value).data().toString() != first; }))
      << "the value follows the passes";

  std::unique_ptr<QMenu> menu(form->MenuFor(tctl));
  ASSERT_NE(menu, nullptr);
  auto* showAs = menu->findChild<QAction*>(QStringLiteral("ShowAs_cpu_temp"));
  ASSERT_NE(showAs, nullptr);
  showAs->trigger();
  EXPECT_EQ(TAsciiIniFile(dir_.filePath(QStringLiteral("VARNO.INI")).toStdString()).ReadString(kSection, "Sensor.CPUTemp", ""),
            "k10temp-pci-00c3/temp1");
  EXPECT_TRUE(ProcessUntil([&] { return main_->CPU_Temp->Position() == 77; })) << "the row follows";
  SetSettingsFile("");
}

}  // namespace
