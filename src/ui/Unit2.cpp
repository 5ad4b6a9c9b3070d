// SPDX-License-Identifier: GPL-3.0-or-later
// TForm2: the settings dialog.
#include "Unit2.h"

#include <QCoreApplication>
#include <string>

#include "IniFile.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"
#include "TApplication.h"
#include "Unit1.h"

TForm2* Form2 = nullptr;

namespace {
std::string text(const TEdit* edit) { return edit->text().toStdString(); }

constexpr std::int32_t kLongestInterval = 32767;  // ms: what the record's interval can hold

}  // namespace

TForm2::TForm2(QWidget* parent) : TForm(parent) {
  setupUi(this);
  finishLoading();
}

void TForm2::Form2OnSetupShow() {
  TAsciiIniFile ini(SettingsFilePath());
  // Bottom counts the frame, which exists only with the on-screen window: without it the
  // dialog would be placed for a frameless height and sit lower by the frame once shown
  // (and every Cancel would store it lower still).
  winId();
  PlaceAtStoredOrOnMonitorScreen(*this, ini, "SetPos_BOTTOM", "SetPos_LEFT");
  CelsFaren->setChecked(ini.ReadBool(kSection, "MesUnits", true));
  AlOnTop->setChecked(ini.ReadBool(kSection, "AlOntop", true));
  // Where the file has no value the dialog shows the one in force: the load's default.
  Edit1->setText(QString::fromStdString(ini.ReadString(kSection, "TempAdj", TempAdjDefault())));
  Edit2->setText(QString::fromStdString(ini.ReadString(kSection, "Update", "1000")));
  MaxCPUT->setText(QString::fromStdString(ini.ReadString(kSection, "MaxCPUT", "85")));
  MaxMBT->setText(QString::fromStdString(ini.ReadString(kSection, "MaxMBT", "85")));
  // The alarm switches show what is armed now (an alarm that fired has disarmed itself).
  CPUEn->setChecked(Settings.CPUEn.load());
  MBEn->setChecked(Settings.MBEn.load());
  CPUWav->setText(QString::fromStdString(ini.ReadString(kSection, "CPUWav", "CPUWarn.Wav")));
  MBWav->setText(QString::fromStdString(ini.ReadString(kSection, "MBWav", "MBWarn.Wav")));
  PlayW->setChecked(ini.ReadBool(kSection, "PlayW", false));
  ini.Close();
}

void TForm2::AlOnTopOnClick() {
  TApplication::Guard(this, "AlOnTopOnClick", [this] { Settings.AlOntop = AlOnTop->isChecked(); });
}

void TForm2::CelsFarenOnClick() {
  TApplication::Guard(this, "CelsFarenOnClick", [this] { Settings.MesUnits = CelsFaren->isChecked(); });
}

void TForm2::BitBtn1OnClick() {
  TApplication::Guard(this, "BitBtn1OnClick", [this] {
    // All or nothing: every number is checked before anything is written or applied.
    const std::int32_t maxCpu = StrToInt(text(MaxCPUT));
    const std::int32_t maxMb = StrToInt(text(MaxMBT));
    const std::int32_t tempAdj = StrToInt(text(Edit1));
    StrToInt(text(Edit2));  // the interval must be an integer too; it is applied at the next start
    if (!IntegerTextInRange(text(Edit2), 0, kLongestInterval))
      throw EConvertError(QCoreApplication::translate("TForm2", "The refresh interval must be between 0 and 32767 msec.").toStdString());

    TAsciiIniFile ini(SettingsFilePath());
    ini.WriteBool(kSection, "MesUnits", CelsFaren->isChecked());
    ini.WriteBool(kSection, "AlOnTop", AlOnTop->isChecked());
    ini.WriteString(kSection, "TempAdj", text(Edit1));
    ini.WriteString(kSection, "Update", text(Edit2));
    ini.WriteString(kSection, "MaxCPUT", text(MaxCPUT));
    ini.WriteString(kSection, "MaxMBT", text(MaxMBT));
    ini.WriteBool(kSection, "CPUEn", CPUEn->isChecked());
    ini.WriteBool(kSection, "MBEn", MBEn->isChecked());
    ini.WriteBool(kSection, "PlayW", PlayW->isChecked());
    ini.WriteString(kSection, "CPUWav", text(CPUWav));
    ini.WriteString(kSection, "MBWav", text(MBWav));
    ini.WriteInteger(kSection, "SetPos_BOTTOM", Bottom());
    ini.WriteInteger(kSection, "SetPos_LEFT", Left());
    ini.UpdateFile();  // a failed write leaves the record as it was, too
    ini.Close();

    // The interval is not applied: it takes effect at the next start. The unit and the
    // on-top flag follow their boxes' clicks already; they are set here as well because an
    // opening shows the file's values, which after a Cancel may differ from those in force.
    Settings.MesUnits = CelsFaren->isChecked();
    Settings.AlOntop = AlOnTop->isChecked();
    Settings.MaxCPUT = static_cast<std::int16_t>(maxCpu);
    Settings.MaxMBT = static_cast<std::int16_t>(maxMb);
    Settings.CPUEn = CPUEn->isChecked();
    Settings.MBEn = MBEn->isChecked();
    Settings.setCPUWav(text(CPUWav));
    Settings.setMBWav(text(MBWav));
    Settings.PlayW = PlayW->isChecked();
    Settings.TempAdj = static_cast<std::int16_t>(tempAdj);
    Close();
  });
}

void TForm2::BitBtn2OnClick() {
  // Cancel always closes: a position that cannot be stored (a full disk) is said once in the
  // error box, and the file keeps its text.
  TApplication::Guard(this, "BitBtn2OnClick", [this] {
    TAsciiIniFile ini(SettingsFilePath());
    ini.WriteInteger(kSection, "SetPos_BOTTOM", Bottom());
    ini.WriteInteger(kSection, "SetPos_LEFT", Left());
    ini.UpdateFile();
    ini.Close();
  });
  Close();
}
