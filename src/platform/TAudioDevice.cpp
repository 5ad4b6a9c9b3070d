// TAudioDevice: the wave-audio device a form holds (not drawn); plays one WAV file.
#include "TAudioDevice.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {

TAudioDevice::BackendFactory& backendFactory() {
  static TAudioDevice::BackendFactory factory;
  return factory;
}

// Plays through Qt Multimedia (GStreamer, PulseAudio).
class MediaPlayerBackend final : public TAudioDevice::Backend {
 public:
  bool load(const QString& path) override {
    // Without an audio server there is no output device: nothing can be played.
    if (QMediaDevices::audioOutputs().isEmpty()) return false;
    if (!player_) {
      player_ = std::make_unique<QMediaPlayer>();
      output_ = std::make_unique<QAudioOutput>();
      player_->setAudioOutput(output_.get());
      QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, player_.get(), [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia) ended(false);
        if (s == QMediaPlayer::InvalidMedia) ended(true);
      });
      QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                       [this](QMediaPlayer::Error error, const QString&) {
                         if (error != QMediaPlayer::NoError) ended(true);
                       });
    }
    playing_ = false;
    player_->setSource(QUrl::fromLocalFile(path));
    return player_->error() == QMediaPlayer::NoError;
  }
  void rewind() override {
    if (player_) player_->setPosition(0);
  }
  void play() override {
    if (!player_) return;
    playing_ = true;
    player_->play();
  }
  void stop() override {
    playing_ = false;
    if (player_) player_->stop();
  }

 private:
  void ended(bool failed) {
    if (!playing_ && !failed) return;
    playing_ = false;
    if (onEnded) onEnded(failed);
  }
  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> output_;
  bool playing_ = false;
};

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
  if (!backend_) {
    backend_ = backendFactory() ? backendFactory()() : std::make_unique<MediaPlayerBackend>();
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
