// The two temperature alarms (CPU, mainboard) and the wait for the end of an alarm sound.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "TThread.h"

class TAudioDevice;
class TCheckBox;

// The alarms' message texts.
inline constexpr const char* kCPUAlarmText = "Your CPU temperature is out of range !!!";
inline constexpr const char* kMBAlarmText = "Your MB temperature is out of range !!!";

// What an alarm works with on the GUI thread: the audio device that plays its sound and the
// settings dialog's alarm switches (each may be missing).
struct AlarmTargets {
  TAudioDevice* AudioD1 = nullptr;
  TCheckBox* CPUEnBox = nullptr;
  TCheckBox* MBEnBox = nullptr;
  // Without windows: an alarm that fires is reported as one line here (on the monitoring
  // thread) instead of the box, then disarms; no sound without AudioD1. Trouble with the
  // history file comes here too when there is no Notice.
  std::function<void(const std::string& line)> report;
  // Shows a short notice in the main window's status line; called on the GUI thread (may be empty).
  std::function<void(const QString&)> Notice;
};

// The line an alarm reports without windows: the time (UTC), the reading, its value and limit.
std::string AlarmLine(const char* readingKey, int valueC, int limitC, const char* text);

// Checks the CPU alarm, then the mainboard alarm; called by the monitoring thread at the end of
// every cycle. cpuC is the CPU temperature in degrees Celsius with TempAdj already added, empty
// when it could not be read; mainboardC is the mainboard temperature in degrees Celsius as
// read, empty when it could not be read. An empty value is not tested.
//
// An armed alarm (CPUEn / MBEn) whose value has reached its limit (MaxCPUT / MaxMBT) plays its
// sound with PlayW (CPUWav / MBWav through targets.AudioD1) and waits for its end, then shows
// the warning box and waits until the user closes it, then disarms itself in the settings
// record and in the settings dialog's check box. The sound and the box run on the GUI thread;
// this thread waits for them. Once the thread is terminated, or when that work fails, it returns
// at once: no further sound, box or disarming in this cycle.
void CheckAlarms(TThread& thread, const AlarmTargets& targets, std::optional<int> cpuC,
                 std::optional<int> mainboardC);

// One alarm's steps from the sound on: plays soundFile through targets.AudioD1 (when given) and
// waits for its end, shows the warning box with text and waits for it, then switches off armed
// and box (either may be null) together on the GUI thread. False when the thread was terminated
// on the way or the GUI side failed.
bool RunAlarmWithBox(TThread& thread, const AlarmTargets& targets, const std::optional<QString>& soundFile,
                     const QString& text, std::atomic<bool>* armed, TCheckBox* box);

// Starts a sound through device on the GUI thread without waiting for its end.
bool StartAlarmSound(TThread& thread, TAudioDevice* device, const QString& name);

// Waits on thread until device has stopped playing: tests its state (on the GUI thread) and,
// while it is playing, sleeps 500 ms and tests again. Also ends when the device can play
// nothing (its error or closed state) and as soon as the thread is terminated.
void WaitForSoundEnd(TThread& thread, TAudioDevice& device);

// The file an alarm plays for a sound name from the settings: a relative name that is not
// found in the current directory is taken from the program's own directory (the build tree
// keeps the default sounds there), else from share/varno/sounds of the installation. Other
// names (and names found nowhere) are kept as they are.
QString ResolveSoundFile(const QString& name);
