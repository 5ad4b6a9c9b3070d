// SPDX-License-Identifier: GPL-3.0-or-later
// The two temperature alarms (CPU, mainboard).
#include "Alarms.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <chrono>

#include "AlarmDesk.h"
#include "AlarmLog.h"
#include "CycleText.h"
#include "ReadingTable.h"
#include "SettingsRecord.h"

namespace {

struct Alarm {
  ReadingId id;
  std::atomic<bool>& armed;
  const std::atomic<std::int16_t>& limitC;
  std::string (TSettingsRecord::*soundFile)() const;
  const char* text;
  const AlarmSwitchBox& dialogBox;
  const char* key;  // the reading's key, for the line reported without windows
};

std::string DegreesText(int c) { return std::to_string(c) + " \xC2\xB0" "C"; }

void runAlarm(const AlarmTargets& targets, const Alarm& alarm, std::optional<int> valueC) {
  if (!alarm.armed.load()) return;
  // Both sides as signed int: a limit of -5 is reached by -5, and a CPU value above 255 counts.
  const int limitC = alarm.limitC.load();
  if (!valueC || *valueC < limitC) return;
  // Its box is still waiting or open: the alarm has fired already.
  if (!targets.report && AlarmBoxPending(alarm.id)) return;

  const bool sound = Settings.PlayW.load() && targets.AudioD1 != nullptr;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  TheAlarmLog().Add(std::chrono::duration_cast<std::chrono::seconds>(now).count(), alarm.id, double(*valueC),
                    double(limitC), targets.report ? "line" : (sound ? "sound, box" : "box"));
  if (targets.report) {
    // Without windows: one line instead of the box, then disarmed as the box would leave it.
    targets.report(AlarmLine(alarm.key, DegreesText(*valueC), DegreesText(limitC), alarm.text));
    alarm.armed.store(false);
    return;
  }
  AlarmBoxRequest request;
  request.id = alarm.id;
  request.text = TemperatureAlarmText(alarm.text, *valueC, limitC, Settings.MesUnits.load());
  if (sound) request.soundFile = QString::fromStdString((Settings.*alarm.soundFile)());
  request.device = targets.AudioD1;
  request.armed = &alarm.armed;
  request.dialogBox = alarm.dialogBox;
  QueueAlarmBox(std::move(request));
}

}  // namespace

QString TemperatureAlarmText(const char* message, int valueC, int limitC, bool inCelsius) {
  // For the box, in the user's language; the log and the headless line keep the English text.
  return QCoreApplication::translate("Alarms", message) + QLatin1Char('\n') +
         QCoreApplication::translate("Alarms", "%1 (limit %2)")
             .arg(cycletext::TemperatureText(valueC, inCelsius), cycletext::TemperatureText(limitC, inCelsius));
}

void CheckAlarms(TThread& thread, const AlarmTargets& targets, std::optional<int> cpuC,
                 std::optional<int> mainboardC) {
  const Alarm cpu{ReadingId::CpuTemp, Settings.CPUEn, Settings.MaxCPUT, &TSettingsRecord::CPUWav, kCPUAlarmText,
                  targets.CPUEnBox, InfoOf(ReadingId::CpuTemp).key};
  const Alarm mainboard{ReadingId::MbTemp, Settings.MBEn, Settings.MaxMBT, &TSettingsRecord::MBWav, kMBAlarmText,
                        targets.MBEnBox, InfoOf(ReadingId::MbTemp).key};
  if (thread.Terminated()) return;
  runAlarm(targets, cpu, cpuC);
  runAlarm(targets, mainboard, mainboardC);
}

std::string AlarmLine(const char* readingKey, const std::string& value, const std::string& limit,
                      const std::string& text) {
  const std::string time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
  return time + " varno: alarm: " + readingKey + " " + value + " reached its limit " + limit + ": " + text;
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
