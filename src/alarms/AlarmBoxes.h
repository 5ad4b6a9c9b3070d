// SPDX-License-Identifier: GPL-3.0-or-later
// The queue of alarm boxes on the GUI thread: each alarm's sound played to its end, then its
// warning box, one alarm after the other; the monitoring thread never waits for them.
#pragma once

#include <QString>
#include <atomic>
#include <optional>

#include "ReadingTable.h"

class TAudioDevice;
class TCheckBox;

// One alarm's turn: its sound (when given) played through device to its end, then its warning
// box; when the user closes the box, armed is switched off and dialogBox unchecked together
// (either may be null), and the next alarm in the queue takes its turn.
struct AlarmBoxRequest {
  ReadingId id = ReadingId::CpuTemp;
  QString text;
  std::optional<QString> soundFile;
  TAudioDevice* device = nullptr;
  std::atomic<bool>* armed = nullptr;
  TCheckBox* dialogBox = nullptr;
};

// Any thread: true while an alarm of this reading waits in the queue, plays its sound or has
// its box open. Such an alarm does not fire again.
bool AlarmBoxPending(ReadingId id);

// Any thread: queues the alarm (shown by the GUI thread's event loop, in the order queued);
// false, and nothing queued, while one of the same reading is pending. At most one box per
// reading is ever open.
bool QueueAlarmBox(AlarmBoxRequest request);

// Starts a sound through device on the GUI thread without waiting for its end (any thread).
void StartAlarmSoundLater(TAudioDevice* device, const QString& name);
