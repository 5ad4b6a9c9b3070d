// SPDX-License-Identifier: GPL-3.0-or-later
// Padding a WAV file with silence, so that stopping at the end of its samples cuts nothing heard.
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "TAudioDevice.h"

namespace {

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
