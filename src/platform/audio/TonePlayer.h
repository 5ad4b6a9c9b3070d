// SPDX-License-Identifier: GPL-3.0-or-later
// One audio stream that plays short synthesised tones.
#pragma once

#include <QAudio>
#include <QByteArray>
#include <QObject>
#include <QTimer>

class QAudioSink;
class QBuffer;

namespace platform {

// One audio stream that plays tones; what Beep uses through the audio module (created on the
// first beep). Lives on the GUI thread. The stream is opened for a tone and closed again shortly after it has been heard.
class TonePlayer : public QObject {
  Q_OBJECT
 public:
  explicit TonePlayer(QObject* parent = nullptr);
  ~TonePlayer() override;

  // Starts the tone; false when there is no audio output or it refuses the stream.
  bool play(int hz, int ms);
  // The stream's state and error; StoppedState / NoError while no stream is open.
  QAudio::State state() const;
  QAudio::Error error() const;

  // Mono signed 16-bit samples of a sine of hz hertz lasting ms milliseconds, with short
  // fades at both ends so that the tone starts and stops without a click.
  static QByteArray synthesise(int hz, int ms, int sampleRate, int channels);

 signals:
  // The tone's data has all been handed to the audio output (failed: the stream broke off).
  void finished(bool failed);

 private:
  void onStateChanged(QAudio::State state);
  void closeStream();

  QAudioSink* sink_ = nullptr;
  QBuffer* buffer_ = nullptr;
  QByteArray samples_;
  QTimer closeTimer_;  // closes the stream once the last data has been heard
  int toneMs_ = 0;
};

}  // namespace platform
