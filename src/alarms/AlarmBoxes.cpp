// SPDX-License-Identifier: GPL-3.0-or-later
// The queue of alarm boxes on the GUI thread.
#include "AlarmBoxes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <map>
#include <string>

#include "Alarms.h"
#include "Components.h"
#include "GuiThread.h"
#include "MessageBoxes.h"
#include "TAudioDevice.h"
#include "TThread.h"

namespace {

// How often the end of an alarm's sound is looked for.
constexpr int kSoundPollMs = 500;

// Set by QueueAlarmBox (any thread), cleared on the GUI thread when the box is closed.
std::array<std::atomic<bool>, kReadingCount> pending{};
// The same for the inputs' alarms: one flag per input key, made on first use and kept (there
// are as many as inputs with an alarm). The GUI thread only ever touches a flag itself.
std::mutex pendingInputsMutex;
std::map<std::string, std::unique_ptr<std::atomic<bool>>> pendingInputs;

std::atomic<bool>& PendingFlagOf(const std::string& inputKey) {
  const std::lock_guard<std::mutex> lock(pendingInputsMutex);
  auto& flag = pendingInputs[inputKey];
  if (!flag) flag = std::make_unique<std::atomic<bool>>(false);
  return *flag;
}

std::atomic<bool>& PendingFlag(const AlarmBoxRequest& request) {
  return request.inputKey.empty() ? pending[IndexOf(request.id)] : PendingFlagOf(request.inputKey);
}

// The GUI thread's side: the alarms waiting for their turn and whether one is under way.
struct Turns {
  std::deque<AlarmBoxRequest> waiting;
  bool busy = false;
};
Turns& turns() {
  static Turns t;  // touched on the GUI thread only
  return t;
}

void nextTurn();

void finishTurn(const AlarmBoxRequest& request) {
  // The switch goes off in the record and in the dialog in one step on the GUI thread, so a
  // Save in the dialog sees either both armed or both disarmed.
  if (request.armed != nullptr) request.armed->store(false);
  if (TCheckBox* box = request.dialogBox ? request.dialogBox() : nullptr) box->setChecked(false);
  request.pendingFlag->store(false);
  turns().busy = false;
  nextTurn();
}

void showBoxOf(const AlarmBoxRequest& request) {
  // The box's answer is not looked at: OK and Cancel both acknowledge the alarm.
  platform::openWarningBox(QCoreApplication::translate("Alarms", "Warning"), request.text,
                           [request](platform::BoxResult) { finishTurn(request); });
}

void startSound(TAudioDevice* device, const QString& name) {
  device->Close();
  device->setFileName(ResolveSoundFile(name));
  device->Load();
  device->Rewind();
  device->Play();
}

// Looks at the device now and every kSoundPollMs until it has stopped playing (its end, its
// error or its closing), then shows the box.
void boxAfterSound(QPointer<TAudioDevice> device, const AlarmBoxRequest& request) {
  if (device.isNull() || device->State() != TAudioDevice::PlayState::Playing) {
    showBoxOf(request);
    return;
  }
  QTimer::singleShot(kSoundPollMs, device.data(), [device, request] { boxAfterSound(device, request); });
}

void nextTurn() {
  Turns& t = turns();
  if (t.busy || t.waiting.empty()) return;
  t.busy = true;
  const AlarmBoxRequest request = std::move(t.waiting.front());
  t.waiting.pop_front();
  if (request.soundFile && request.device != nullptr) {
    startSound(request.device, *request.soundFile);
    boxAfterSound(QPointer<TAudioDevice>(request.device), request);
  } else {
    showBoxOf(request);
  }
}

// The windows' side of the alarms: the queue above, the sounds and the dialog's switches.
class Boxes final : public AlarmDesk {
 public:
  bool Pending(ReadingId id) const override { return pending[IndexOf(id)].load(); }

  bool PendingInput(const std::string& inputKey) const override { return PendingFlagOf(inputKey).load(); }

  bool Queue(AlarmBoxRequest request) override {
    std::atomic<bool>& flag = PendingFlag(request);
    if (flag.exchange(true)) return false;
    request.pendingFlag = &flag;
    platform::postToGui(QCoreApplication::instance(), [request = std::move(request)]() mutable {
      turns().waiting.push_back(std::move(request));
      nextTurn();
    });
    return true;
  }

  void StartSound(TAudioDevice* device, const QString& name) override {
    QPointer<TAudioDevice> target(device);
    platform::postToGui(QCoreApplication::instance(), [target, name] {
      if (!target.isNull()) startSound(target.data(), name);
    });
  }

  void SetSwitch(AlarmSwitchBox box, bool on) override {
    platform::postToGui(QCoreApplication::instance(), [box = std::move(box), on] {
      if (TCheckBox* target = box()) target->setChecked(on);
    });
  }
};

}  // namespace

void UseAlarmBoxes() {
  static Boxes boxes;
  UseAlarmDesk(&boxes);
}

void WaitForSoundEnd(TThread& thread, TAudioDevice& device) {
  using State = TAudioDevice::PlayState;
  for (;;) {
    // Shared with the GUI side, which may still run after this thread gave up waiting.
    auto state = std::make_shared<std::atomic<State>>(State::Closed);
    TAudioDevice* dev = &device;
    if (!thread.Synchronize([dev, state] { state->store(dev->State()); })) return;
    // Stopped: the sound has ended. Error or Closed: nothing is playing or ever will.
    if (state->load() != State::Playing) return;
    if (!thread.Sleep(kSoundPollMs)) return;
  }
}
