// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a WAV file through Qt Multimedia (GStreamer, PulseAudio): the audio device's backend.
#include "MediaPlayerBackend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace platform {
namespace {

// Silence played after each sound: more than an audio server keeps queued (tens of ms).
constexpr int kTrailingSilenceMs = 200;
// Larger files are played straight from disk, without the trailing silence.
constexpr qint64 kLargestPaddedFile = 64 * 1024 * 1024;
// How often a playing sound's position is looked at.
constexpr int kPositionPollMs = 10;

// Plays through Qt Multimedia (GStreamer, PulseAudio).
class MediaPlayerBackend final : public TAudioDevice::Backend {
 public:
  MediaPlayerBackend() {
    watch_.setInterval(kPositionPollMs);
    QObject::connect(&watch_, &QTimer::timeout, &watch_, [this] {
      if (player_ && soundMs_ >= 0 && player_->position() >= soundMs_) ended(false);
    });
  }
  ~MediaPlayerBackend() override { release(); }

  bool load(const QString& path) override {
    release();
    // Without an audio server there is no output device: nothing can be played.
    if (QMediaDevices::audioOutputs().isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;

    // A fresh player for every sound: a player given a sound again after an end may stay
    // silent or never report the end.
    ++sounds_;
    player_ = std::make_unique<QMediaPlayer>();
    output_ = std::make_unique<QAudioOutput>();
    player_->setAudioOutput(output_.get());
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, player_.get(),
                     [this](QMediaPlayer::MediaStatus status) {
                       if (status == QMediaPlayer::InvalidMedia) ended(true);
                       if (status == QMediaPlayer::EndOfMedia) {
                         ended(false);
                         // Everything, the silence too, has been played: give the output back
                         // (later, outside the player's signal; unless another sound came meanwhile).
                         QMetaObject::invokeMethod(
                             &watch_, [this, sound = sounds_] { if (sound == sounds_) release(); }, Qt::QueuedConnection);
                       }
                     });
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                     [this](QMediaPlayer::Error error, const QString&) {
                       if (error != QMediaPlayer::NoError) ended(true);
                     });

    std::optional<TAudioDevice::PaddedWav> padded;
    if (file.size() <= kLargestPaddedFile) padded = TAudioDevice::padWav(file.readAll(), kTrailingSilenceMs);
    if (padded) {
      // The sound has ended once the player's position passes its own samples.
      soundMs_ = padded->soundMs;
      data_ = std::make_unique<QBuffer>();
      data_->setData(padded->file);
      data_->open(QIODevice::ReadOnly);
      player_->setSourceDevice(data_.get(), QUrl::fromLocalFile(path));
    } else {
      // Other formats: ended when the player reaches the end of the file.
      soundMs_ = -1;
      player_->setSource(QUrl::fromLocalFile(path));
    }
    return player_->error() == QMediaPlayer::NoError;
  }
  void rewind() override {
    if (player_) player_->setPosition(0);
  }
  void play() override {
    if (!player_) return;
    playing_ = true;
    watch_.start();
    player_->play();
  }
  void stop() override { release(); }

 private:
  void ended(bool failed) {
    if (!playing_ && !failed) return;
    playing_ = false;
    watch_.stop();
    if (onEnded) onEnded(failed);
  }
  void release() {
    playing_ = false;
    watch_.stop();
    if (player_) player_->stop();
    player_.reset();
    output_.reset();
    data_.reset();
  }

  QTimer watch_;
  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> output_;
  std::unique_ptr<QBuffer> data_;  // the padded sound, read by player_
  qint64 soundMs_ = -1;
  bool playing_ = false;
  quint64 sounds_ = 0;  // counts loads
};

}  // namespace

std::unique_ptr<TAudioDevice::Backend> MakeMediaPlayerBackend() { return std::make_unique<MediaPlayerBackend>(); }

}  // namespace platform
