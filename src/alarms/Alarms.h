// SPDX-License-Identifier: GPL-3.0-or-later
// The two temperature alarms (CPU, mainboard).
#pragma once

#include <QtGlobal>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "AlarmDesk.h"
#include "TThread.h"

class TAudioDevice;
class TCheckBox;

// The alarms' message texts.
inline constexpr const char* kCPUAlarmText = QT_TRANSLATE_NOOP("Alarms", "Your CPU temperature is out of range !!!");
inline constexpr const char* kMBAlarmText = QT_TRANSLATE_NOOP("Alarms", "Your MB temperature is out of range !!!");

// What an alarm works with on the GUI thread: the audio device that plays its sound and the
// settings dialog's alarm switches (each may be missing).
struct AlarmTargets {
  TAudioDevice* AudioD1 = nullptr;
  AlarmSwitchBox CPUEnBox;
  AlarmSwitchBox MBEnBox;
  // Without windows: an alarm that fires is reported as one line here (on the monitoring
  // thread) instead of the box, then disarms; no sound without AudioD1. Trouble with the
  // history file comes here too when there is no Notice.
  std::function<void(const std::string& line)> report;
  // Shows a short notice in the main window's status line; called on the GUI thread (may be empty).
  std::function<void(const QString&)> Notice;
};

// The line an alarm reports without windows: the time (UTC), the reading, its value and limit
// (each with its unit), and the alarm's text.
std::string AlarmLine(const char* readingKey, const std::string& value, const std::string& limit,
                      const std::string& text);

// The warning box's text: the alarm's message, then a line with the value and the limit in
// the unit shown (Celsius or Fahrenheit).
QString TemperatureAlarmText(const char* message, int valueC, int limitC, bool inCelsius);

// Checks the CPU alarm, then the mainboard alarm; called by the monitoring thread at the end of
// every cycle. cpuC is the CPU temperature in degrees Celsius with TempAdj already added, empty
// when it could not be read; mainboardC is the mainboard temperature in degrees Celsius as
// read, empty when it could not be read. An empty value is not tested.
//
// An armed alarm (CPUEn / MBEn) whose value has reached its limit (MaxCPUT / MaxMBT) and whose
// box is not pending already is queued for the GUI thread (AlarmBoxes): there it plays its
// sound with PlayW (CPUWav / MBWav through targets.AudioD1) to the end, shows the warning box,
// and when the user closes it disarms itself in the settings record and in the settings
// dialog's check box. This thread never waits for that: the cycle goes on meanwhile, and the
// alarm does not fire again while its box is pending. Queued together, the mainboard's turn
// comes after the CPU's box is closed. Without windows (targets.report) the alarm is one line
// there and disarms at once.
void CheckAlarms(TThread& thread, const AlarmTargets& targets, std::optional<int> cpuC,
                 std::optional<int> mainboardC);

// The file an alarm plays for a sound name from the settings: a relative name that is not
// found in the current directory is taken from the program's own directory (the build tree
// keeps the default sounds there), else from share/varno/sounds of the installation. Other
// names (and names found nowhere) are kept as they are.
QString ResolveSoundFile(const QString& name);
