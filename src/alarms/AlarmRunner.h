// SPDX-License-Identifier: GPL-3.0-or-later
// AlarmRunner: the alarm step of the cycle: the plain temperature alarms, or, when any optional
// alarm key is set, the policy's alarms with their notification, command and log line.
#pragma once

#include <QString>

#include "AlarmPolicy.h"
#include "Alarms.h"
#include "ReadingSource.h"
#include "TThread.h"

// The texts an alarm shows beyond the two temperature messages.
QString AlarmEventText(const AlarmEvent& event);

// An input's alarm as its texts: the input named by its label and device, its value and limit
// with their unit. message is English (the log, the line, the notification); box is the warning
// box's, in the user's language. value and limit are the command's arguments: the number as
// the input's unit writes it ("86.0", "1.224", "350"), "n/a" without a value, and "flag" as
// the limit of a chip's alarm flag.
struct InputAlarmTexts {
  std::string name;   // "CPUTIN (Mainboard (nct6798))"
  std::string valueText, limitText;  // with the unit: "86.0 °C", "85.0 °C"; "alarm flag"
  QString message, box;
  std::string value, limit;
};
InputAlarmTexts MakeInputAlarmTexts(const SensorInputLayout& layout, const InputAlarmEvent& event);

// What was done about one alarm, for its line in the alarm log.
struct AlarmActions {
  bool command = false;      // an alarm command is set
  bool commandFree = false;  // and none for this alarm is still running: it was started
  bool notify = false;       // a desktop notification
  bool sound = false;
  bool box = false;          // a warning box wanted
  bool boxFree = false;      // and none for this alarm is open yet: it was queued
  bool line = false;         // a line of the report (without windows)
  bool switchedOff = false;  // the alarm switched itself off
};
// "command, notification, sound, box, line, switched off" as far as they were done, in that
// order; "command not started (still running)" and "box already open" where one was wanted but
// the last is still there.
std::string AlarmDoneText(const AlarmActions& actions);

class AlarmRunner {
 public:
  explicit AlarmRunner(AlarmPolicy::Clock clock = [] { return std::chrono::steady_clock::now(); });

  // Runs on the monitoring thread at the end of a cycle with readings whose CPU temperature is
  // already corrected. With no optional key set (AlarmSettings), it is CheckAlarms exactly.
  //
  // Otherwise, for each alarm the policy fires, in table order: a log line; the AlarmCommand
  // started (StartAlarmCommand: not waited for, one at a time per reading; one still running is
  // logged and not started again; a failure goes to targets.Notice); for "notify" and "both" a
  // desktop notification sent from the GUI thread (not waited for); for "box" and "both" the
  // sound and the warning box queued as the plain alarm has them (AlarmBoxes), unless that
  // reading's box is still pending; with "notify" alone the sound is started, and when no
  // notification service answers the box is queued instead and the status line says so once.
  // A temperature alarm switches itself off (with a box: when the box is closed), and on again
  // when the policy re-arms it. Fan and supply alarms play no sound. Nothing here waits for the
  // GUI thread. Without windows (targets.report) each alarm is a line there instead of the
  // box; the command and the notification run as with windows.
  //
  // Then, when ChipLimits or a Limit. key is set (AlarmSettings.InputAlarmsActive), the inputs'
  // alarms (AlarmPolicy::EvaluateInputs) in the layout's order, after the readings' and with the
  // same steps: each is its own alarm (its own box, command and re-arming, by the input's stable
  // key), with no switch and no sound. Without those keys the inputs are not looked at.
  void Check(TThread& thread, const AlarmTargets& targets, const Readings& readings,
             const SensorInputs& inputs = {});

 private:
  void CheckReadings(TThread& thread, const AlarmTargets& targets, const Readings& readings);
  void CheckInputs(TThread& thread, const AlarmTargets& targets, const SensorInputs& inputs);

  AlarmPolicy policy_;
};
