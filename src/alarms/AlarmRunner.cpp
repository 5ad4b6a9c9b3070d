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

// The whole value is clamped to the int range before the cast, so an out-of-range long long cannot
// overflow.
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

// The notice for trouble: the status line, or without windows a line of the report.
std::function<void(const QString&)> NoticeOf(const AlarmTargets& targets) {
  // targets.Notice is preferred. Without it, a report gets the text with the "varno: " prefix.
  // With neither, the function stays empty, and every caller checks it before calling.
  std::function<void(const QString&)> notice = targets.Notice;
  if (!notice && targets.report) {
    notice = [report = targets.report](const QString& text) { report("varno: " + text.toStdString()); };
  }
  return notice;
}

// The desktop notification of an alarm, sent from the GUI thread (not waited for). Where no
// notification service answers, the box is shown instead (when a box is wanted as well it is
// shown anyway); without windows the report's line has told it already.
void NotifyLater(const QString& message, bool windows, bool box, const AlarmBoxRequest& request,
                 const std::function<void(const QString&)>& notice) {
  // The fallback box is needed only with windows and no box of its own; when a box is wanted it is
  // queued by the caller anyway.
  const bool fallBack = windows && !box;
  PostToGui([message, fallBack, fallback = request, notice, windows] {
    SendDesktopNotification(QStringLiteral("VARNO alarm"), message,
                            [fallBack, fallback, notice, windows](const QString&) {
                              // exchange makes the notice appear once per run across all alarms,
                              // while the fallback box is still queued for each alarm that needs
                              // one.
                              if (!fallbackNoticeShown.exchange(true) && notice)
                                notice(windows ? QStringLiteral("No desktop notification service: alarms are shown in a box")
                                               : QStringLiteral("No desktop notification service"));
                              if (fallBack) QueueAlarmBox(fallback);
                            });
  });
}

// A number as the input's unit writes it, without the unit.
std::string InputNumber(std::optional<double> value, InputUnit unit) {
  // The text is cut at the first space, so "26.0 °C" gives "26.0"; a text without a space is kept
  // whole.
  const std::string text = InputValueText(value, unit);
  const std::size_t space = text.find(' ');
  return space == std::string::npos ? text : text.substr(0, space);
}

// Uses the same precision as AlarmValueText but leaves out the unit, for the command's arguments;
// an empty value gives "n/a".
std::string CommandValueText(const AlarmEvent& e) {
  if (!e.value) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, InfoOf(e.id).kind == ReadingKind::Voltage ? "%.2f" : "%.0f", *e.value);
  return text;
}

// Unlike the value, the limit is always present, so there is no n/a case.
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
      // Temperature alarms use the fixed CPU or mainboard text, whatever the value or limit. Only
      // the other causes fill in caption, value and limit.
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

// The parts are joined with ", " in a fixed order. For example, a free command, a notification and
// a pending box give "command, notification, box already open".
std::string AlarmDoneText(const AlarmActions& actions) {
  std::string done;
  auto did = [&done](const std::string& what) { done += (done.empty() ? "" : ", ") + what; };
  if (actions.command) did(actions.commandFree ? "command" : "command not started (still running)");
  if (actions.notify) did("notification");
  if (actions.sound) did("sound");
  if (actions.box) did(actions.boxFree ? "box" : "box already open");
  if (actions.line) did("line");
  if (actions.switchedOff) did("switched off");
  return done;
}

InputAlarmTexts MakeInputAlarmTexts(const SensorInputLayout& layout, const InputAlarmEvent& event) {
  const SensorInputInfo& info = layout.inputs[event.input];
  const SensorDevice& device = layout.devices[info.device];
  InputAlarmTexts t;
  t.name = info.Caption() + " (" + device.DisplayName() + ")";
  t.valueText = InputValueText(event.value, info.unit);
  // A chip flag has no limit, so the texts read "alarm flag" and, for the command, "flag".
  t.limitText = event.limit ? InputValueText(event.limit, info.unit) : std::string("alarm flag");
  t.value = InputNumber(event.value, info.unit);
  t.limit = event.limit ? InputNumber(event.limit, info.unit) : std::string("flag");
  const char* words = nullptr;
  switch (event.cause) {
    // QT_TRANSLATE_NOOP only marks the text for translation and yields it unchanged. The message
    // therefore stays untranslated, while the box text goes through translate.
    case InputAlarmCause::High: words = QT_TRANSLATE_NOOP("Alarms", "%1 on %2 has reached its limit: %3 (limit %4) !!!"); break;
    case InputAlarmCause::Low: words = QT_TRANSLATE_NOOP("Alarms", "%1 on %2 is under its limit: %3 (limit %4) !!!"); break;
    case InputAlarmCause::Crit:
      words = QT_TRANSLATE_NOOP("Alarms", "%1 on %2 has reached its critical value: %3 (critical %4) !!!");
      break;
    case InputAlarmCause::ChipFlag: words = QT_TRANSLATE_NOOP("Alarms", "%1 on %2 is flagged by its chip: %3 !!!"); break;
  }
  // ChipFlag texts have three placeholders, so the fourth argument is given only to the other
  // causes.
  const auto fill = [&](QString text) {
    text = text.arg(QString::fromStdString(info.Caption()), QString::fromStdString(device.DisplayName()),
                    QString::fromStdString(t.valueText));
    return event.cause == InputAlarmCause::ChipFlag ? text : text.arg(QString::fromStdString(t.limitText));
  };
  t.message = fill(QString::fromLatin1(words));
  t.box = fill(QCoreApplication::translate("Alarms", words));
  return t;
}

// The options are rebuilt from the settings on every call, so a change in the settings takes
// effect in the next cycle. The policy's state lives in policy_ across calls.
void AlarmRunner::CheckInputs(TThread& thread, const AlarmTargets& targets, const SensorInputs& inputs) {
  if (!inputs.layout) return;
  InputAlarmOptions options;
  options.delay = std::chrono::seconds(AlarmSettings.AlarmDelay.load());
  options.rearmC = AlarmSettings.AlarmRearm.load();
  options.chipLimits = AlarmSettings.ChipLimits.load();
  for (const auto& [key, limit] : *AlarmSettings.Limits()) {
    if (limit.high) options.high.emplace_back(key, limit.high);
    if (limit.low) options.low.emplace_back(key, limit.low);
  }
  const std::vector<InputAlarmEvent> fire = policy_.EvaluateInputs(inputs, options);
  if (fire.empty()) return;

  // "Windows" means there is no report function: a GUI run shows boxes, while a run with a report
  // writes lines instead.
  const bool windows = !targets.report;
  const AlarmNotifyMode mode = AlarmSettings.AlarmNotify.load();
  const std::string command = AlarmSettings.AlarmCommand();
  const std::function<void(const QString&)> notice = NoticeOf(targets);
  for (const InputAlarmEvent& event : fire) {
    if (thread.Terminated()) return;
    const InputAlarmTexts texts = MakeInputAlarmTexts(*inputs.layout, event);
    const bool notify = mode != AlarmNotifyMode::Box;
    const bool box = windows && mode != AlarmNotifyMode::Notify;
    // A box still pending or a command still running for the same key is not repeated, but the log
    // and the report still record the alarm.
    const bool boxFree = box && !AlarmBoxPending(event.key);
    const bool commandFree = !command.empty() && !AlarmCommandRunning(event.key);

    const std::string done = AlarmDoneText({.command = !command.empty(), .commandFree = commandFree, .notify = notify,
                                            .box = box, .boxFree = boxFree, .line = !windows});
    // The log is stamped with wall-clock seconds, while the policy's delay runs on its own
    // injected clock.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    TheAlarmLog().Add(std::chrono::duration_cast<std::chrono::seconds>(now).count(), event.key + " " + texts.name,
                      texts.valueText, texts.limitText, done);

    if (targets.report) {
      std::string line = AlarmLine(event.key.c_str(), texts.valueText, texts.limitText, texts.message.toStdString());
      if (!command.empty() && !commandFree) line += " (alarm command still running: not started again)";
      targets.report(line);
    }
    if (!command.empty()) {
      const auto call = MakeAlarmCommandCall(command, event.key, texts.value, texts.limit);
      // An unusable command line is told through the notice, which is posted to the GUI thread
      // like the notices from NotifyLater.
      if (!call) {
        PostToGui([notice] {
          if (notice) notice(QStringLiteral("Alarm command not run: a quote is not closed or no program is named"));
        });
      } else if (commandFree) {
        StartAlarmCommand(event.key, *call, AlarmSettings.AlarmCommandTimeout.load(), notice);
      }
    }

    AlarmBoxRequest request;
    request.inputKey = event.key;
    request.text = texts.box;
    // NotifyLater gets the request before it is moved, so it can show the box itself if no
    // notification service answers.
    if (notify) NotifyLater(texts.message, windows, box, request, notice);
    if (boxFree) QueueAlarmBox(std::move(request));
  }
}

AlarmRunner::AlarmRunner(AlarmPolicy::Clock clock) : policy_(std::move(clock)) {}

// Readings come first. Inputs are checked only when input alarms are active and the thread has not
// been told to terminate.
void AlarmRunner::Check(TThread& thread, const AlarmTargets& targets, const Readings& readings,
                        const SensorInputs& inputs) {
  CheckReadings(thread, targets, readings);
  if (AlarmSettings.InputAlarmsActive() && !thread.Terminated()) CheckInputs(thread, targets, inputs);
}

void AlarmRunner::CheckReadings(TThread& thread, const AlarmTargets& targets, const Readings& readings) {
  // With none of the optional alarms active, the plain temperature check runs on whole degrees and
  // the policy is not consulted.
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
  // Pending boxes count only with windows, because without windows no box is ever queued.
  options.cpuPending = windows && AlarmBoxPending(ReadingId::CpuTemp);
  options.mbPending = windows && AlarmBoxPending(ReadingId::MbTemp);
  const AlarmDecision decision = policy_.Evaluate(readings, options);

  const AlarmNotifyMode mode = AlarmSettings.AlarmNotify.load();
  const std::string command = AlarmSettings.AlarmCommand();
  const std::function<void(const QString&)> notice = NoticeOf(targets);

  // The record is set before the dialog, so the next cycle's options already see the switch as on.
  for (const ReadingId id : decision.rearm) {
    std::atomic<bool>* armed = id == ReadingId::CpuTemp ? &Settings.CPUEn : &Settings.MBEn;
    const AlarmSwitchBox& box = id == ReadingId::CpuTemp ? targets.CPUEnBox : targets.MBEnBox;
    // The record at once, so the next cycle sees it; the dialog's box follows on the GUI thread.
    armed->store(true);
    SetAlarmSwitchLater(box, true);
  }

  for (const AlarmEvent& event : decision.fire) {
    if (thread.Terminated()) return;
    const bool temperature = event.cause == AlarmCause::Temperature;
    const bool cpu = event.id == ReadingId::CpuTemp;
    // Sound needs windows, a temperature alarm, PlayW and an audio device.
    const bool sound = windows && temperature && Settings.PlayW.load() && targets.AudioD1 != nullptr;
    const bool notify = mode != AlarmNotifyMode::Box;
    // Without windows the line on the report takes the box's place.
    const bool box = windows && mode != AlarmNotifyMode::Notify;
    const bool boxFree = box && !AlarmBoxPending(event.id);
    const bool commandFree = !command.empty() && !AlarmCommandRunning(event.id);

    // Sound is logged only if it will play: through a free box, or directly when no box is wanted.
    // A pending box means no sound.
    const std::string done = AlarmDoneText({.command = !command.empty(), .commandFree = commandFree, .notify = notify,
                                            .sound = sound && (boxFree || !box), .box = box, .boxFree = boxFree,
                                            .line = !windows, .switchedOff = temperature});
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    TheAlarmLog().Add(std::chrono::duration_cast<std::chrono::seconds>(now).count(), event.id, event.value,
                      event.limit, done);

    const QString message = AlarmEventText(event);
    const bool celsius = Settings.MesUnits.load();
    // The temperature box text takes the value cast to int, with 0 for an empty value, and the
    // limit cast to int.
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

    // Fan and supply alarms have no switch: armed is null and the dialog box is
    // default-constructed, so there is nothing to turn off.
    std::atomic<bool>* armed = temperature ? (cpu ? &Settings.CPUEn : &Settings.MBEn) : nullptr;
    const AlarmSwitchBox dialogBox = temperature ? (cpu ? targets.CPUEnBox : targets.MBEnBox) : AlarmSwitchBox();
    // Non-temperature alarms also pick the mainboard's file, but the file is used only when sound
    // is set, which needs a temperature alarm.
    const QString soundFile = QString::fromStdString(cpu ? Settings.CPUWav() : Settings.MBWav());
    AlarmBoxRequest request;
    request.id = event.id;
    request.text = text;
    request.device = targets.AudioD1;
    if (notify) NotifyLater(message, windows, box, request, notice);

    // A free box takes over the sound and, when it is closed, switches the alarm off.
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
