// SPDX-License-Identifier: GPL-3.0-or-later
// A pass of readings as the windows show it, and its one hand-off from the monitoring thread to the GUI.
#include "ReadingsPass.h"

#include <QCoreApplication>
#include <mutex>
#include <optional>
#include <utility>

#include "GuiThread.h"

struct PassHandoff::Slot {
  std::mutex mutex;
  std::optional<ReadingsPass> pending;
  bool wakeQueued = false;  // a delivery is on its way to the GUI thread
  Receiver receiver;        // GUI thread only
};

PassHandoff::PassHandoff(Receiver receiver) : slot_(std::make_shared<Slot>()) { slot_->receiver = std::move(receiver); }

void PassHandoff::Hand(ReadingsPass pass) {
  if (platform::isGuiThread()) {
    {
      std::lock_guard lock(slot_->mutex);
      slot_->pending.reset();  // older than this one
    }
    if (slot_->receiver) slot_->receiver(pass);
    return;
  }
  auto* app = QCoreApplication::instance();
  if (app == nullptr) return;
  {
    std::lock_guard lock(slot_->mutex);
    slot_->pending = std::move(pass);
    if (slot_->wakeQueued) return;  // the delivery on its way takes this pass instead
    slot_->wakeQueued = true;
  }
  platform::postToGui(app, [slot = slot_] {
    std::optional<ReadingsPass> latest;
    {
      std::lock_guard lock(slot->mutex);
      slot->wakeQueued = false;
      latest.swap(slot->pending);
    }
    if (latest && slot->receiver) slot->receiver(*latest);
  });
}
