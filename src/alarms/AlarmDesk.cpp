// SPDX-License-Identifier: GPL-3.0-or-later
// AlarmDesk: the windows' side of an alarm, when there are windows.
#include "AlarmDesk.h"

namespace {

// Written with release and read with acquire, so any thread that loads a desk sees it fully built.
std::atomic<AlarmDesk*> desk{nullptr};

}  // namespace

void UseAlarmDesk(AlarmDesk* d) { desk.store(d, std::memory_order_release); }

bool AlarmBoxPending(ReadingId id) {
  const AlarmDesk* d = desk.load(std::memory_order_acquire);
  // Without a desk nothing is ever pending, so every alarm may fire.
  return d != nullptr && d->Pending(id);
}

bool AlarmBoxPending(const std::string& inputKey) {
  const AlarmDesk* d = desk.load(std::memory_order_acquire);
  return d != nullptr && d->PendingInput(inputKey);
}

bool QueueAlarmBox(AlarmBoxRequest request) {
  AlarmDesk* d = desk.load(std::memory_order_acquire);
  // Without a desk the request is dropped and false is returned.
  return d != nullptr && d->Queue(std::move(request));
}

void StartAlarmSoundLater(TAudioDevice* device, const QString& name) {
  AlarmDesk* d = desk.load(std::memory_order_acquire);
  // A null device is ignored here, so the desk never receives one.
  if (d != nullptr && device != nullptr) d->StartSound(device, name);
}

void SetAlarmSwitchLater(AlarmSwitchBox box, bool on) {
  AlarmDesk* d = desk.load(std::memory_order_acquire);
  // An empty box function is ignored here, so the desk only gets one it can call.
  if (d != nullptr && box) d->SetSwitch(std::move(box), on);
}
