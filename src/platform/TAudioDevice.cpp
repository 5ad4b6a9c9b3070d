// SPDX-License-Identifier: GPL-3.0-or-later
// TAudioDevice: the wave-audio device a form holds (not drawn); plays one WAV file.
#include "TAudioDevice.h"

#include <QFileInfo>

#include "AudioModule.h"

namespace {

TAudioDevice::BackendFactory& backendFactory() {
  static TAudioDevice::BackendFactory factory;
  return factory;
}

}  // namespace

void TAudioDevice::setBackendFactory(BackendFactory factory) { backendFactory() = std::move(factory); }

TAudioDevice::TAudioDevice(QWidget* parent) : QWidget(parent) {
  // Not drawn: hidden for good, so showing the form never shows it.
  setAttribute(Qt::WA_DontShowOnScreen);
  hide();
}

TAudioDevice::~TAudioDevice() = default;

void TAudioDevice::Close() {
  if (backend_) backend_->stop();
  state_ = PlayState::Closed;
}

bool TAudioDevice::Load() {
  const QFileInfo file(fileName_);
  if (fileName_.isEmpty() || !file.isFile() || !file.isReadable()) {
    state_ = PlayState::Error;
    return false;
  }
  // The audio stack is loaded here, when a sound is first played, not at start.
  if (!backend_) {
    if (backendFactory()) {
      backend_ = backendFactory()();
    } else if (const platform::AudioModule* audio = platform::LoadAudioModule()) {
      backend_ = audio->makeBackend();
    } else {
      state_ = PlayState::Error;  // the audio module is missing: nothing can be played
      return false;
    }
    backend_->onEnded = [this](bool failed) { state_ = failed ? PlayState::Error : PlayState::Stopped; };
  }
  state_ = backend_->load(file.absoluteFilePath()) ? PlayState::Stopped : PlayState::Error;
  return state_ == PlayState::Stopped;
}

void TAudioDevice::Rewind() {
  if (backend_ && state_ == PlayState::Stopped) backend_->rewind();
}

void TAudioDevice::Play() {
  if (!backend_ || state_ != PlayState::Stopped) return;
  state_ = PlayState::Playing;
  backend_->play();
}
