// The two temperature alarms (CPU, mainboard) and the wait for the end of an alarm sound.
#include "Alarms.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <memory>

#include "AlarmLog.h"
#include "Components.h"
#include "MessageBoxes.h"
#include "ReadingTable.h"
#include "SettingsRecord.h"
#include "TAudioDevice.h"

namespace {

// Polling period of the wait for the end of a sound.
constexpr int kSoundPollMs = 500;

struct Alarm {
  ReadingId id;
  std::atomic<bool>& armed;
  const std::atomic<std::int16_t>& limitC;
  std::string (TSettingsRecord::*soundFile)() const;
  const char* text;
  TCheckBox* dialogBox;
  const char* key;  // the reading's key, for the line reported without windows
};

// Runs one alarm; false when the thread was terminated on the way.
bool runAlarm(TThread& thread, const AlarmTargets& targets, const Alarm& alarm, std::optional<int> valueC) {
  if (thread.Terminated()) return false;
  if (!alarm.armed.load()) return true;
  // Both sides as signed int: a limit of -5 is reached by -5, and a CPU value above 255 counts.
  if (!valueC || *valueC < int{alarm.limitC.load()}) return true;

  const bool sound = Settings.PlayW.load() && targets.AudioD1 != nullptr;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  TheAlarmLog().Add(std::chrono::duration_cast<std::chrono::seconds>(now).count(), alarm.id, double(*valueC),
                    double(alarm.limitC.load()), targets.report ? "line" : (sound ? "sound, box" : "box"));
  if (targets.report) {
    // Without windows: one line instead of the box, then disarmed as the box would leave it.
    targets.report(AlarmLine(alarm.key, *valueC, alarm.limitC.load(), alarm.text));
    alarm.armed.store(false);
    return true;
  }
  std::optional<QString> soundFile;
  if (sound) soundFile = QString::fromStdString((Settings.*alarm.soundFile)());
  return RunAlarmWithBox(thread, targets, soundFile, QString::fromLatin1(alarm.text), &alarm.armed, alarm.dialogBox);
}

}  // namespace

bool StartAlarmSound(TThread& thread, TAudioDevice* device, const QString& name) {
  // Closes the device, loads the sound and starts it (on the GUI thread; returns at once).
  return thread.Synchronize([device, name] {
    device->Close();
    device->setFileName(ResolveSoundFile(name));
    device->Load();
    device->Rewind();
    device->Play();
  });
}

bool RunAlarmWithBox(TThread& thread, const AlarmTargets& targets, const std::optional<QString>& soundFile,
                     const QString& text, std::atomic<bool>* armed, TCheckBox* box) {
  if (soundFile && targets.AudioD1 != nullptr) {
    if (!StartAlarmSound(thread, targets.AudioD1, *soundFile)) return false;
    WaitForSoundEnd(thread, *targets.AudioD1);
    if (thread.Terminated()) return false;
  }

  // The box's answer is not looked at: OK and Cancel both acknowledge the alarm. The switch
  // goes off in the record and in the dialog in one step on the GUI thread, so a Save in the
  // dialog sees either both armed or both disarmed.
  return thread.Synchronize([text, armed, box] {
    platform::showBox(platform::BoxKind::Warning, QStringLiteral("Warning"), text);
    if (armed != nullptr) armed->store(false);
    if (box != nullptr) box->setChecked(false);
  });
}

void CheckAlarms(TThread& thread, const AlarmTargets& targets, std::optional<int> cpuC,
                 std::optional<int> mainboardC) {
  const Alarm cpu{ReadingId::CpuTemp, Settings.CPUEn, Settings.MaxCPUT, &TSettingsRecord::CPUWav, kCPUAlarmText,
                  targets.CPUEnBox, InfoOf(ReadingId::CpuTemp).key};
  const Alarm mainboard{ReadingId::MbTemp, Settings.MBEn, Settings.MaxMBT, &TSettingsRecord::MBWav, kMBAlarmText,
                        targets.MBEnBox, InfoOf(ReadingId::MbTemp).key};
  if (!runAlarm(thread, targets, cpu, cpuC)) return;
  runAlarm(thread, targets, mainboard, mainboardC);
}

std::string AlarmLine(const char* readingKey, int valueC, int limitC, const char* text) {
  const std::string time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
  return time + " varno: alarm: " + readingKey + " " + std::to_string(valueC) + " \xC2\xB0" "C reached its limit " +
         std::to_string(limitC) + " \xC2\xB0" "C: " + text;
}

void WaitForSoundEnd(TThread& thread, TAudioDevice& device) {
  using State = TAudioDevice::PlayState;
  for (;;) {
    // Shared with the GUI side, which may still run after this thread gave up waiting.
    auto state = std::make_shared<std::atomic<State>>(State::Closed);
    TAudioDevice* dev = &device;
    if (!thread.Synchronize([dev, state] { state->store(dev->State()); })) return;
    // Stopped: the sound has ended. Error or Closed: nothing is playing or ever will.
    if (state->load() != State::Playing) return;
    if (!thread.Sleep(kSoundPollMs)) return;
  }
}

QString ResolveSoundFile(const QString& name) {
  if (name.isEmpty()) return name;
  const QFileInfo file(name);
  if (file.isAbsolute() || file.exists()) return name;
  const QDir programDir(QCoreApplication::applicationDirPath());
  const QString besideProgram = programDir.filePath(name);
  if (QFileInfo::exists(besideProgram)) return besideProgram;
  // Installed: the default sounds are in share/varno/sounds.
  const QString installed = programDir.filePath(QStringLiteral(VARNO_SOUNDS_FROM_BIN "/") + name);
  return QFileInfo::exists(installed) ? installed : name;
}
