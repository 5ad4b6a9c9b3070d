// TForm1: the main window: readings, status line, switch to the mini window, settings, Exit.
#include "Unit1.h"

#include "CommandLine.h"
#include "IniFile.h"
#include "MonitorState.h"
#include "PortSource.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"
#include "TApplication.h"
#include "TLMThread.h"
#include "Unit2.h"
#include "Unit3.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TForm(parent) {
  setupUi(this);
  finishLoading();
}

TForm1::~TForm1() { StopMonitoring(); }

QString TForm1::CreditLine(const QString& source) {
  return QStringLiteral("VARNO: ") + source;
}

void TForm1::StopMonitoring() {
  if (THR == nullptr) return;
  THR->Terminate();
  THR->WaitFor();
  delete THR;
  THR = nullptr;
}

void TForm1::Form1OnSetupShow() {
  // Errors here end the program before the window is shown (the application reports them).
  ActiveMonitorForm = this;

  const bool startInMini = platform::ParamCount() >= 1 && platform::ParamStr(1).toUpper() == QLatin1String("MINI");
  if (startInMini) {
    Form3->Show();
    MiniMode = true;  // only once the mini window is up
    Hide();
  } else {
    MiniMode = false;
  }

  TAsciiIniFile ini(SettingsFilePath());
  setBottom(ini.ReadInteger(kSection, "Pos_BOTTOM", 0));
  setLeft(ini.ReadInteger(kSection, "Pos_LEFT", 0));
  LoadSettings(ini, Settings);
  ini.Close();

  // The source is chosen before the status line, which names it.
  std::unique_ptr<ReadingSource> source = ReadingSourceFactory ? ReadingSourceFactory() : nullptr;
  if (!source) source = std::make_unique<PortSource>();
  const QString creditLine = CreditLine(QString::fromStdString(source->Describe()));
  StatusBar1->setSimpleText(creditLine);

  ReadingTargets targets;
  targets.mainForm = this;
  targets.Chassis_Fan = Chassis_Fan;
  targets.CPU_Fan = CPU_Fan;
  targets.Power_Fan = Power_Fan;
  targets.MB_Temp = MB_Temp;
  targets.CPU_Temp = CPU_Temp;
  targets.vcore = vcore;
  targets.v3_3 = v3_3;
  targets.v5 = v5;
  targets.v12 = v12;
  targets.v12m = v12m;
  targets.v5m = v5m;
  targets.StatusBar1 = StatusBar1;
  targets.MB_Temp1 = Form3 ? Form3->MB_Temp1 : nullptr;
  targets.CPU_Temp1 = Form3 ? Form3->CPU_Temp1 : nullptr;
  targets.AudioD1 = AudioD1;
  targets.CPUEnBox = Form2 ? Form2->CPUEn : nullptr;
  targets.MBEnBox = Form2 ? Form2->MBEn : nullptr;
  targets.creditLine = creditLine;
  THR = new TLMThread(targets, std::move(source));
}

void TForm1::BitBtn3OnClick() {
  TApplication::Guard(this, "BitBtn3OnClick", [this] {
    // The mini window is shown first: if its placement fails, the main window stays.
    Form3->Show();
    MiniMode = true;
    Hide();
  });
}

void TForm1::BitBtn2OnClick() {
  TApplication::Guard(this, "BitBtn2OnClick", [] { Form2->ShowModal(); });
}

void TForm1::BitBtn1OnClick() {
  TApplication::Guard(this, "BitBtn1OnClick", [this] {
    TAsciiIniFile ini(SettingsFilePath());
    ini.WriteInteger(kSection, "Pos_BOTTOM", Bottom());
    ini.WriteInteger(kSection, "Pos_LEFT", Left());
    ini.UpdateFile();
    ini.Close();
    if (THR != nullptr) THR->Terminate();
    Application->Terminate();
  });
}
