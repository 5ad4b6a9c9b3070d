// SPDX-License-Identifier: GPL-3.0-or-later
// TForm3: the mini window with the two temperatures and the way back to the main window.
#include "Unit3.h"

#include "AlarmWindows.h"
#include "IniFile.h"
#include "MonitorState.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"
#include "TApplication.h"
#include "Unit1.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : TForm(parent) {
  setupUi(this);
  finishLoading();
  AddReadingsMenu(*this);
}

void TForm3::Form3OnSetupShow() {
  // Placement at the first showing; an unreadable file stops the showing.
  TAsciiIniFile ini(SettingsFilePath());
  PlaceAtStoredOrOnMonitorScreen(*this, ini, "MiniPos_BOTTOM", "MiniPos_LEFT");
  ini.Close();
}

void TForm3::BitBtn1OnClick() {
  TApplication::Guard(this, "BitBtn1OnClick", [this] {
    // Runs on the GUI thread, as does the cycle's test-and-hide: a return never gets undone.
    MiniMode = false;
    Hide();
    if (TForm* monitor = ActiveMonitorForm.load()) monitor->Show();
    TAsciiIniFile ini(SettingsFilePath());
    ini.WriteInteger(kSection, "MiniPos_BOTTOM", Bottom());
    ini.WriteInteger(kSection, "MiniPos_LEFT", Left());
    ini.UpdateFile();
    ini.Close();
  });
}
