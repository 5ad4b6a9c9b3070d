// SPDX-License-Identifier: GPL-3.0-or-later
// Alarm sounds on the real audio stack: played whole, the wait ends with them; no server, no wait.
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <iostream>
#include <optional>
#include <vector>

#include "AlarmBoxes.h"
#include "Alarms.h"
#include "Components.h"
#include "MessageBoxes.h"
#include "SettingsRecord.h"
#include "TAudioDevice.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using PlayState = TAudioDevice::PlayState;

QString shippedSound(const char* name) { return QDir(QStringLiteral(VARNO_SHIPPED_SOUNDS_DIR)).filePath(name); }

// Skips when no audio server can be reached, unless the environment demands one (CI).
#define REQUIRE_AUDIO_STACK()                                                                     \
  do {                                                                                            \
    QString missing;                                                                              \
    if (QMediaDevices::audioOutputs().isEmpty())                                                  \
      missing = QStringLiteral("no audio server reachable (QMediaDevices::audioOutputs() is empty); " \
                               "start PulseAudio with a null sink as tools/test.sh does");         \
    for (const char* tool : {"parecord", "sox", "soxi"})                                          \
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())                    \
        missing = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));           \
    if (!missing.isEmpty()) {                                                                     \
      if (qgetenv("VARNO_REQUIRE_AUDIO") == "1") FAIL() << missing.toStdString();                 \
      GTEST_SKIP() << missing.toStdString();                                                      \
    }                                                                                             \
  } while (false)

// Plays one file through the device from its own thread, as an alarm does, and waits for its end.
class PlayThread final : public TThread {
 public:
  PlayThread(TAudioDevice& device, QString file) : device_(device), file_(std::move(file)) { Start(); }
  ~PlayThread() override {
    Terminate();
    WaitFor();
  }
  Clock::time_point playedAt;  // read after WaitFor
  Clock::time_point waitEndedAt;

 protected:
  void Execute() override {
    Synchronize([this] {
      device_.Close();
      device_.setFileName(file_);
      device_.Load();
      device_.Rewind();
      playedAt = Clock::now();
      device_.Play();
    });
    WaitForSoundEnd(*this, device_);
    waitEndedAt = Clock::now();
  }

 private:
  TAudioDevice& device_;
  QString file_;
};

// Runs CheckAlarms once from its own thread.
class AlarmThread final : public TThread {
 public:
  AlarmThread(AlarmTargets targets, std::optional<int> cpuC, std::optional<int> mainboardC)
      : targets_(std::move(targets)), cpuC_(cpuC), mainboardC_(mainboardC) {
    Start();
  }
  ~AlarmThread() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override { CheckAlarms(*this, targets_, cpuC_, mainboardC_); }

 private:
  AlarmTargets targets_;
  std::optional<int> cpuC_;
  std::optional<int> mainboardC_;
};

// Delivers events until both temperature alarms' boxes have been shown and closed (at most 20 s).
void WaitForAlarmBoxes() {
  QElapsedTimer waited;
  waited.start();
  while ((AlarmBoxPending(ReadingId::CpuTemp) || AlarmBoxPending(ReadingId::MbTemp)) && waited.elapsed() < 20'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(AlarmBoxPending(ReadingId::CpuTemp) || AlarmBoxPending(ReadingId::MbTemp));
}

// Runs a tool and returns its standard output; fails the test when it does not succeed.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  const bool done = p.waitForFinished(30'000);
  EXPECT_TRUE(done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
      << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

double durationSeconds(const QString& wav) { return run(QStringLiteral("soxi"), {QStringLiteral("-D"), wav}).toDouble(); }

// Length of the sound in a recording: from the first to the last sample above 1 % of full scale.
double soundingSeconds(const QString& recording, const QString& scratch) {
  run(QStringLiteral("sox"), {recording, scratch, "silence", "1", "0.01", "1%", "reverse", "silence", "1", "0.01", "1%",
                              "reverse"});
  return durationSeconds(scratch);
}

// Records what the default output device receives, from its monitor, while it lives.
class SinkRecorder {
 public:
  explicit SinkRecorder(QString file) : file_(std::move(file)) {
    const QString sink = QString::fromUtf8(QMediaDevices::defaultAudioOutput().id());
    process_.start(QStringLiteral("parecord"),
                   {"--device=" + sink + ".monitor", QStringLiteral("--file-format=wav"), file_});
    EXPECT_TRUE(process_.waitForStarted(5000));
    QTest::qWait(400);  // connected and recording before anything plays
    EXPECT_EQ(process_.state(), QProcess::Running) << process_.readAllStandardError().toStdString();
  }
  // Ends the recording; parecord completes the file on SIGTERM.
  void stop() {
    process_.terminate();
    EXPECT_TRUE(process_.waitForFinished(5000));
  }
  ~SinkRecorder() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

 private:
  QString file_;
  QProcess process_;
};

// ---- trailing silence ----

QByteArray le16(quint16 v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8)); }
QByteArray le32(quint32 v) { return le16(quint16(v & 0xFFFF)) + le16(quint16(v >> 16)); }
QByteArray chunk(const char* id, const QByteArray& body, qint64 declaredSize = -1) {
  QByteArray c = QByteArray(id, 4) + le32(quint32(declaredSize >= 0 ? declaredSize : body.size())) + body;
  if (body.size() & 1) c += '\0';
  return c;
}
QByteArray riff(const QByteArray& chunks) { return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks; }
QByteArray fmt(quint16 tag, quint16 channels, quint32 rate, quint16 bits, quint16 subTag = 0) {
  const quint16 align = quint16(channels * bits / 8);
  QByteArray f = le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
  if (tag == 0xFFFE) f += le16(22) + le16(bits) + le32(0) + le16(subTag) + QByteArray(14, 'G');  // cbSize, GUID
  return f;
}
QByteArray samples(int bytes) {
  QByteArray s;
  for (int i = 0; i < bytes; ++i) s += char(1 + i % 100);
  return s;
}

struct PadCase {
  const char* name;
  QByteArray input;
  QByteArray format;       // the format chunk the result keeps
  QByteArray samples;      // the samples it keeps
  QByteArray silence;      // what follows them
  qint64 soundMs;
};

void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class PadWavTest : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadWavTest, AppendsSilenceOfTheSampleFormat) {
  const PadCase& c = GetParam();
  const auto padded = TAudioDevice::padWav(c.input, 100);
  ASSERT_TRUE(padded.has_value());
  EXPECT_EQ(padded->soundMs, c.soundMs);
  EXPECT_EQ(padded->file, riff(chunk("fmt ", c.format) + chunk("data", c.samples + c.silence)));
}

const QByteArray kPcm16 = fmt(1, 1, 22050, 16);
const QByteArray kPcm8 = fmt(1, 2, 8000, 8);
const QByteArray kFloat = fmt(3, 2, 10000, 32);
const QByteArray kExtensible = fmt(0xFFFE, 1, 20000, 24, 1);
const QByteArray kMuLaw = fmt(7, 1, 8000, 8);
const QByteArray kALaw = fmt(6, 1, 8000, 8);

INSTANTIATE_TEST_SUITE_P(
    Cases, PadWavTest,
    ::testing::Values(
        // 1000 frames at 22050 Hz: 45 ms; 100 ms of silence is 2205 frames of 2 bytes.
        PadCase{"Pcm16Mono", riff(chunk("fmt ", kPcm16) + chunk("data", samples(2000))), kPcm16, samples(2000),
                QByteArray(4410, '\0'), 45},
        // Unsigned 8-bit samples are silent at 128.
        PadCase{"Pcm8Stereo", riff(chunk("fmt ", kPcm8) + chunk("data", samples(1600))), kPcm8, samples(1600),
                QByteArray(1600, char(0x80)), 100},
        PadCase{"FloatStereo", riff(chunk("fmt ", kFloat) + chunk("data", samples(8000))), kFloat, samples(8000),
                QByteArray(8000, '\0'), 100},
        PadCase{"ExtensiblePcm24", riff(chunk("fmt ", kExtensible) + chunk("data", samples(3000))), kExtensible,
                samples(3000), QByteArray(6000, '\0'), 50},
        PadCase{"MuLaw", riff(chunk("fmt ", kMuLaw) + chunk("data", samples(800))), kMuLaw, samples(800),
                QByteArray(800, char(0xFF)), 100},
        PadCase{"ALaw", riff(chunk("fmt ", kALaw) + chunk("data", samples(800))), kALaw, samples(800),
                QByteArray(800, char(0xD5)), 100},
        // Other chunks (an odd-sized one too) are left out; the samples are found behind them.
        PadCase{"ChunksBeforeAndAfter",
                riff(chunk("LIST", "abc") + chunk("fmt ", kPcm16) + chunk("fact", le32(1000)) +
                     chunk("data", samples(2000)) + chunk("id3 ", "xyz")),
                kPcm16, samples(2000), QByteArray(4410, '\0'), 45},
        // A cut-off file keeps its whole frames.
        PadCase{"DataCutOff", riff(chunk("fmt ", kPcm16)) + "data" + le32(100000) + samples(2001), kPcm16,
                samples(2000), QByteArray(4410, '\0'), 45}),
    [](const ::testing::TestParamInfo<PadCase>& info) { return std::string(info.param.name); });

TEST(PadWavTest, LeavesWhatItCannotPadAlone) {
  const QByteArray data = chunk("data", samples(2000));
  const struct {
    const char* name;
    QByteArray input;
  } cases[] = {
      {"MS ADPCM", riff(chunk("fmt ", fmt(2, 1, 8000, 4)) + data)},
      {"IMA ADPCM", riff(chunk("fmt ", fmt(0x11, 1, 8000, 4)) + data)},
      {"ADPCM in extensible", riff(chunk("fmt ", fmt(0xFFFE, 1, 8000, 16, 2)) + data)},
      {"no format", riff(data)},
      {"no samples", riff(chunk("fmt ", kPcm16))},
      {"empty samples", riff(chunk("fmt ", kPcm16) + chunk("data", {}))},
      {"short format", riff(chunk("fmt ", kPcm16.left(12)) + data)},
      {"not RIFF", "RIFX" + riff(chunk("fmt ", kPcm16) + data).mid(4)},
      {"not WAVE", riff(chunk("fmt ", kPcm16) + data).replace(8, 4, "AVI ")},
      {"empty", QByteArray()},
  };
  for (const auto& c : cases) EXPECT_FALSE(TAudioDevice::padWav(c.input, 100).has_value()) << c.name;
}

class RealAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAudioDevice::setBackendFactory({});
    ASSERT_TRUE(dir_.isValid());
  }
  QString scratch(const QString& name) const { return dir_.filePath(name); }

  // One sound played from a thread as an alarm plays it, recorded from the sink's monitor.
  struct Played {
    double fileSeconds = 0;   // the file's length
    double soundSeconds = 0;  // the file's own sound, as the recording is measured
    double endSeconds = -1;   // Play to the device's end report
    double waitSeconds = 0;   // Play to the end of WaitForSoundEnd
    double heardSeconds = 0;  // sound in the recording
    PlayState finalState = PlayState::Closed;
  };
  Played playAndRecord(TAudioDevice& device, const QString& sound) {
    Played p;
    p.fileSeconds = durationSeconds(sound);
    p.soundSeconds = soundingSeconds(sound, scratch(QStringLiteral("own.wav")));
    const QString recording = scratch(QStringLiteral("played-%1.wav").arg(++recordings_));
    SinkRecorder recorder(recording);
    PlayThread player(device, sound);
    // When the device reports the end, seen from the GUI thread.
    std::optional<Clock::time_point> endAt;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!endAt && player.playedAt != Clock::time_point{} && device.State() != PlayState::Playing) endAt = Clock::now();
    });
    watch.start(2);
    player.WaitFor();
    watch.stop();
    p.finalState = device.State();
    QTest::qWait(300);  // anything still on its way to the sink
    recorder.stop();
    p.waitSeconds = std::chrono::duration<double>(player.waitEndedAt - player.playedAt).count();
    if (endAt) p.endSeconds = std::chrono::duration<double>(*endAt - player.playedAt).count();
    p.heardSeconds = soundingSeconds(recording, scratch(QStringLiteral("trimmed.wav")));
    std::cout << QFileInfo(sound).fileName().toStdString() << ": file " << p.fileSeconds << " s; Play to end report "
              << p.endSeconds << " s, to end of wait " << p.waitSeconds << " s (" << (p.waitSeconds - p.fileSeconds)
              << " s after the sound's length); heard " << p.heardSeconds << " s of " << p.soundSeconds << " s\n";
    return p;
  }

  // The sink received the whole sound: within 10 % of the file's length, and nothing of the
  // file's own sound (down to 1 % of full scale) cut off.
  static void expectHeardWhole(const Played& p) {
    EXPECT_NEAR(p.heardSeconds, p.fileSeconds, 0.1 * p.fileSeconds) << "the sink did not receive the whole sound";
    EXPECT_NEAR(p.heardSeconds, p.soundSeconds, 0.025) << "part of the sound was cut off";
  }

 private:
  QTemporaryDir dir_;
  int recordings_ = 0;
};

TEST_F(RealAudioTest, ShippedSoundPlaysWholeAndTheWaitEndsWithIt) {
  REQUIRE_AUDIO_STACK();
  const QString sound = shippedSound("CPUWarn.Wav");
  ASSERT_TRUE(QFileInfo::exists(sound)) << sound.toStdString();
  TAudioDevice device;
  const Played p = playAndRecord(device, sound);
  RecordProperty("wait_after_sound_ms", static_cast<int>((p.waitSeconds - p.fileSeconds) * 1000));
  RecordProperty("heard_ms", static_cast<int>(p.heardSeconds * 1000));
  RecordProperty("file_ms", static_cast<int>(p.fileSeconds * 1000));

  EXPECT_EQ(p.finalState, PlayState::Stopped) << "the sound did not end normally";
  EXPECT_GE(p.waitSeconds, p.fileSeconds) << "the wait ended before the sound could have been played";
  EXPECT_LE(p.waitSeconds - p.fileSeconds, 0.8) << "the wait ended too long after the sound";
  expectHeardWhole(p);
}

// A device plays one sound after another, the same one again too, each whole and to its end.
TEST_F(RealAudioTest, SoundsPlayWholeOneAfterAnother) {
  REQUIRE_AUDIO_STACK();
  TAudioDevice device;
  for (const char* name : {"CPUWarn.Wav", "CPUWarn.Wav", "MBWarn.Wav", "CPUWarn.Wav"}) {
    SCOPED_TRACE(name);
    const Played p = playAndRecord(device, shippedSound(name));
    EXPECT_EQ(p.finalState, PlayState::Stopped);
    EXPECT_GE(p.waitSeconds, p.fileSeconds);
    expectHeardWhole(p);
  }
}

// Companded samples are padded like linear ones: heard whole.
TEST_F(RealAudioTest, MuLawWavPlaysWhole) {
  REQUIRE_AUDIO_STACK();
  const QString mulaw = scratch(QStringLiteral("mulaw.wav"));
  run(QStringLiteral("sox"), {shippedSound("MBWarn.Wav"), "-e", "mu-law", mulaw});
  TAudioDevice device;
  const Played p = playAndRecord(device, mulaw);
  EXPECT_EQ(p.finalState, PlayState::Stopped);
  EXPECT_GE(p.waitSeconds, p.fileSeconds);
  expectHeardWhole(p);
}

// A sound the device cannot pad (here FLAC) is played as it is and ends the wait when the
// player reaches its end; its last few tens of milliseconds may be lost.
TEST_F(RealAudioTest, OtherSoundFormatPlaysToItsEnd) {
  REQUIRE_AUDIO_STACK();
  const QString flac = scratch(QStringLiteral("alarm.flac"));
  run(QStringLiteral("sox"), {shippedSound("MBWarn.Wav"), flac});
  TAudioDevice device;
  const Played p = playAndRecord(device, flac);
  EXPECT_EQ(p.finalState, PlayState::Stopped);
  EXPECT_GE(p.waitSeconds, p.fileSeconds);
  EXPECT_GT(p.heardSeconds, 0.8 * p.soundSeconds);
}

TEST_F(RealAudioTest, FileThatIsNoSoundEndsTheWait) {
  REQUIRE_AUDIO_STACK();
  const QString notASound = scratch(QStringLiteral("broken.Wav"));
  {
    QFile file(notASound);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
  }
  TAudioDevice device;
  PlayThread player(device, notASound);
  player.WaitFor();
  EXPECT_EQ(device.State(), PlayState::Error);
}

// Both alarms with their sounds on the real stack: each box after its own sound.
TEST_F(RealAudioTest, AlarmsPlayTheirSoundsBeforeTheirBoxes) {
  REQUIRE_AUDIO_STACK();
  Settings.MaxCPUT = 85;
  Settings.MaxMBT = 60;
  Settings.CPUEn = true;
  Settings.MBEn = true;
  Settings.PlayW = true;
  Settings.setCPUWav(shippedSound("CPUWarn.Wav").toStdString());
  Settings.setMBWav(shippedSound("MBWarn.Wav").toStdString());
  TAudioDevice device;
  std::vector<std::pair<QString, PlayState>> boxes;
  std::vector<Clock::time_point> at;
  platform::setBoxHook([&](platform::BoxKind, const QString&, const QString& text) {
    boxes.emplace_back(text, device.State());
    at.push_back(Clock::now());
    return platform::BoxResult::Ok;
  });
  AlarmTargets targets;
  targets.AudioD1 = &device;
  const auto start = Clock::now();
  AlarmThread alarms(targets, 90, 70);
  alarms.WaitFor();
  // The sounds and boxes follow on this thread, one alarm after the other.
  WaitForAlarmBoxes();
  platform::setBoxHook({});

  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].first.section(QLatin1Char('\n'), 0, 0), QString::fromLatin1(kCPUAlarmText));
  EXPECT_EQ(boxes[1].first.section(QLatin1Char('\n'), 0, 0), QString::fromLatin1(kMBAlarmText));
  EXPECT_EQ(boxes[0].second, PlayState::Stopped);
  EXPECT_EQ(boxes[1].second, PlayState::Stopped);
  EXPECT_GE(at[0] - start, 800ms);
  EXPECT_GE(at[1] - at[0], 800ms);
  EXPECT_FALSE(Settings.CPUEn.load());
  EXPECT_FALSE(Settings.MBEn.load());
}

// Without an audio server the alarm shows its box at once. Runs itself again in a child process
// whose environment reaches no server; the child does the checks.
TEST(AlarmWithoutAudioServer, ShowsTheBoxAtOnce) {
  if (qEnvironmentVariableIsSet("VARNO_AUDIO_CHILD")) {
    ASSERT_TRUE(QMediaDevices::audioOutputs().isEmpty()) << "the child still reaches an audio server";
    TAudioDevice::setBackendFactory({});
    Settings.MaxCPUT = 85;
    Settings.CPUEn = true;
    Settings.MBEn = false;
    Settings.PlayW = true;
    Settings.setCPUWav(shippedSound("CPUWarn.Wav").toStdString());
    TAudioDevice device;
    std::optional<Clock::time_point> boxAt;
    PlayState stateAtBox = PlayState::Playing;
    platform::setBoxHook([&](platform::BoxKind, const QString&, const QString&) {
      boxAt = Clock::now();
      stateAtBox = device.State();
      return platform::BoxResult::Ok;
    });
    AlarmTargets targets;
    targets.AudioD1 = &device;
    const auto start = Clock::now();
    AlarmThread alarms(targets, 90, std::nullopt);
    alarms.WaitFor();
    WaitForAlarmBoxes();
    platform::setBoxHook({});
    ASSERT_TRUE(boxAt.has_value());
    EXPECT_LT(*boxAt - start, 500ms) << "the alarm waited for a sound that cannot play";
    EXPECT_EQ(stateAtBox, PlayState::Error);
    EXPECT_FALSE(Settings.CPUEn.load());
    return;
  }

  QTemporaryDir emptyRuntime;
  ASSERT_TRUE(emptyRuntime.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VARNO_AUDIO_CHILD"), QStringLiteral("1"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), emptyRuntime.path());
  // A server named explicitly that does not exist: libpulse neither searches nor starts one.
  env.insert(QStringLiteral("PULSE_SERVER"), "unix:" + emptyRuntime.filePath(QStringLiteral("none")));
  env.remove(QStringLiteral("PULSE_RUNTIME_PATH"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=AlarmWithoutAudioServer.ShowsTheBoxAtOnce")});
  ASSERT_TRUE(child.waitForFinished(60'000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

}  // namespace
