// The short warning tone: a synthesised sine through the default audio output, or the system bell.
#pragma once

#include <QAudio>
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>

class QAudioSink;
class QBuffer;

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

// One audio stream that plays tones; what Beep uses (created on the first beep). Lives on the
// GUI thread. The stream is opened for a tone and closed again shortly after it has been heard.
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
