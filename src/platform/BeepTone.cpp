// SPDX-License-Identifier: GPL-3.0-or-later
// The short warning tone: a synthesised sine through the default audio output, or the system bell.
#include "BeepTone.h"

#include <QApplication>
#include <QCoreApplication>
#include <mutex>

#include "AudioModule.h"
#include "GuiThread.h"

namespace platform {

namespace {
std::mutex hookMutex;
BeepHook beepHook;  // guarded by hookMutex

void ringBell() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

void playOnGuiThread(int hz, int ms) {
  // The audio stack is loaded at the first tone; without it, or without an output, the bell rings.
  const AudioModule* audio = LoadAudioModule();
  if (audio == nullptr || !audio->playTone(hz, ms)) ringBell();
}
}  // namespace

void setBeepHook(BeepHook hook) {
  std::lock_guard lock(hookMutex);
  beepHook = std::move(hook);
}

void Beep(int hz, int ms) {
  BeepHook hook;
  {
    std::lock_guard lock(hookMutex);
    hook = beepHook;
  }
  if (hook) {
    hook(hz, ms);
    return;
  }
  auto* app = QCoreApplication::instance();
  if (app == nullptr) return;
  runOnGui(app, [hz, ms] { playOnGuiThread(hz, ms); });
}

}  // namespace platform
