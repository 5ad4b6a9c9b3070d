// The components the monitoring thread writes its readings into.
#pragma once

#include <QString>

class TForm;
class TLabel;
class TProgressBar;
class TStatusBar;
class TAudioDevice;
class TCheckBox;

struct ReadingTargets {
  TForm* mainForm = nullptr;  // kept on top with AlOntop
  TLabel* Chassis_Fan = nullptr;
  TLabel* CPU_Fan = nullptr;
  TLabel* Power_Fan = nullptr;
  TProgressBar* MB_Temp = nullptr;
  TProgressBar* CPU_Temp = nullptr;
  TLabel* vcore = nullptr;
  TLabel* v3_3 = nullptr;
  TLabel* v5 = nullptr;
  TLabel* v12 = nullptr;
  TLabel* v12m = nullptr;
  TLabel* v5m = nullptr;
  TStatusBar* StatusBar1 = nullptr;
  TProgressBar* MB_Temp1 = nullptr;   // mini window
  TProgressBar* CPU_Temp1 = nullptr;  // mini window
  TAudioDevice* AudioD1 = nullptr;
  TCheckBox* CPUEnBox = nullptr;  // the settings dialog's alarm switches
  TCheckBox* MBEnBox = nullptr;
  QString creditLine;  // the status bar's text while the chip answers
};
