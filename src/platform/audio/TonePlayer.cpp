// SPDX-License-Identifier: GPL-3.0-or-later
// One audio stream that plays short synthesised tones.
#include "TonePlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace platform {

namespace {
constexpr int kPreferredSampleRate = 44100;
constexpr double kAmplitude = 0.6 * 32767;  // loud enough to notice, short of clipping
constexpr int kFadeMs = 5;
// The stream stays open this long after the last data went out, so the tail is heard.
constexpr int kCloseMarginMs = 500;
}  // namespace

// The single-shot timer's timeout closes the stream, and play or closeStream stops it.
TonePlayer::TonePlayer(QObject* parent) : QObject(parent) {
  closeTimer_.setSingleShot(true);
  connect(&closeTimer_, &QTimer::timeout, this, &TonePlayer::closeStream);
}

TonePlayer::~TonePlayer() { closeStream(); }

QByteArray TonePlayer::synthesise(int hz, int ms, int sampleRate, int channels) {
  if (hz <= 0 || ms <= 0 || sampleRate <= 0 || channels <= 0) return {};
  // The product is taken in 64 bits before dividing: 44100 Hz for 200 ms gives 8820 frames.
  const auto frames = static_cast<qsizetype>(static_cast<qint64>(sampleRate) * ms / 1000);
  // The fade is 5 ms but never more than a quarter of the tone. At 44100 Hz a 200 ms tone fades
  // over 220 frames; a 10 ms tone (441 frames) fades over 110.
  const qsizetype fadeFrames = std::min<qsizetype>(static_cast<qsizetype>(sampleRate) * kFadeMs / 1000, frames / 4);
  std::vector<qint16> samples(static_cast<std::size_t>(frames * channels));
  const double step = 2.0 * std::numbers::pi * hz / sampleRate;
  for (qsizetype i = 0; i < frames; ++i) {
    double gain = 1.0;
    if (fadeFrames > 0) {
      const qsizetype fromEdge = std::min(i, frames - 1 - i);
      // The gain rises linearly from 0 at the first and last frame to 1 at fadeFrames from either
      // edge.
      if (fromEdge < fadeFrames) gain = static_cast<double>(fromEdge) / static_cast<double>(fadeFrames);
    }
    const auto value = static_cast<qint16>(std::lround(kAmplitude * gain * std::sin(step * static_cast<double>(i))));
    // Every channel gets the same value, frames interleaved, so a stereo device's preferred format
    // plays the same tone.
    for (int c = 0; c < channels; ++c) samples[static_cast<std::size_t>(i * channels + c)] = value;
  }
  QByteArray bytes(static_cast<qsizetype>(samples.size() * sizeof(qint16)), Qt::Uninitialized);
  std::memcpy(bytes.data(), samples.data(), samples.size() * sizeof(qint16));
  return bytes;
}

bool TonePlayer::play(int hz, int ms) {
  // Any earlier tone's stream is closed first, so at most one stream is open.
  closeStream();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return false;

  QAudioFormat format;
  format.setSampleRate(kPreferredSampleRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) {
    // When 44.1 kHz mono is refused, the device's own rate and channel count are tried, still as
    // signed 16-bit samples.
    format = device.preferredFormat();
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) return false;
  }

  const QByteArray data = synthesise(hz, ms, format.sampleRate(), format.channelCount());
  if (data.isEmpty()) return false;

  toneMs_ = ms;
  // Both buffer and sink are children of this object, so they go with it even if closeStream never
  // runs.
  buffer_ = new QBuffer(this);
  buffer_->setData(data);
  buffer_->open(QIODevice::ReadOnly);
  sink_ = new QAudioSink(device, format, this);
  connect(sink_, &QAudioSink::stateChanged, this, &TonePlayer::onStateChanged);
  sink_->start(buffer_);
  // The sink can fail at start without a signal, so this case is checked here and reported as
  // false.
  if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
    closeStream();
    return false;
  }
  return true;
}

QAudio::State TonePlayer::state() const { return sink_ != nullptr ? sink_->state() : QAudio::StoppedState; }

QAudio::Error TonePlayer::error() const { return sink_ != nullptr ? sink_->error() : QAudio::NoError; }

void TonePlayer::onStateChanged(QAudio::State state) {
  if (sink_ == nullptr || sender() != sink_) return;
  if (state == QAudio::IdleState) {
    // Everything is with the audio output; it is heard over the next toneMs_ at most.
    closeTimer_.start(toneMs_ + kCloseMarginMs);
    emit finished(false);
  } else if (state == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
    // A zero delay closes the stream after this slot returns, not inside the sink's own signal.
    closeTimer_.start(0);
    emit finished(true);
  }
}

void TonePlayer::closeStream() {
  closeTimer_.stop();
  if (sink_ != nullptr) {
    // Disconnecting before stop keeps the StoppedState that stop causes from reaching
    // onStateChanged and emitting finished again.
    disconnect(sink_, nullptr, this, nullptr);
    sink_->stop();
    // Not deleted at once: this may run inside one of the stream's own signals.
    sink_->deleteLater();
    sink_ = nullptr;
  }
  if (buffer_ != nullptr) {
    // The buffer is also deleted later, since the stopped sink may still hold it until its own
    // deferred deletion.
    buffer_->deleteLater();
    buffer_ = nullptr;
  }
}

}  // namespace platform
