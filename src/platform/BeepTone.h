// SPDX-License-Identifier: GPL-3.0-or-later
// The short warning tone: a synthesised sine through the default audio output, or the system bell.
#pragma once

#include <functional>

namespace platform {

// Plays a tone of hz hertz for ms milliseconds and returns at once (the tone plays on while
// the caller goes on). A tone still playing is cut off by the next one. With no audio output
// the system bell rings instead. May be called from any thread; the sound is made on the GUI
// thread.
void Beep(int hz, int ms);

// Tests replace the sound with a recorder of the requests (called on the caller's thread);
// an empty hook restores the sound.
using BeepHook = std::function<void(int hz, int ms)>;
void setBeepHook(BeepHook hook);

}  // namespace platform
