// SPDX-License-Identifier: GPL-3.0-or-later
// The audio stack (Qt Multimedia and the audio server's client) lives in a module of its own,
// loaded when the first sound is made, so a monitor that never sounds an alarm never maps it.
#pragma once

#include <QString>
#include <memory>

#include "TAudioDevice.h"

namespace platform {

// What the module offers; used on the GUI thread only.
struct AudioModule {
  // A backend that plays WAV files for an audio device.
  std::unique_ptr<TAudioDevice::Backend> (*makeBackend)();
  // Starts a tone of hz hertz for ms milliseconds; false when there is no audio output.
  bool (*playTone)(int hz, int ms);
};

// The module, loaded at the first call; nullptr (and the reason in error) when it cannot be
// loaded. Looked for beside the program, then in its installed place.
const AudioModule* LoadAudioModule(QString* error = nullptr);

// Tests name the module they built.
void setAudioModulePath(const QString& path);

// The module's one entry point.
using AudioModuleEntry = const AudioModule*();
inline constexpr const char* kAudioModuleSymbol = "varno_audio_module";

}  // namespace platform
