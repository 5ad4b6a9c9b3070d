// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm windows reached from the main window's context menu.
#include "AlarmWindows.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QShortcut>
#include <QPointer>
#include <QScrollBar>
#include <string>

#include "AlarmCommand.h"
#include "AlarmLog.h"
#include "AlarmSettings.h"
#include "HistoryWindow.h"
#include "SensorsWindow.h"
#include "ReadingTable.h"
#include "Conversions.h"
#include "IniFile.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"
#include "TApplication.h"
#include "TLMThread.h"
#include "Unit1.h"

namespace {

// Interval of the log window's poll while it is shown. Refresh returns at once when the log's
// generation is unchanged, so an idle tick copies nothing.
constexpr int kLogPollMs = 500;

// Trimmed text serves both the range checks and what is written to the file. A field holding only
// blanks therefore counts as empty.
std::string text(const TEdit* edit) { return edit->text().trimmed().toStdString(); }

// A field's number within its bounds, or an error that names the field.
int CheckedNumber(const TEdit* edit, const char* what, int low, int high) {
  // The field name arrives untranslated, marked with QT_TRANSLATE_NOOP by the caller, and is
  // translated only here, inside the message. The thrown EConvertError leaves the caller's lambda
  // before anything is written.
  const std::string t = text(edit);
  if (!IntegerTextInRange(t, low, high))
    throw EConvertError(QCoreApplication::translate("AlarmWindows", "%1 must be a whole number from %2 to %3.")
                            .arg(QCoreApplication::translate("AlarmWindows", what))
                            .arg(low)
                            .arg(high)
                            .toStdString());
  // This is reached only after IntegerTextInRange accepted the text for the same bounds.
  return ParseAlarmNumber(t, low, high, 0);
}

}  // namespace

TAlarmLogForm::TAlarmLogForm(QWidget* parent) : TForm(parent) {
  setupUi(this);
  finishLoading();
  // The timer is only configured here. showEvent starts it and hideEvent stops it, so a closed log
  // window never polls.
  poll_.setInterval(kLogPollMs);
  connect(&poll_, &QTimer::timeout, this, &TAlarmLogForm::Refresh);
}

void TAlarmLogForm::Refresh() {
  const AlarmLog& log = TheAlarmLog();
  // shownGeneration_ starts at the largest 64-bit value, so the first Refresh fills the text
  // unless the log's generation is that very value.
  if (log.Generation() == shownGeneration_) return;
  shownGeneration_ = log.Generation();
  QString all;
  for (const std::string& line : log.Lines()) all += QString::fromStdString(line) + QLatin1Char('\n');
  // Drops the newline added after the last line. With an empty log, all stays empty.
  all.chop(1);
  Lines->setPlainText(all);
  // Every change of the log jumps to the bottom, so the newest line is in view even if the user
  // had scrolled up.
  Lines->verticalScrollBar()->setValue(Lines->verticalScrollBar()->maximum());
}

void TAlarmLogForm::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  // Refresh comes before starting the timer, so the text is current the moment the window appears
  // rather than one interval later.
  Refresh();
  poll_.start();
}

void TAlarmLogForm::hideEvent(QHideEvent* event) {
  poll_.stop();
  TForm::hideEvent(event);
}

void TAlarmLogForm::CloseButtonOnClick() {
  TApplication::Guard(this, "CloseButtonOnClick", [this] { Close(); });
}

TAlarmSettingsForm::TAlarmSettingsForm(QWidget* parent) : TForm(parent) {
  setupUi(this);
  finishLoading();
}

void TAlarmSettingsForm::OnSetupShow() {
  // Fields are filled from the file, not from the in-memory AlarmSettings. Values applied earlier
  // show here only because Save writes the file before applying them.
  TAsciiIniFile ini(SettingsFilePath());
  // What the file holds, or what is in force when a key is missing (all off).
  auto show = [&ini](TEdit* edit, const char* key, const char* fallback) {
    edit->setText(QString::fromStdString(ini.ReadString(kSection, key, fallback)).trimmed());
  };
  show(AlarmDelay, kAlarmDelayKey, "0");
  // An empty fallback means "not set". Save keeps a blank field blank in the file and turns it
  // into -1 in memory.
  show(AlarmRearm, kAlarmRearmKey, "");
  show(Fan1Min, kFanMinKeys[0], "0");
  show(Fan2Min, kFanMinKeys[1], "0");
  show(Fan3Min, kFanMinKeys[2], "0");
  show(VoltTolerance, kVoltToleranceKey, "0");
  show(AlarmCommand, kAlarmCommandKey, "");
  const AlarmNotifyMode mode = ParseAlarmNotify(ini.ReadString(kSection, kAlarmNotifyKey, "box"));
  // Box ticks only NotifyBox, Notify ticks only NotifyDesktop, and Both ticks the two. Save maps
  // the boxes back the same way.
  NotifyBox->setChecked(mode != AlarmNotifyMode::Notify);
  NotifyDesktop->setChecked(mode != AlarmNotifyMode::Box);
  ini.Close();
}

void TAlarmSettingsForm::BitBtn1OnClick() {
  TApplication::Guard(this, "BitBtn1OnClick", [this] {
    // All or nothing: every field is checked before anything is written or applied.
    const int delay = CheckedNumber(AlarmDelay, QT_TRANSLATE_NOOP("AlarmWindows", "The alarm delay"), 0, kMaxAlarmDelaySeconds);
    const bool rearmSet = !text(AlarmRearm).empty();
    // When set, the distance must be at least 1. A blank field skips the check and gives -1.
    const int rearm = rearmSet ? CheckedNumber(AlarmRearm, QT_TRANSLATE_NOOP("AlarmWindows", "The re-arming distance"), 1, kMaxAlarmRearmC) : -1;
    const int fan1 = CheckedNumber(Fan1Min, QT_TRANSLATE_NOOP("AlarmWindows", "The chassis fan minimum"), 0, kMaxFanMinRpm);
    const int fan2 = CheckedNumber(Fan2Min, QT_TRANSLATE_NOOP("AlarmWindows", "The CPU fan minimum"), 0, kMaxFanMinRpm);
    const int fan3 = CheckedNumber(Fan3Min, QT_TRANSLATE_NOOP("AlarmWindows", "The power fan minimum"), 0, kMaxFanMinRpm);
    const int tolerance = CheckedNumber(VoltTolerance, QT_TRANSLATE_NOOP("AlarmWindows", "The supply tolerance"), 0, kMaxVoltTolerancePercent);
    const std::string command = text(AlarmCommand);
    if (command.size() > kMaxAlarmCommandLength)
      throw EConvertError(QCoreApplication::translate("AlarmWindows", "The alarm command is longer than %1 characters.")
                              .arg(kMaxAlarmCommandLength)
                              .toStdString());
    // Checked only when a command is given; an empty command is accepted and written as empty.
    if (!command.empty() && !SplitAlarmCommand(command))
      throw EConvertError(QCoreApplication::translate(
          "AlarmWindows", "The alarm command names no program or has a quote that is not closed.")
                              .toStdString());
    // Neither box ticked would hide alarms entirely: the box stays then.
    const AlarmNotifyMode mode = !NotifyDesktop->isChecked() ? AlarmNotifyMode::Box
                                 : NotifyBox->isChecked()    ? AlarmNotifyMode::Both
                                                             : AlarmNotifyMode::Notify;

    TAsciiIniFile ini(SettingsFilePath());
    ini.WriteString(kSection, kAlarmDelayKey, std::to_string(delay));
    ini.WriteString(kSection, kAlarmRearmKey, rearmSet ? std::to_string(rearm) : "");
    ini.WriteString(kSection, kFanMinKeys[0], std::to_string(fan1));
    ini.WriteString(kSection, kFanMinKeys[1], std::to_string(fan2));
    ini.WriteString(kSection, kFanMinKeys[2], std::to_string(fan3));
    ini.WriteString(kSection, kVoltToleranceKey, std::to_string(tolerance));
    ini.WriteString(kSection, kAlarmNotifyKey, AlarmNotifyText(mode));
    ini.WriteString(kSection, kAlarmCommandKey, command);
    ini.UpdateFile();  // a failed write leaves the settings in force as they were
    ini.Close();

    // Memory is changed only after UpdateFile, so the file and the settings in force agree. Moving
    // these assignments above the write would apply values the file may not hold.
    AlarmSettings.AlarmDelay = delay;
    AlarmSettings.AlarmRearm = rearm;
    AlarmSettings.FanMin[0] = fan1;
    AlarmSettings.FanMin[1] = fan2;
    AlarmSettings.FanMin[2] = fan3;
    AlarmSettings.VoltTolerance = tolerance;
    AlarmSettings.AlarmNotify = mode;
    AlarmSettings.setAlarmCommand(command);
    // Reached only when nothing threw. After an error the window stays open with the user's
    // entries for correction.
    Close();
  });
}

void TAlarmSettingsForm::BitBtn2OnClick() {
  // Cancel writes and applies nothing. The next opening refills the fields from the file.
  TApplication::Guard(this, "BitBtn2OnClick", [this] { Close(); });
}
