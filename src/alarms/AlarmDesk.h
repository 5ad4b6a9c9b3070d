// SPDX-License-Identifier: GPL-3.0-or-later
// AlarmDesk: what an alarm asks of the windows (its warning box, its sound, the settings
// dialog's switch), reached through the one desk the program has put in place. Without one (no
// windows) no box is ever pending or queued, no sound is started and no switch is touched.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "ReadingTable.h"

class TAudioDevice;
class TCheckBox;

// The settings dialog's alarm switch, looked up on the GUI thread when it is to change: the
// dialog is built only when it is first opened, so until then there is none (null, or an empty
// function).
using AlarmSwitchBox = std::function<TCheckBox*()>;

// One alarm's turn: its sound (when given) played through device to its end, then its warning
// box; when the user closes the box, armed is switched off and dialogBox unchecked together
// (either may be null), and the next alarm in the queue takes its turn.
struct AlarmBoxRequest {
  ReadingId id = ReadingId::CpuTemp;
  // Set for an input of a sensor device ("nct6798-isa-0290/fan2"): the alarm is that input's,
  // and id is not looked at.
  std::string inputKey;
  QString text;
  std::optional<QString> soundFile;
  TAudioDevice* device = nullptr;
  std::atomic<bool>* armed = nullptr;
  AlarmSwitchBox dialogBox;
  // Set by the desk as it queues the request: its alarm's pending flag, cleared when the box is closed.
  std::atomic<bool>* pendingFlag = nullptr;
};

class AlarmDesk {
 public:
  virtual ~AlarmDesk() = default;
  // Any thread: true while an alarm of this reading waits, plays its sound or has its box open.
  virtual bool Pending(ReadingId id) const = 0;
  // Any thread: the same for an input's alarm, by its stable key.
  virtual bool PendingInput(const std::string& inputKey) const {
    static_cast<void>(inputKey);
    return false;
  }
  // Any thread: queues the alarm's turn; false, and nothing queued, while one of the same
  // reading is pending.
  virtual bool Queue(AlarmBoxRequest request) = 0;
  // Any thread: starts a sound through device on the GUI thread without waiting for its end.
  virtual void StartSound(TAudioDevice* device, const QString& name) = 0;
  // Any thread: checks or unchecks the settings dialog's alarm switch on the GUI thread.
  virtual void SetSwitch(AlarmSwitchBox box, bool on) = 0;
};

// Puts desk in place for every alarm from now on (nullptr: none). The desk outlives its use.
void UseAlarmDesk(AlarmDesk* desk);

// Any thread: true while an alarm of this reading waits in the queue, plays its sound or has
// its box open. Such an alarm does not fire again. Never true without a desk.
bool AlarmBoxPending(ReadingId id);
// The same for an input's alarm, by its stable key: at most one box per input.
bool AlarmBoxPending(const std::string& inputKey);

// Any thread: queues the alarm (shown by the GUI thread's event loop, in the order queued);
// false, and nothing queued, while one of the same reading is pending or without a desk. At
// most one box per reading is ever open.
bool QueueAlarmBox(AlarmBoxRequest request);

// Starts a sound through device on the GUI thread without waiting for its end (any thread);
// nothing without a desk or a device.
void StartAlarmSoundLater(TAudioDevice* device, const QString& name);

// Sets the settings dialog's alarm switch on the GUI thread (any thread); nothing without a
// desk or a box.
void SetAlarmSwitchLater(AlarmSwitchBox box, bool on);
