// SPDX-License-Identifier: GPL-3.0-or-later
// AlarmRunner: the alarm step of the cycle.
#include "AlarmRunner.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "AlarmDesk.h"
#include "AlarmCommand.h"
#include "AlarmLog.h"
#include "AlarmSettings.h"
#include "DesktopNotifier.h"
#include "GuiThread.h"
#include "SettingsRecord.h"

namespace {

std::optional<int> WholeDegrees(const ReadingValue& reading) {
  const auto whole = reading.Whole();
  if (!whole) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(*whole, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Runs fn on the GUI thread later; the caller does not wait. Through the program's one
// hand-off, so what fn captured passes a mutex that thread checkers see.
void PostToGui(std::function<void()> fn) {
  platform::postToGui(QCoreApplication::instance(), std::move(fn));
}

// The status line says once per run that notifications fall back to the box.
std::atomic<bool> fallbackNoticeShown{false};

std::string CommandValueText(const AlarmEvent& e) {
  if (!e.value) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, InfoOf(e.id).kind == ReadingKind::Voltage ? "%.2f" : "%.0f", *e.value);
  return text;
}

std::string CommandLimitText(const AlarmEvent& e) {
  char text[32];
  std::snprintf(text, sizeof text, InfoOf(e.id).kind == ReadingKind::Voltage ? "%.2f" : "%.0f", e.limit);
  return text;
}

}  // namespace

QString AlarmEventText(const AlarmEvent& event) {
  const QString caption = QString::fromUtf8(InfoOf(event.id).caption);
  const QString value = QString::fromStdString(AlarmValueText(event.id, event.value));
  const QString limit = QString::fromStdString(AlarmValueText(event.id, event.limit));
  switch (event.cause) {
    case AlarmCause::Temperature:
      return QString::fromLatin1(event.id == ReadingId::CpuTemp ? kCPUAlarmText : kMBAlarmText);
    case AlarmCause::FanSlow:
      return QStringLiteral("The %1 is too slow: %2 (minimum %3) !!!").arg(caption, value, limit);
    case AlarmCause::FanLost:
      return QStringLiteral("The %1 reads n/a after having a speed !!!").arg(caption);
    case AlarmCause::Voltage:
      return QStringLiteral("The %1 supply is out of range: %2 (nominal %3) !!!").arg(caption, value, limit);
  }
  return {};
}

AlarmRunner::AlarmRunner(AlarmPolicy::Clock clock) : policy_(std::move(clock)) {}

void AlarmRunner::Check(TThread& thread, const AlarmTargets& targets, const Readings& readings) {
  if (!AlarmSettings.AnyActive()) {
    CheckAlarms(thread, targets, WholeDegrees(readings[ReadingId::CpuTemp]), WholeDegrees(readings[ReadingId::MbTemp]));
    return;
  }
  const bool windows = !targets.report;

  AlarmPolicyOptions options;
  options.delay = std::chrono::seconds(AlarmSettings.AlarmDelay.load());
  options.rearmC = AlarmSettings.AlarmRearm.load();
  for (std::size_t i = 0; i < options.fanMinRpm.size(); ++i) options.fanMinRpm[i] = AlarmSettings.FanMin[i].load();
  options.voltTolerancePercent = AlarmSettings.VoltTolerance.load();
  options.cpuArmed = Settings.CPUEn.load();
  options.mbArmed = Settings.MBEn.load();
  options.maxCpuC = Settings.MaxCPUT.load();
  options.maxMbC = Settings.MaxMBT.load();
  options.cpuPending = windows && AlarmBoxPending(ReadingId::CpuTemp);
  options.mbPending = windows && AlarmBoxPending(ReadingId::MbTemp);
  const AlarmDecision decision = policy_.Evaluate(readings, options);

  const AlarmNotifyMode mode = AlarmSettings.AlarmNotify.load();
  const std::string command = AlarmSettings.AlarmCommand();
  // Trouble is said in the status line, or without windows as a line of the report.
  std::function<void(const QString&)> notice = targets.Notice;
  if (!notice && targets.report) {
    notice = [report = targets.report](const QString& text) { report("varno: " + text.toStdString()); };
  }

  for (const ReadingId id : decision.rearm) {
    std::atomic<bool>* armed = id == ReadingId::CpuTemp ? &Settings.CPUEn : &Settings.MBEn;
    TCheckBox* box = id == ReadingId::CpuTemp ? targets.CPUEnBox : targets.MBEnBox;
    // The record at once, so the next cycle sees it; the dialog's box follows on the GUI thread.
    armed->store(true);
    SetAlarmSwitchLater(box, true);
  }

  for (const AlarmEvent& event : decision.fire) {
    if (thread.Terminated()) return;
    const bool temperature = event.cause == AlarmCause::Temperature;
    const bool cpu = event.id == ReadingId::CpuTemp;
    const bool sound = windows && temperature && Settings.PlayW.load() && targets.AudioD1 != nullptr;
    const bool notify = mode != AlarmNotifyMode::Box;
    // Without windows the line on the report takes the box's place.
    const bool box = windows && mode != AlarmNotifyMode::Notify;
    const bool boxFree = box && !AlarmBoxPending(event.id);
    const bool commandFree = !command.empty() && !AlarmCommandRunning(event.id);

    std::string done;
    auto did = [&done](const std::string& what) { done += (done.empty() ? "" : ", ") + what; };
    if (!command.empty()) did(commandFree ? "command" : "command not started (still running)");
    if (notify) did("notification");
    if (sound && (boxFree || !box)) did("sound");
    if (box) did(boxFree ? "box" : "box already open");
    if (!windows) did("line");
    if (temperature) did("switched off");
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    TheAlarmLog().Add(std::chrono::duration_cast<std::chrono::seconds>(now).count(), event.id, event.value,
                      event.limit, done);

    const QString message = AlarmEventText(event);
    const bool celsius = Settings.MesUnits.load();
    const QString text = temperature ? TemperatureAlarmText(cpu ? kCPUAlarmText : kMBAlarmText,
                                                            static_cast<int>(event.value.value_or(0)),
                                                            static_cast<int>(event.limit), celsius)
                                     : message;
    if (targets.report) {
      std::string line = AlarmLine(InfoOf(event.id).key, AlarmValueText(event.id, event.value),
                                   AlarmValueText(event.id, event.limit), message.toStdString());
      if (!command.empty() && !commandFree) line += " (alarm command still running: not started again)";
      targets.report(line);
    }
    if (!command.empty()) {
      const auto call = MakeAlarmCommandCall(command, InfoOf(event.id).key, CommandValueText(event), CommandLimitText(event));
      if (!call) {
        PostToGui([notice] {
          if (notice) notice(QStringLiteral("Alarm command not run: a quote is not closed or no program is named"));
        });
      } else if (commandFree) {
        StartAlarmCommand(event.id, *call, AlarmSettings.AlarmCommandTimeout.load(), notice);
      }
    }

    std::atomic<bool>* armed = temperature ? (cpu ? &Settings.CPUEn : &Settings.MBEn) : nullptr;
    TCheckBox* dialogBox = temperature ? (cpu ? targets.CPUEnBox : targets.MBEnBox) : nullptr;
    const QString soundFile = QString::fromStdString(cpu ? Settings.CPUWav() : Settings.MBWav());
    AlarmBoxRequest request;
    request.id = event.id;
    request.text = text;
    request.device = targets.AudioD1;
    if (notify) {
      // Where no notification service answers, the box is shown instead (with "both" it is
      // shown anyway); without windows the line has told it already.
      const bool fallBack = windows && !box;
      AlarmBoxRequest fallback = request;
      PostToGui([message, fallBack, fallback, notice, windows] {
        SendDesktopNotification(QStringLiteral("VARNO alarm"), message,
                                [fallBack, fallback, notice, windows](const QString&) {
                                  if (!fallbackNoticeShown.exchange(true) && notice)
                                    notice(windows ? QStringLiteral("No desktop notification service: alarms are shown in a box")
                                                   : QStringLiteral("No desktop notification service"));
                                  if (fallBack) QueueAlarmBox(fallback);
                                });
      });
    }

    if (boxFree) {
      if (sound) request.soundFile = soundFile;
      request.armed = armed;
      request.dialogBox = dialogBox;
      QueueAlarmBox(std::move(request));  // switches the alarm off when closed
    } else if (!box) {
      if (sound) StartAlarmSoundLater(targets.AudioD1, soundFile);
      if (armed != nullptr) armed->store(false);
      SetAlarmSwitchLater(dialogBox, false);
    }
  }
}
