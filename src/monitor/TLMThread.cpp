// TLMThread: the monitoring thread that reads the sensors every interval and shows the readings.
#include "TLMThread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "Alarms.h"
#include "Components.h"
#include "CycleText.h"
#include "GuiThread.h"
#include "MonitorState.h"
#include "SettingsRecord.h"
#include "TForm.h"

namespace {

// Bars, in the order of the batch's bar arrays.
enum Bar { kMBTemp, kCPUTemp, kMBTemp1, kCPUTemp1, kBarCount };
// Labels: the three fans, then the six voltages.
constexpr int kFanLabel = 0;
constexpr int kVoltLabel = 3;
constexpr int kLabelCount = 9;

// How often a wait for the GUI looks at the stop request (the GUI wakes it at once otherwise).
constexpr std::chrono::milliseconds kStopCheck{10};

QString Latin1(const char* text) { return QString::fromLatin1(text); }

}  // namespace

// The targets as the GUI thread reaches them: guarded pointers, so a batch that arrives after a
// window has gone writes nothing into it.
struct TLMThread::GuiTargets {
  QPointer<TForm> mainForm;
  std::array<QPointer<TLabel>, kLabelCount> labels;
  std::array<QPointer<TProgressBar>, kBarCount> bars;
  QPointer<TStatusBar> status;
};

// One cycle's changes to the windows; an empty field is left as it is.
struct TLMThread::WindowChanges {
  bool hideInMiniMode = false;  // hide ActiveMonitorForm if MiniMode still holds on the GUI thread
  bool raise = false;           // bring the main window to the top of the stacking order
  std::array<std::optional<QString>, kLabelCount> labels;
  std::array<std::optional<QString>, kBarCount> barTexts;
  std::array<std::optional<int>, kBarCount> barPositions;
  std::optional<QString> status;

  bool empty() const {
    if (hideInMiniMode || raise || status) return false;
    for (const auto& text : labels)
      if (text) return false;
    for (int i = 0; i < kBarCount; ++i)
      if (barTexts[i] || barPositions[i]) return false;
    return true;
  }

  // Runs on the GUI thread.
  void applyTo(const GuiTargets& gui) const {
    // The test and the hide together: serialised with the mini window's return by construction.
    // ActiveMonitorForm designates the main window; once that has gone nothing is hidden.
    if (hideInMiniMode && MiniMode.load() && !gui.mainForm.isNull() && ActiveMonitorForm.load() == gui.mainForm.data())
      gui.mainForm->Hide();
    // Restacks the frame without activating, moving or showing it. A hidden window (mini mode)
    // has no place on screen to keep; it is raised again by the first cycle after it is shown.
    // Not over the open settings dialog: the user is working in it.
    if (raise && gui.mainForm && gui.mainForm->isVisible() && QApplication::activeModalWidget() == nullptr)
      gui.mainForm->raise();
    for (int i = 0; i < kLabelCount; ++i)
      if (labels[i] && gui.labels[i]) gui.labels[i]->setCaption(*labels[i]);
    for (int i = 0; i < kBarCount; ++i) {
      TProgressBar* bar = gui.bars[i].data();
      if (bar == nullptr) continue;
      if (barTexts[i]) bar->setCaption(*barTexts[i]);
      if (barPositions[i]) bar->setPosition(*barPositions[i]);
    }
    if (status && gui.status) gui.status->setSimpleText(*status);
  }
};

// The hand-off between this thread and the GUI: how many batches the GUI has applied.
struct TLMThread::Handoff {
  std::mutex mutex;
  std::condition_variable applied;
  std::uint64_t batchesApplied = 0;
};

TLMThread::TLMThread(ReadingTargets targets, std::unique_ptr<ReadingSource> source, bool createSuspended)
    : targets_(std::move(targets)), source_(std::move(source)), handoff_(std::make_shared<Handoff>()) {
  auto gui = std::make_shared<GuiTargets>();
  gui->mainForm = targets_.mainForm;
  gui->labels = {targets_.Chassis_Fan, targets_.CPU_Fan, targets_.Power_Fan, targets_.vcore, targets_.v3_3,
                 targets_.v5,          targets_.v12,     targets_.v12m,      targets_.v5m};
  gui->bars = {targets_.MB_Temp, targets_.CPU_Temp, targets_.MB_Temp1, targets_.CPU_Temp1};
  gui->status = targets_.StatusBar1;
  for (int i = 0; i < kLabelCount; ++i) hasLabel_[i] = !gui->labels[i].isNull();
  for (int i = 0; i < kBarCount; ++i) hasBar_[i] = !gui->bars[i].isNull();
  gui_ = std::move(gui);
  if (!createSuspended) Start();
}

TLMThread::~TLMThread() {
  Terminate();
  WaitFor();
}

void TLMThread::Execute() {
  while (!Terminated()) {
    // Update is 0..32767 (the load limits it); 0 runs cycles back to back, yielding once.
    if (!Sleep(Settings.Update.load())) break;
    RunCycle();
  }
}

void TLMThread::RunCycle() {
  WindowChanges changes;
  changes.hideInMiniMode = MiniMode.load();  // tested again on the GUI thread, with the hide
  changes.raise = Settings.AlOntop.load();

  const Readings readings = source_ ? source_->Read() : Readings{};
  if (!readings.chipPresent) {
    if (written_.status != Latin1(cycletext::kNotDetected) && targets_.StatusBar1 != nullptr) {
      changes.status = written_.status = Latin1(cycletext::kNotDetected);
      written_.statusNotDetected = true;
    }
    Publish(std::move(changes));
    cycles_.fetch_add(1, std::memory_order_release);
    return;
  }
  // The chip is back: the status line stops saying it is missing.
  if (written_.statusNotDetected && targets_.StatusBar1 != nullptr) {
    changes.status = written_.status = targets_.creditLine;
    written_.statusNotDetected = false;
  }

  const auto setLabel = [&](int index, QString text) {
    if (!hasLabel_[index] || written_.labels[index] == text) return;
    written_.labels[index] = text;
    changes.labels[index] = std::move(text);
  };
  for (int fan = 0; fan < 3; ++fan) {
    const auto& rpm = readings.fanRpm[fan];
    setLabel(kFanLabel + fan, rpm ? cycletext::IntegerText(*rpm) : Latin1(cycletext::kNotAvailable));
  }

  const bool mini = MiniMode.load();
  ShowTemperature(changes, kMBTemp, readings.mainboardC);
  if (mini) ShowTemperature(changes, kMBTemp1, readings.mainboardC);

  // The user's correction applies to the sensor's value for the text, the bar and the alarm.
  std::optional<int> cpuC;
  if (readings.cpuStatus == Readings::CpuStatus::Ok) cpuC = readings.cpuRawC + int{Settings.TempAdj.load()};
  ShowCpuTemperature(changes, kCPUTemp, readings, cpuC);
  if (mini) ShowCpuTemperature(changes, kCPUTemp1, readings, cpuC);

  for (int i = 0; i < 6; ++i) {
    const auto& volts = readings.volts[i];
    setLabel(kVoltLabel + i, volts ? cycletext::VoltageText(*volts) : Latin1(cycletext::kNotAvailable));
  }

  if (Publish(std::move(changes))) CheckAlarms(*this, targets_, cpuC, readings.mainboardC);
  cycles_.fetch_add(1, std::memory_order_release);
}

void TLMThread::ShowTemperature(WindowChanges& changes, int bar, std::optional<int> celsius) {
  if (!hasBar_[bar]) return;
  // The unit is read where it is used: a change in the dialog shows in the next text written.
  const QString text = celsius ? cycletext::TemperatureText(*celsius, Settings.MesUnits.load())
                               : Latin1(cycletext::kNotAvailable);
  if (written_.barTexts[bar] != text) changes.barTexts[bar] = written_.barTexts[bar] = text;
  // The bar is always in degrees Celsius; without a reading it keeps its position.
  if (celsius && written_.barPositions[bar] != *celsius) changes.barPositions[bar] = written_.barPositions[bar] = *celsius;
}

void TLMThread::ShowCpuTemperature(WindowChanges& changes, int bar, const Readings& readings,
                                   std::optional<int> celsius) {
  if (readings.cpuStatus == Readings::CpuStatus::Timeout) {
    // A failed transaction: "T/O" for this cycle, the bar stays where it was.
    if (!hasBar_[bar]) return;
    const QString text = Latin1(cycletext::kTimeout);
    if (written_.barTexts[bar] != text) changes.barTexts[bar] = written_.barTexts[bar] = text;
    return;
  }
  ShowTemperature(changes, bar, celsius);
}

bool TLMThread::Publish(WindowChanges&& changes) {
  if (changes.empty()) return !Terminated();
  if (platform::isGuiThread()) {
    changes.applyTo(*gui_);
    return true;
  }
  auto* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  {
    // Never more than one batch on its way: wait until the GUI has applied the last one.
    std::unique_lock lock(handoff_->mutex);
    while (handoff_->batchesApplied < batchesPosted_) {
      if (Terminated()) return false;
      handoff_->applied.wait_for(lock, kStopCheck);
    }
  }
  if (Terminated()) return false;
  ++batchesPosted_;
  // Everything the batch needs is shared with it or copied into it: it may run after this
  // object is gone, and then writes into the windows that still exist.
  platform::postToGui(
      app,
      [gui = gui_, handoff = handoff_, changes = std::move(changes)] {
        changes.applyTo(*gui);
        {
          std::lock_guard lock(handoff->mutex);
          ++handoff->batchesApplied;
        }
        handoff->applied.notify_one();
      });
  return true;
}
