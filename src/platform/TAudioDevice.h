// SPDX-License-Identifier: GPL-3.0-or-later
// TAudioDevice: the wave-audio device a form holds (not drawn); plays one WAV file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

// All operations run on the GUI thread (other threads go through TThread::Synchronize).
// The audio stack is loaded only when a file is first loaded.
class TAudioDevice : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ FileName WRITE setFileName)

 public:
  enum class PlayState {
    Closed,   // nothing loaded
    Stopped,  // loaded; not playing, or a play has completed or been aborted
    Playing,
    Error,    // cannot play: no audio output, missing or unreadable file, empty name
  };

  // What actually makes sound; replaceable in tests.
  class Backend {
   public:
    virtual ~Backend() = default;
    // Prepares the file; false when it cannot be played.
    virtual bool load(const QString& path) = 0;
    virtual void rewind() = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    // Called by the backend when a play has ended (completed, aborted or failed).
    std::function<void(bool failed)> onEnded;
  };
  using BackendFactory = std::function<std::unique_ptr<Backend>()>;
  // Replaces the backend of devices created later; an empty factory restores Qt Multimedia.
  static void setBackendFactory(BackendFactory factory);

  // A WAV file with silence after its samples. Stopping a player at the end of its data can
  // drop the last few tens of milliseconds still on their way to the speaker; with the
  // silence after them, only silence is dropped.
  struct PaddedWav {
    QByteArray file;     // RIFF/WAVE with the format chunk and the longer data chunk only
    qint64 soundMs = 0;  // length of the original samples
  };
  // Pads WAV data of independent samples (integer PCM, float, A-law, mu-law; also in the
  // extensible format); empty for anything else (block-compressed samples such as ADPCM, not a
  // WAV file, no samples).
  static std::optional<PaddedWav> padWav(const QByteArray& wav, int silenceMs);

  explicit TAudioDevice(QWidget* parent = nullptr);
  ~TAudioDevice() override;

  QString FileName() const { return fileName_; }
  void setFileName(const QString& name) { fileName_ = name; }

  // Stops a sound that plays; the state becomes Closed.
  void Close();
  // Loads FileName; false (and the Error state) when it cannot be played: empty name, missing
  // or unreadable file, no audio output. A file that turns out not to be a sound makes the
  // state Error a little later.
  bool Load();
  void Rewind();
  // Starts playing and returns at once; the state becomes Stopped when the sound has been
  // played, Error when playing failed.
  void Play();
  PlayState State() const { return state_; }

 private:
  QString fileName_;
  PlayState state_ = PlayState::Closed;
  std::unique_ptr<Backend> backend_;
};
