// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm windows: the "More alarm settings" dialog (opening, all-or-nothing Save, Cancel),
// the "Alarm log" window following the log, and status line notices held against the passes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "AlarmLog.h"
#include "AlarmSettings.h"
#include "AlarmWindows.h"
#include "IniFile.h"
#include "MessageBoxes.h"
#include "ReadingsPresenter.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"

namespace {

// Each test gets its own temporary VARNO.INI through SetSettingsFile, has every message box's text
// recorded and answered with Ok, and starts and ends with the global AlarmSettings as an empty
// file loads them, so no test's Save leaks into the next.
class AlarmDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ini = dir.filePath("VARNO.INI");
    SetSettingsFile(ini.toStdString());
    // Answering Ok at once keeps an error box from blocking the dialog's modal loop; only the text
    // is kept, for the refusal checks.
    platform::setBoxHook([this](platform::BoxKind, const QString&, const QString& text) {
      boxes << text;
      return platform::BoxResult::Ok;
    });
    // The refused Save cases check that AnyActive() is still false afterwards, which needs this
    // reset to an empty file's settings.
    LoadAlarmSettings(TAsciiIniFile::FromText("VARNO.INI", ""), AlarmSettings);
  }
  void TearDown() override {
    platform::setBoxHook({});
    SetSettingsFile("");
    LoadAlarmSettings(TAsciiIniFile::FromText("VARNO.INI", ""), AlarmSettings);
  }
  void writeIni(const QByteArray& bytes) {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QByteArray fileBytes() const {
    QFile f(ini);
    // A missing file reads as empty bytes, so a comparison with the expected text fails instead of
    // aborting the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Opens the dialog modally, as the context menu does, and runs whileOpen in it; afterwards
  // says whether the dialog was still open.
  bool openDialog(const std::function<void()>& whileOpen) {
    bool stillOpen = false;
    // The zero-delay timer runs only once ShowModal has entered its event loop, so whileOpen acts
    // on the open dialog; the captures by reference stay valid because ShowModal does not return
    // before the lambda has run.
    QTimer::singleShot(0, &form, [&] {
      whileOpen();
      stillOpen = form.isVisible();
      // Clicking BitBtn2 ends a dialog that whileOpen left open, so ShowModal returns instead of
      // waiting forever.
      if (stillOpen) form.BitBtn2->click();
    });
    form.ShowModal();
    return stillOpen;
  }

  QTemporaryDir dir;
  QString ini;
  QStringList boxes;
  TAlarmSettingsForm form;
};

TEST_F(AlarmDialogTest, OpensWithTheFileValues) {
  // Keys the file leaves out show their loaded defaults: an empty AlarmRearm field, and 0 for
  // Fan1Min and VoltTolerance. AlarmNotify=both ticks both boxes, and the command's quotes appear
  // exactly as stored.
  writeIni("[Settings]\r\nAlarmDelay=7\r\nFan2Min=900\r\nAlarmNotify=both\r\nAlarmCommand=/bin/true 'a b'\r\n");
  openDialog([&] {
    EXPECT_EQ(form.AlarmDelay->text(), "7");
    EXPECT_EQ(form.AlarmRearm->text(), "");
    EXPECT_EQ(form.Fan1Min->text(), "0");
    EXPECT_EQ(form.Fan2Min->text(), "900");
    EXPECT_EQ(form.VoltTolerance->text(), "0");
    EXPECT_TRUE(form.NotifyBox->isChecked());
    EXPECT_TRUE(form.NotifyDesktop->isChecked());
    EXPECT_EQ(form.AlarmCommand->text(), "/bin/true 'a b'");
  });
}

// Each field is typed as it stands; error is a fragment of the expected box text, and nullptr
// means the Save must go through.
struct SaveCase {
  const char* name;
  const char* delay;
  const char* rearm;
  const char* fan3;
  const char* tolerance;
  bool box, desktop;
  const char* command;
  const char* error;  // nullptr: saved
};

class AlarmDialogSave : public AlarmDialogTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(AlarmDialogSave, WritesAllOrNothing) {
  const SaveCase& c = GetParam();
  // MaxCPUT is not in this dialog, so it shows whether a Save rewrites only its own keys; a
  // refused Save must leave these exact bytes.
  const QByteArray before = "[Settings]\r\nMaxCPUT=80\r\nAlarmDelay=1\r\n";
  writeIni(before);
  const bool stillOpen = openDialog([&] {
    form.AlarmDelay->setText(c.delay);
    form.AlarmRearm->setText(c.rearm);
    form.Fan3Min->setText(c.fan3);
    form.VoltTolerance->setText(c.tolerance);
    form.NotifyBox->setChecked(c.box);
    form.NotifyDesktop->setChecked(c.desktop);
    form.AlarmCommand->setText(c.command);
    form.BitBtn1->click();
  });
  // A refusal leaves the dialog open, shows exactly one box, and changes neither the file nor the
  // settings in force.
  if (c.error != nullptr) {
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(c.error)) << boxes[0].toStdString();
    EXPECT_EQ(fileBytes(), before);
    EXPECT_FALSE(AlarmSettings.AnyActive());
    return;
  }
  EXPECT_FALSE(stillOpen);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
  // What was written is what a start loads, and is what is in force now.
  TAlarmSettings loaded;
  LoadAlarmSettings(TAsciiIniFile(ini.toStdString()), loaded);
  EXPECT_EQ(loaded.AlarmDelay.load(), AlarmSettings.AlarmDelay.load());
  EXPECT_EQ(loaded.AlarmRearm.load(), AlarmSettings.AlarmRearm.load());
  EXPECT_EQ(loaded.FanMin[2].load(), AlarmSettings.FanMin[2].load());
  EXPECT_EQ(loaded.VoltTolerance.load(), AlarmSettings.VoltTolerance.load());
  EXPECT_EQ(loaded.AlarmNotify.load(), AlarmSettings.AlarmNotify.load());
  EXPECT_EQ(loaded.AlarmCommand(), AlarmSettings.AlarmCommand());
  EXPECT_EQ(AlarmSettings.AlarmDelay.load(), std::stoi(c.delay));
  // An empty re-arm field is stored as -1; in RearmEmptyIsNever the text "" gives -1.
  EXPECT_EQ(AlarmSettings.AlarmRearm.load(), std::string(c.rearm).empty() ? -1 : std::stoi(c.rearm));
  EXPECT_EQ(AlarmSettings.AlarmCommand(), c.command);
  // Without the desktop box the mode is Box, even with both boxes unticked
  // (NeitherBoxTickedKeepsTheBox). Both ticked gives Both; desktop alone gives Notify, as in
  // AllValid.
  const AlarmNotifyMode mode = !c.desktop ? AlarmNotifyMode::Box : c.box ? AlarmNotifyMode::Both : AlarmNotifyMode::Notify;
  EXPECT_EQ(AlarmSettings.AlarmNotify.load(), mode);
  EXPECT_TRUE(fileBytes().contains("MaxCPUT=80\r\n")) << "other keys stay";
}

// The refused values seen here are delay 3601, re-arm 0 and 101, fan 100001, tolerance 51, and an
// unclosed quote; each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmDialogSave,
    testing::Values(SaveCase{"AllValid", "30", "4", "700", "5", false, true, "/usr/bin/logger -t \"varno alarm\"", nullptr},
                    SaveCase{"RearmEmptyIsNever", "0", "", "0", "0", true, true, "", nullptr},
                    SaveCase{"NeitherBoxTickedKeepsTheBox", "2", "", "0", "0", false, false, "", nullptr},
                    SaveCase{"DelayTooLong", "3601", "4", "700", "5", true, false, "", "The alarm delay must be"},
                    SaveCase{"RearmZeroChatters", "0", "0", "0", "0", true, false, "", "The re-arming distance must be"},
                    SaveCase{"FanTooFast", "0", "", "100001", "0", true, false, "", "The power fan minimum must be"},
                    SaveCase{"ToleranceTooWide", "0", "", "0", "51", true, false, "", "The supply tolerance must be"},
                    SaveCase{"RearmTooFar", "0", "101", "0", "0", true, false, "", "The re-arming distance must be"},
                    SaveCase{"CommandQuoteOpen", "0", "", "0", "0", true, false, "prog 'open", "quote that is not closed"}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

TEST(AlarmLogWindow, ShowsTheLogAndFollowsIt) {
  // Echo off keeps the test output quiet; Clear leaves only this test's entries, so counting
  // newlines counts the entries.
  TheAlarmLog().setEchoToStderr(false);
  TheAlarmLog().Clear();
  TheAlarmLog().Add(0, ReadingId::CpuTemp, 90, 85, "box");
  TAlarmLogForm form;
  form.Show();
  EXPECT_EQ(form.Lines->toPlainText().count('\n'), 0);
  EXPECT_TRUE(form.Lines->toPlainText().contains("cpu_temp  90 \u00B0C  limit 85 \u00B0C  box"));
  // An absent value is shown as "n/a". The window may take up the new entry only through the event
  // loop, so the check polls for up to 3 seconds.
  TheAlarmLog().Add(0, ReadingId::FanCpu, std::nullopt, 1000, "notification");
  QTRY_VERIFY_WITH_TIMEOUT(form.Lines->toPlainText().contains("fan_cpu  n/a  limit 1000 rpm  notification"), 3000);
  EXPECT_EQ(form.Lines->toPlainText().count('\n'), 1);
  form.CloseButton->click();
  EXPECT_FALSE(form.isVisible());
}

TEST(StatusNotice, HeldAgainstPassesForItsTimeThenTheLineFollowsAgain) {
  TForm main;
  TStatusBar status(&main);
  ReadingsPresenter presenter(&main, nullptr, &status, "VARNO: test");
  // A default pass has chipPresent false, which the status line shows as "LM78-75 Not Detected".
  ReadingsPass absent;  // the chip does not answer
  ReadingsPass present;
  present.readings.chipPresent = true;
  presenter.Show(absent);
  EXPECT_EQ(status.SimpleText(), "LM78-75 Not Detected");
  // The notice holds for 300 ms: the pass right after it leaves the notice in place, and after the
  // 350 ms wait the next pass brings the title back.
  presenter.ShowNotice("Alarm command failed (exit status 1): x", 300);
  presenter.Show(present);
  EXPECT_EQ(status.SimpleText(), "Alarm command failed (exit status 1): x");
  QTest::qWait(350);
  presenter.Show(present);
  EXPECT_EQ(status.SimpleText(), "VARNO: test");
  // Without a pass that changes the line, the notice gives way by itself.
  presenter.ShowNotice("No desktop notification service: alarms are shown in a box", 100);
  QTRY_COMPARE_WITH_TIMEOUT(status.SimpleText(), QString("VARNO: test"), 2000);
}

// The alarm windows are laid out like the three forms, for a 9-point font: under a 16-point desktop
// font, set while they are open, they follow it as a whole, and every caption that fits at 9
// points fits at 16 (no ellipsis, no cut-off text).
template <typename Form>
void ExpectCaptionsFitAfterAFontChange() {
  // Kept so that the desktop font can be put back at the end, which is where the size check is
  // made.
  const QFont desktop = QApplication::font();
  Form form;
  struct Caption {
    QWidget* component;
    QString text;
    bool fits;
  };
  std::vector<Caption> captions;
  // Only widgets whose "Caption" property is not empty are checked. Whether each caption fits is
  // measured at the original font, so the 16-point check applies only to captions that fit before
  // the change.
  for (QWidget* c : form.template findChildren<QWidget*>()) {
    const QString text = c->property("Caption").toString();
    if (text.isEmpty()) continue;
    captions.push_back({c, text, c->fontMetrics().horizontalAdvance(text) <= c->width()});
  }
  ASSERT_FALSE(captions.empty());
  const QSize laidOut = form.size();
  QFont large = desktop;
  large.setPointSize(16);
  QApplication::setFont(large);
  // Processing events lets the font change reach the widgets and resize the form before it is
  // measured.
  QCoreApplication::processEvents();
  const QSize enlarged = form.size();
  for (const Caption& c : captions) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_DOUBLE_EQ(c.component->font().pointSizeF(), 16.0);
    EXPECT_TRUE(!c.fits || c.component->fontMetrics().horizontalAdvance(c.text) <= c.component->width()) << "cut at 16 points";
  }
  QApplication::setFont(desktop);
  QCoreApplication::processEvents();
  // Sizes must scale by 16/9: a form 360 px wide should become 640 px, within half a pixel.
  EXPECT_NEAR(enlarged.width(), laidOut.width() * 16.0 / 9, 0.5);
  EXPECT_NEAR(enlarged.height(), laidOut.height() * 16.0 / 9, 0.5);
  // Once the desktop font is back, the form must return exactly to its first size.
  EXPECT_EQ(form.size(), laidOut) << "back as laid out under the 9-point font";
}

TEST(AlarmWindowsUnderALargeFont, SettingsCaptionsFit) { ExpectCaptionsFitAfterAFontChange<TAlarmSettingsForm>(); }
TEST(AlarmWindowsUnderALargeFont, LogCaptionsFit) { ExpectCaptionsFitAfterAFontChange<TAlarmLogForm>(); }

}  // namespace
