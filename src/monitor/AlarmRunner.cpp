// AlarmRunner: the alarm step of the cycle.
#include "AlarmRunner.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "AlarmCommand.h"
#include "AlarmLog.h"
#include "AlarmSettings.h"
#include "Components.h"
#include "DesktopNotifier.h"
#include "GuiThread.h"
#include "MessageBoxes.h"
#include "SettingsRecord.h"

namespace {

// Clamps to int, so 3000000000 becomes 2147483647 instead of wrapping; no whole value gives the
// alarm check no temperature.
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

// Voltages keep two decimals and other readings none, so 1.234 gives 1.23 and 71.6 gives 72; a
// missing value is passed as n/a.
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
  // Temperature alarms reuse the two fixed texts and show no value; the final return covers a
  // cause outside the four cases.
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
  // With none of the newer alarm settings active, only the two temperature alarms run, on whole
  // degrees.
  if (!AlarmSettings.AnyActive()) {
    CheckAlarms(thread, targets, WholeDegrees(readings[ReadingId::CpuTemp]), WholeDegrees(readings[ReadingId::MbTemp]));
    return;
  }

  // Options are read from the settings on every call, so a change takes effect on the next cycle.
  AlarmPolicyOptions options;
  options.delay = std::chrono::seconds(AlarmSettings.AlarmDelay.load());
  options.rearmC = AlarmSettings.AlarmRearm.load();
  for (std::size_t i = 0; i < options.fanMinRpm.size(); ++i) options.fanMinRpm[i] = AlarmSettings.FanMin[i].load();
  options.voltTolerancePercent = AlarmSettings.VoltTolerance.load();
  options.cpuArmed = Settings.CPUEn.load();
  options.mbArmed = Settings.MBEn.load();
  options.maxCpuC = Settings.MaxCPUT.load();
  options.maxMbC = Settings.MaxMBT.load();
  const AlarmDecision decision = policy_.Evaluate(readings, options);

  const AlarmNotifyMode mode = AlarmSettings.AlarmNotify.load();
  const std::string command = AlarmSettings.AlarmCommand();
  const auto notice = targets.Notice;

  // Each rearmed reading gets its switch turned on in the record and the dialog together; any id
  // other than CpuTemp is taken as the mainboard. A failed hand-off ends the step.
  for (const ReadingId id : decision.rearm) {
    std::atomic<bool>* armed = id == ReadingId::CpuTemp ? &Settings.CPUEn : &Settings.MBEn;
    TCheckBox* box = id == ReadingId::CpuTemp ? targets.CPUEnBox : targets.MBEnBox;
    if (!thread.Synchronize([armed, box] {
          armed->store(true);
          if (box != nullptr) box->setChecked(true);
        }))
      return;
  }

  for (const AlarmEvent& event : decision.fire) {
    if (thread.Terminated()) return;
    const bool temperature = event.cause == AlarmCause::Temperature;
    const bool cpu = event.id == ReadingId::CpuTemp;
    const bool sound = temperature && Settings.PlayW.load() && targets.AudioD1 != nullptr;
    // Box mode only shows a box, Notify only notifies, and any other mode does both.
    const bool notify = mode != AlarmNotifyMode::Box;
    const bool box = mode != AlarmNotifyMode::Notify;

    std::string done;
    // Builds the action list for the log in this order: a temperature alarm with a command, sound
    // off, in box mode logs "command, box, switched off".
    auto did = [&done](const char* what) { done += (done.empty() ? "" : ", ") + std::string(what); };
    if (!command.empty()) did("command");
    if (notify) did("notification");
    if (sound) did("sound");
    if (box) did("box");
    if (temperature) did("switched off");
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The log entry is written before any action starts, so it is there even when the thread stops
    // partway.
    TheAlarmLog().Add(std::chrono::duration_cast<std::chrono::seconds>(now).count(), event.id, event.value,
                      event.limit, done);

    const QString text = AlarmEventText(event);
    if (!command.empty()) {
      const auto call = MakeAlarmCommandCall(command, InfoOf(event.id).key, CommandValueText(event), CommandLimitText(event));
      if (!call) {
        PostToGui([notice] {
          if (notice) notice(QStringLiteral("Alarm command not run: a quote is not closed or no program is named"));
        });
      } else {
        // The call is copied into the task, since the command starts later on the GUI thread.
        PostToGui([call = *call, notice] { StartAlarmCommand(call, notice); });
      }
    }
    if (notify) {
      PostToGui([text, box, notice] {
        // The callback handles a notification that could not be sent: when the box is shown anyway
        // it does nothing, otherwise it shows the box instead and says so once per run.
        SendDesktopNotification(QStringLiteral("VARNO alarm"), text, [text, box, notice](const QString&) {
          if (box) return;  // "both": the box is shown anyway
          if (!fallbackNoticeShown.exchange(true) && notice)
            notice(QStringLiteral("No desktop notification service: alarms are shown in a box"));
          platform::showBox(platform::BoxKind::Warning, QStringLiteral("Warning"), text);
        });
      });
    }

    // Only temperature alarms switch their alarm off; fan and voltage alarms stay armed, and for
    // them sound is false, so the file goes unused.
    std::atomic<bool>* armed = temperature ? (cpu ? &Settings.CPUEn : &Settings.MBEn) : nullptr;
    TCheckBox* dialogBox = temperature ? (cpu ? targets.CPUEnBox : targets.MBEnBox) : nullptr;
    const QString soundFile = QString::fromStdString(cpu ? Settings.CPUWav() : Settings.MBWav());
    // With a box the sound plays to its end before the box; without one the sound only starts and
    // the switch goes off at once.
    if (box) {
      if (!RunAlarmWithBox(thread, targets, sound ? std::optional<QString>(soundFile) : std::nullopt, text, armed,
                           dialogBox))
        return;
    } else {
      if (sound && !StartAlarmSound(thread, targets.AudioD1, soundFile)) return;
      if (armed != nullptr && !thread.Synchronize([armed, dialogBox] {
            armed->store(false);
            if (dialogBox != nullptr) dialogBox->setChecked(false);
          }))
        return;
    }
  }
}
