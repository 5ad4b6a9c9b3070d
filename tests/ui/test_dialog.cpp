// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog: opening, Save, Cancel, the close control, the two live boxes, alarms, refusals.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "BeepTone.h"
#include "GuiThread.h"
#include "IniFile.h"
#include "MessageBoxes.h"
#include "SettingsRecord.h"
#include "Unit2.h"

namespace {

const QString kIni = QStringLiteral("VARNO.INI");

// What Save writes with the dialog as it first opens without a settings file.
const std::string kFirstSave =
    "[Settings]\r\n\r\n"
    "MesUnits=True\r\nAlOnTop=True\r\nTempAdj=+008\r\nUpdate=1000\r\nMaxCPUT=85\r\nMaxMBT=85\r\n"
    "CPUEn=True\r\nMBEn=True\r\nPlayW=False\r\nCPUWav=CPUWarn.Wav\r\nMBWav=MBWarn.Wav\r\n"
    "SetPos_BOTTOM=0\r\nSetPos_LEFT=0\r\n\r\n";

// text with the first "from" replaced by "to" (which must be there).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no " + from + " in the text");
  return text.replace(at, from.size(), to);
}

// kFirstSave with the value of one key replaced.
std::string firstSaveWith(const std::string& key, const std::string& value) {
  const std::size_t at = kFirstSave.find("\r\n" + key + "=") + 2;
  const std::size_t end = kFirstSave.find("\r\n", at);
  return std::string(kFirstSave).replace(at, end - at, key + "=" + value);
}

// The whole settings record, to show that something left it exactly as it was.
struct RecordCopy {
  bool mesUnits, alOntop;
  int tempAdj, update, maxCPUT, maxMBT;
  bool cpuEn, mbEn, playW;
  std::string cpuWav, mbWav;
  bool operator==(const RecordCopy&) const = default;
};

RecordCopy recordNow() {
  return {Settings.MesUnits, Settings.AlOntop, Settings.TempAdj, Settings.Update, Settings.MaxCPUT, Settings.MaxMBT,
          Settings.CPUEn,    Settings.MBEn,    Settings.PlayW,   Settings.CPUWav(), Settings.MBWav()};
}

void PrintTo(const RecordCopy& r, std::ostream* os) {
  *os << "{MesUnits " << r.mesUnits << ", AlOntop " << r.alOntop << ", TempAdj " << r.tempAdj << ", Update "
      << r.update << ", MaxCPUT " << r.maxCPUT << ", MaxMBT " << r.maxMBT << ", CPUEn " << r.cpuEn << ", MBEn "
      << r.mbEn << ", PlayW " << r.playW << ", CPUWav " << r.cpuWav << ", MBWav " << r.mbWav << "}";
}

struct Box {
  platform::BoxKind kind;
  QString text;
};

// Each test runs in a fresh current directory (its own VARNO.INI) with a fresh dialog, the
// record loaded as the program's start loads it, and message boxes and tones recorded.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    previousDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    platform::setBeepHook([](int, int) {});
    platform::setBoxHook([this](platform::BoxKind kind, const QString&, const QString& text) {
      boxes.push_back({kind, text});
      return platform::BoxResult::Ok;
    });
    Form2 = new TForm2();
  }
  void TearDown() override {
    delete Form2;
    Form2 = nullptr;
    platform::setBoxHook({});
    platform::setBeepHook({});
    QDir::setCurrent(previousDir);
  }

  // The record as the main window's setup loads it from the file present now.
  static void loadRecord() {
    TAsciiIniFile ini(kIniFileName);
    LoadSettings(ini, Settings);
  }
  // The settings file's bytes (empty when there is none).
  static std::string file() {
    QFile f(kIni);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }
  static void writeFile(const std::string& bytes) {
    QFile f(kIni);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  static QStringList filesHere() { return QDir::current().entryList(QDir::Files | QDir::Hidden); }

  // Opens the dialog the way the settings button does and runs whileOpen inside its modal
  // loop. Returns when the dialog has ended; one still open after whileOpen is a failure and
  // is ended by a close request (which writes nothing).
  void openDialog(const std::function<void()>& whileOpen) {
    bool ran = false;
    QTimer::singleShot(0, Form2, [&] {
      ran = true;
      whileOpen();
      if (Form2->isVisible()) {
        ADD_FAILURE() << "the dialog is still open";
        Form2->close();
      }
    });
    Form2->ShowModal();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(Form2->isVisible());
  }

  static void clickSave() { QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton); }
  static void clickCancel() { QTest::mouseClick(Form2->BitBtn2, Qt::LeftButton); }
  // A click on the box itself (the square at its left end), as the user makes it.
  static void clickBox(TCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(7, box->height() / 2));
  }
  // Selects the whole text and types over it, as a user does.
  static void retype(TEditN* field, const QString& text) {
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
  }

  QTemporaryDir dir;
  QString previousDir;
  std::vector<Box> boxes;
};

TEST_F(DialogTest, FirstOpeningWithoutAFileShowsTheValuesInForceAtTheLowerLeftCorner) {
  loadRecord();  // no file: the load's defaults
  Settings.MBEn = false;  // the mainboard alarm fired earlier in this run
  const RecordCopy before = recordNow();
  openDialog([&] {
    EXPECT_EQ(Form2->Left(), 0);
    EXPECT_EQ(Form2->Bottom(), 0);
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("+008"));
    EXPECT_EQ(Form2->Edit2->text(), QStringLiteral("1000"));
    EXPECT_EQ(Form2->MaxCPUT->text(), QStringLiteral("85"));
    EXPECT_EQ(Form2->MaxMBT->text(), QStringLiteral("85"));
    EXPECT_EQ(Form2->CPUWav->text(), QStringLiteral("CPUWarn.Wav"));
    EXPECT_EQ(Form2->MBWav->text(), QStringLiteral("MBWarn.Wav"));
    EXPECT_TRUE(Form2->AlOnTop->isChecked());
    EXPECT_TRUE(Form2->CelsFaren->isChecked());
    EXPECT_TRUE(Form2->CPUEn->isChecked());
    EXPECT_FALSE(Form2->MBEn->isChecked());
    EXPECT_FALSE(Form2->PlayW->isChecked());
    EXPECT_FALSE(QFile::exists(kIni)) << "opening creates no file";
    clickSave();
  });
  EXPECT_EQ(recordNow(), before) << "Save without a change changes nothing in force";
  EXPECT_EQ(file(), firstSaveWith("MBEn", "False"));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DialogTest, OpeningShowsTheFileAndTheAlarmSwitchesFromTheRecord) {
  // Key case and order as another tool might leave them; the dialog reads them all.
  const std::string text =
      "[Settings]\r\n\r\n"
      "SetPos_BOTTOM=120\r\nSetPos_LEFT=200\r\nMesUnits=False\r\nAlOntop=False\r\nTempAdj=-5\r\nUpdate=500\r\n"
      "MaxCPUT=70\r\nMaxMBT=$3C\r\nCPUEn=True\r\nMBEn=False\r\nPlayW=True\r\nCPUWav=a b.wav\r\nMBWav=\r\n\r\n";
  writeFile(text);
  loadRecord();
  for (const bool cpuArmed : {false, true}) {
    Settings.CPUEn = cpuArmed;
    Settings.MBEn = !cpuArmed;
    openDialog([&] {
      EXPECT_EQ(Form2->Left(), 200);
      EXPECT_EQ(Form2->Bottom(), 120);
      EXPECT_FALSE(Form2->CelsFaren->isChecked());
      EXPECT_FALSE(Form2->AlOnTop->isChecked());
      EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("-5"));
      EXPECT_EQ(Form2->Edit2->text(), QStringLiteral("500"));
      EXPECT_EQ(Form2->MaxCPUT->text(), QStringLiteral("70"));
      EXPECT_EQ(Form2->MaxMBT->text(), QStringLiteral("$3C"));
      EXPECT_TRUE(Form2->PlayW->isChecked());
      EXPECT_EQ(Form2->CPUWav->text(), QStringLiteral("a b.wav"));
      EXPECT_EQ(Form2->MBWav->text(), QString());
      // The alarm switches show what is armed now, whatever the file says.
      EXPECT_EQ(Form2->CPUEn->isChecked(), cpuArmed);
      EXPECT_EQ(Form2->MBEn->isChecked(), !cpuArmed);
      Form2->close();
    });
  }
  EXPECT_EQ(file(), text);
}

TEST_F(DialogTest, SaveThenCancelThenReopenLeaveTheExpectedFile) {
  loadRecord();
  openDialog([] {
    retype(Form2->MaxCPUT, QStringLiteral("70"));
    retype(Form2->CPUWav, QStringLiteral("cpu.wav"));
    clickBox(Form2->PlayW);
    clickSave();
  });
  std::string expected = firstSaveWith("MaxCPUT", "70");
  expected = replaced(replaced(expected, "CPUWav=CPUWarn.Wav", "CPUWav=cpu.wav"), "PlayW=False", "PlayW=True");
  EXPECT_EQ(file(), expected);
  EXPECT_EQ(Settings.MaxCPUT.load(), 70);
  EXPECT_EQ(Settings.CPUWav(), "cpu.wav");
  EXPECT_TRUE(Settings.PlayW);

  // Cancel keeps only where the dialog was left; what was typed is dropped.
  const RecordCopy saved = recordNow();
  openDialog([] {
    Form2->setLeft(30);
    Form2->setBottom(60);
    retype(Form2->MaxCPUT, QStringLiteral("99"));
    retype(Form2->Edit1, QStringLiteral("3"));
    clickCancel();
  });
  expected = replaced(expected, "SetPos_BOTTOM=0\r\nSetPos_LEFT=0", "SetPos_BOTTOM=60\r\nSetPos_LEFT=30");
  EXPECT_EQ(file(), expected);
  EXPECT_EQ(recordNow(), saved);

  openDialog([] {
    EXPECT_EQ(Form2->Left(), 30);
    EXPECT_EQ(Form2->Bottom(), 60);
    EXPECT_EQ(Form2->MaxCPUT->text(), QStringLiteral("70"));
    EXPECT_EQ(Form2->Edit1->text(), QStringLiteral("+008"));
    EXPECT_EQ(Form2->CPUWav->text(), QStringLiteral("cpu.wav"));
    EXPECT_TRUE(Form2->PlayW->isChecked());
    clickSave();
  });
  EXPECT_EQ(file(), expected) << "a Save without a change rewrites the same text";
  EXPECT_EQ(recordNow(), saved);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DialogTest, TheCloseControlWritesNothingNotEvenThePosition) {
  loadRecord();
  const RecordCopy before = recordNow();
  openDialog([] {
    Form2->setLeft(50);
    Form2->setBottom(70);
    retype(Form2->MaxMBT, QStringLiteral("60"));
    Form2->close();  // the frame's close control: a close request
  });
  EXPECT_TRUE(filesHere().isEmpty()) << "no file may be created";
  EXPECT_EQ(recordNow(), before);

  writeFile(kFirstSave);
  openDialog([] {
    Form2->setLeft(50);
    Form2->setBottom(70);
    Form2->close();
  });
  EXPECT_EQ(file(), kFirstSave);
  openDialog([] {
    EXPECT_EQ(Form2->Left(), 0);
    EXPECT_EQ(Form2->Bottom(), 0);
    EXPECT_EQ(Form2->MaxMBT->text(), QStringLiteral("85"));
    Form2->close();
  });
}

// The two boxes that act at once: their click sets the record before any Save.
struct LiveBoxCase {
  const char* name;
  TCheckBox* Ui::Form2::*box;
  std::atomic<bool> TSettingsRecord::*field;
  const char* key;
};

void PrintTo(const LiveBoxCase& c, std::ostream* os) { *os << c.name; }

class LiveBoxTest : public DialogTest, public ::testing::WithParamInterface<LiveBoxCase> {};

TEST_P(LiveBoxTest, ActsAtOnceSurvivesCancelInTheRecordOnlyAndSaveMakesItTheFilesAgain) {
  const LiveBoxCase c = GetParam();
  writeFile(kFirstSave);
  loadRecord();
  ASSERT_TRUE(Settings.*c.field);
  openDialog([&] {
    clickBox(Form2->*c.box);
    EXPECT_FALSE(Settings.*c.field) << "in force at once, before Save";
    clickBox(Form2->*c.box);
    EXPECT_TRUE(Settings.*c.field);
    clickBox(Form2->*c.box);
    EXPECT_FALSE(Settings.*c.field);
    clickCancel();
  });
  EXPECT_FALSE(Settings.*c.field) << "Cancel leaves the click in force for this run";
  EXPECT_EQ(file(), kFirstSave) << "but the file keeps the earlier value";

  // The next opening shows the file's value; saving it puts that value in force again, so
  // what was saved and what is in force agree.
  openDialog([&] {
    EXPECT_TRUE((Form2->*c.box)->isChecked());
    clickSave();
  });
  EXPECT_TRUE(Settings.*c.field);
  EXPECT_EQ(file(), kFirstSave);

  // Unchecked and saved: file and record both say so.
  openDialog([&] {
    clickBox(Form2->*c.box);
    clickSave();
  });
  EXPECT_FALSE(Settings.*c.field);
  EXPECT_EQ(file(), firstSaveWith(c.key, "False"));
}

INSTANTIATE_TEST_SUITE_P(Boxes, LiveBoxTest,
                         ::testing::Values(LiveBoxCase{"CelsFaren", &Ui::Form2::CelsFaren, &TSettingsRecord::MesUnits,
                                                       "MesUnits"},
                                           LiveBoxCase{"AlOnTop", &Ui::Form2::AlOnTop, &TSettingsRecord::AlOntop,
                                                       "AlOnTop"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, TheNewIntervalGoesToTheFileButNotToTheRecord) {
  loadRecord();
  openDialog([] {
    retype(Form2->Edit2, QStringLiteral("2000"));
    clickSave();
  });
  EXPECT_EQ(file(), firstSaveWith("Update", "2000"));
  EXPECT_EQ(Settings.Update.load(), 1000) << "the monitor keeps its interval until the next start";
  // The next start loads it.
  loadRecord();
  EXPECT_EQ(Settings.Update.load(), 2000);
}

// An alarm that fires while the dialog is open disarms itself from the monitoring thread.
struct AlarmCase {
  const char* name;
  TCheckBox* Ui::Form2::*box;
  std::atomic<bool> TSettingsRecord::*field;
  const char* key;
};

void PrintTo(const AlarmCase& c, std::ostream* os) { *os << c.name; }

class AlarmWhileOpenTest : public DialogTest, public ::testing::WithParamInterface<AlarmCase> {};

TEST_P(AlarmWhileOpenTest, UnchecksItsBoxAndAFollowingSaveStoresItDisarmed) {
  const AlarmCase c = GetParam();
  loadRecord();
  openDialog([&] {
    ASSERT_TRUE((Form2->*c.box)->isChecked());
    // What the alarm does on the monitoring thread.
    std::thread monitor([&c] {
      platform::postToGui(Form2, [&c] {
        (Form2->*c.box)->setChecked(false);
        Settings.*c.field = false;
      });
    });
    monitor.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(Form2->*c.box)->isChecked(); }, 5000));
    clickSave();
  });
  EXPECT_FALSE(Settings.*c.field);
  EXPECT_EQ(file(), firstSaveWith(c.key, "False"));
}

INSTANTIATE_TEST_SUITE_P(Alarms, AlarmWhileOpenTest,
                         ::testing::Values(AlarmCase{"CPU", &Ui::Form2::CPUEn, &TSettingsRecord::CPUEn, "CPUEn"},
                                           AlarmCase{"Mainboard", &Ui::Form2::MBEn, &TSettingsRecord::MBEn, "MBEn"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Save that must be refused: one field holds what cannot be taken.
struct RefusalCase {
  const char* name;
  TEditN* Ui::Form2::*field;
  const char* key;        // the field's key in the file
  const char* fileValue;  // the field's text from the file (nullptr: the file's usual value)
  const char* typed;      // typed over the field (nullptr: nothing typed)
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const char* const kIntervalRange = "The refresh interval must be between 0 and 32767 msec.";

class RefusedSaveTest : public DialogTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedSaveTest, ReportsTheErrorAndChangesNothing) {
  const RefusalCase c = GetParam();
  // The program started with a good file; the field's bad text came into the file later.
  writeFile(kFirstSave);
  loadRecord();
  const std::string before = c.fileValue ? firstSaveWith(c.key, c.fileValue) : kFirstSave;
  writeFile(before);
  const RecordCopy record = recordNow();
  const QStringList filesBefore = filesHere();

  openDialog([&] {
    // Valid changes everywhere else, so that a partial Save would show.
    for (TEditN* number : {Form2->Edit1, Form2->Edit2, Form2->MaxCPUT, Form2->MaxMBT})
      if (number != Form2->*c.field) retype(number, QStringLiteral("42"));
    retype(Form2->CPUWav, QStringLiteral("other.wav"));
    clickBox(Form2->CPUEn);
    clickBox(Form2->PlayW);
    if (c.typed) retype(Form2->*c.field, QString::fromUtf8(c.typed));

    clickSave();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.message) + QStringLiteral("\n\nOccurred in: Form2.BitBtn1OnClick"));
    EXPECT_TRUE(Form2->isVisible()) << "the dialog stays open";
    EXPECT_EQ(recordNow(), record);
    EXPECT_EQ(file(), before);
    EXPECT_EQ(filesHere(), filesBefore);
    Form2->close();
  });
  EXPECT_EQ(recordNow(), record);
  EXPECT_EQ(file(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedSaveTest,
    ::testing::Values(
        RefusalCase{"LetterTypedInMaxCPUT", &Ui::Form2::MaxCPUT, "MaxCPUT", nullptr, "8o",
                    "'8o' is not a legal integer value"},
        RefusalCase{"WordTypedInMaxMBT", &Ui::Form2::MaxMBT, "MaxMBT", nullptr, "hot",
                    "'hot' is not a legal integer value"},
        RefusalCase{"LettersInEdit1FromTheFile", &Ui::Form2::Edit1, "TempAdj", "+8C", nullptr,
                    "'+8C' is not a legal integer value"},
        RefusalCase{"LettersInEdit2FromTheFile", &Ui::Form2::Edit2, "Update", "1s", nullptr,
                    "'1s' is not a legal integer value"},
        RefusalCase{"IntervalTyped40000", &Ui::Form2::Edit2, "Update", nullptr, "40000", kIntervalRange},
        RefusalCase{"IntervalTyped32768", &Ui::Form2::Edit2, "Update", nullptr, "32768", kIntervalRange},
        // 2^32 + 1000: the conversion's wrap-around would make it 1000.
        RefusalCase{"IntervalBeyond32Bits", &Ui::Form2::Edit2, "Update", nullptr, "4294968296", kIntervalRange},
        RefusalCase{"NegativeIntervalFromTheFile", &Ui::Form2::Edit2, "Update", "-5", nullptr, kIntervalRange}),
    [](const auto& info) { return std::string(info.param.name); });

// The limits of the interval and what the conversion accepts besides plain digits.
TEST_F(DialogTest, IntervalsWithinTheRangeAreSaved) {
  const char* const accepted[] = {"0", "32767", "032767", "$7FFF", "", "-0"};
  for (const char* interval : accepted) {
    SCOPED_TRACE(interval);
    writeFile(firstSaveWith("Update", interval));
    loadRecord();
    openDialog([] { clickSave(); });
    EXPECT_EQ(file(), firstSaveWith("Update", interval));
  }
  EXPECT_TRUE(boxes.empty());
}

// File writes fail with EFBIG while this lives (root ignores permission bits, not this limit).
class FileWritesFail {
 public:
  FileWritesFail() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved_;
    none.rlim_cur = 0;
    ok_ = setrlimit(RLIMIT_FSIZE, &none) == 0;
  }
  ~FileWritesFail() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileWritesFail(const FileWritesFail&) = delete;
  FileWritesFail& operator=(const FileWritesFail&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
  bool ok_ = false;
};

// Cancel closes the dialog even when its position cannot be stored (a full disk): the error is
// said once and the file keeps its text.
TEST_F(DialogTest, CancelClosesWhenItsPositionCannotBeStored) {
  writeFile(kFirstSave);
  loadRecord();
  openDialog([&] {
    Form2->setLeft(Form2->Left() + 37);  // a position the file does not hold yet
    FileWritesFail failing;
    ASSERT_TRUE(failing.ok());
    clickCancel();
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
  EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Cannot write ini-file VARNO.INI"))) << boxes[0].text.toStdString();
  EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("Occurred in: Form2.BitBtn2OnClick"))) << boxes[0].text.toStdString();
  EXPECT_EQ(file(), kFirstSave);
  EXPECT_EQ(filesHere(), QStringList{kIni}) << "no temporary file left behind";
}

TEST_F(DialogTest, AFailedWriteBackLeavesRecordAndFileAsTheyWere) {
  writeFile(kFirstSave);
  loadRecord();
  const RecordCopy record = recordNow();
  openDialog([&] {
    retype(Form2->MaxCPUT, QStringLiteral("70"));
    retype(Form2->Edit1, QStringLiteral("12"));
    retype(Form2->MBWav, QStringLiteral("mb.wav"));
    clickBox(Form2->CPUEn);
    {
      FileWritesFail failing;
      ASSERT_TRUE(failing.ok());
      clickSave();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Cannot write ini-file VARNO.INI"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(recordNow(), record);
    EXPECT_EQ(file(), kFirstSave);
    EXPECT_EQ(filesHere(), QStringList{kIni}) << "no temporary file left behind";

    // Once the file can be written again, the same Save goes through whole.
    clickSave();
  });
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Settings.MaxCPUT.load(), 70);
  EXPECT_EQ(Settings.TempAdj.load(), 12);
  EXPECT_EQ(Settings.MBWav(), "mb.wav");
  EXPECT_FALSE(Settings.CPUEn);
  std::string expected = firstSaveWith("MaxCPUT", "70");
  expected = replaced(expected, "TempAdj=+008", "TempAdj=12");
  expected = replaced(expected, "CPUEn=True", "CPUEn=False");
  expected = replaced(expected, "MBWav=MBWarn.Wav", "MBWav=mb.wav");
  EXPECT_EQ(file(), expected);
}

TEST_F(DialogTest, AnUnreadableFileKeepsTheDialogClosedAndReportsWhy) {
  // A directory in the file's place cannot be read, not even by root.
  ASSERT_TRUE(QDir::current().mkdir(kIni));
  EXPECT_THROW(Form2->ShowModal(), EInOutError);  // the settings button's handler reports it
  EXPECT_FALSE(Form2->isVisible());
}

}  // namespace
