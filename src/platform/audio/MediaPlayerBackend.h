// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a WAV file through Qt Multimedia (GStreamer, PulseAudio): the audio device's backend.
#pragma once

#include "TAudioDevice.h"

namespace platform {
// A new backend; the audio module hands it to the audio device at its first sound.
std::unique_ptr<TAudioDevice::Backend> MakeMediaPlayerBackend();
}  // namespace platform
