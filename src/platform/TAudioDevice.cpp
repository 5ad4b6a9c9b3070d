// TAudioDevice: the wave-audio device a form holds (not drawn); plays one WAV file.
#include "TAudioDevice.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

TAudioDevice::BackendFactory& backendFactory() {
  static TAudioDevice::BackendFactory factory;
  return factory;
}

// Silence played after each sound: more than an audio server keeps queued (tens of ms).
constexpr int kTrailingSilenceMs = 200;
// Larger files are played straight from disk, without the trailing silence.
constexpr qint64 kLargestPaddedFile = 64 * 1024 * 1024;
// How often a playing sound's position is looked at.
constexpr int kPositionPollMs = 10;

// WAV format tags.
constexpr quint16 kFormatPcm = 0x0001;
constexpr quint16 kFormatFloat = 0x0003;
constexpr quint16 kFormatALaw = 0x0006;
constexpr quint16 kFormatMuLaw = 0x0007;
constexpr quint16 kFormatExtensible = 0xFFFE;

quint16 le16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 le32(const char* p) { return qFromLittleEndian<quint32>(p); }

void appendLe32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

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

std::optional<TAudioDevice::PaddedWav> TAudioDevice::padWav(const QByteArray& wav, int silenceMs) {
  if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") return std::nullopt;
  QByteArray format;
  const char* samples = nullptr;
  qint64 sampleBytes = 0;
  // Chunks: 4-byte id, 32-bit little-endian size, data padded to an even length.
  for (qint64 at = 12; at + 8 <= wav.size();) {
    const char* chunk = wav.constData() + at;
    const qint64 size = le32(chunk + 4);
    const qint64 available = std::min<qint64>(size, wav.size() - at - 8);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && format.isEmpty()) format = wav.mid(at + 8, available);
    if (std::memcmp(chunk, "data", 4) == 0 && samples == nullptr) {
      samples = chunk + 8;
      sampleBytes = available;  // a cut-off file keeps what it has
    }
    at += 8 + size + (size & 1);
  }
  if (format.size() < 16 || samples == nullptr) return std::nullopt;

  quint16 tag = le16(format.constData());
  if (tag == kFormatExtensible && format.size() >= 26) tag = le16(format.constData() + 24);  // sub-format
  const quint16 channels = le16(format.constData() + 2);
  const quint32 rate = le32(format.constData() + 4);
  const quint16 bits = le16(format.constData() + 14);
  const quint16 blockAlign = le16(format.constData() + 12);
  // The byte that is silence, for the formats whose samples are independent of each other.
  char silent = 0;
  switch (tag) {
    case kFormatPcm:
      silent = bits <= 8 ? char(0x80) : char(0);  // 8-bit samples are unsigned around 128
      break;
    case kFormatFloat:
      break;
    case kFormatALaw:
      silent = char(0xD5);
      break;
    case kFormatMuLaw:
      silent = char(0xFF);
      break;
    default:
      return std::nullopt;  // compressed in blocks: cannot be extended by appending bytes
  }
  if (channels == 0 || rate == 0 || bits == 0 || blockAlign == 0) return std::nullopt;
  sampleBytes -= sampleBytes % blockAlign;
  if (sampleBytes == 0) return std::nullopt;

  const qint64 frames = sampleBytes / blockAlign;
  const qint64 silenceFrames = qint64{rate} * silenceMs / 1000;
  const qint64 dataSize = sampleBytes + silenceFrames * blockAlign;

  PaddedWav out;
  out.soundMs = frames * 1000 / rate;
  QByteArray& file = out.file;
  file.reserve(20 + format.size() + 8 + dataSize + 1);
  file.append("RIFF");
  appendLe32(file, quint32(4 + 8 + format.size() + (format.size() & 1) + 8 + dataSize + (dataSize & 1)));
  file.append("WAVE");
  file.append("fmt ");
  appendLe32(file, quint32(format.size()));
  file.append(format);
  if (format.size() & 1) file.append('\0');
  file.append("data");
  appendLe32(file, quint32(dataSize));
  file.append(samples, sampleBytes);
  file.append(QByteArray(silenceFrames * blockAlign, silent));
  if (dataSize & 1) file.append('\0');
  return out;
}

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
