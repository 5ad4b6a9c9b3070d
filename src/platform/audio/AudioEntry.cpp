// SPDX-License-Identifier: GPL-3.0-or-later
// The audio module's entry point: the WAV player and the tone, over Qt Multimedia.
#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>

#include "AudioModule.h"
#include "MediaPlayerBackend.h"
#include "TonePlayer.h"

namespace {

bool PlayTone(int hz, int ms) {
  static QPointer<platform::TonePlayer> player;
  if (QMediaDevices::audioOutputs().isEmpty()) return false;
  if (player.isNull()) player = new platform::TonePlayer(QCoreApplication::instance());
  return player->play(hz, ms);
}

constexpr platform::AudioModule kModule{platform::MakeMediaPlayerBackend, PlayTone};

}  // namespace

extern "C" Q_DECL_EXPORT const platform::AudioModule* varno_audio_module() { return &kModule; }
