// SPDX-License-Identifier: GPL-3.0-or-later
// TLMThread: the monitoring thread that reads the sensors every interval and hands the readings on.
#include "TLMThread.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "GuiThread.h"
#include "IniFile.h"
#include "MonitorState.h"
#include "SettingsRecord.h"

namespace {

std::int64_t SystemSteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemWallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

TLMThread::TLMThread(std::unique_ptr<ReadingSource> source, PassHandoff handoff, AlarmTargets alarms,
                     bool createSuspended)
    : source_(std::move(source)), handoff_(std::move(handoff)), alarms_(alarms),
      clock_{SystemSteadyMs, SystemWallMs} {
  if (!createSuspended) Start();
}

TLMThread::~TLMThread() {
  Terminate();
  WaitFor();
  // The store may outlive the thread (a window holds it): it must not call into us any more.
  history_->OnMinuteClosed(nullptr);
  historyFile_.reset();
}

void TLMThread::KeepHistoryFile(const TAsciiIniFile& settings) {
  const std::string setting = settings.ReadString(kSection, kHistoryFileKey, "");
  if (setting.empty() || historyFile_) return;
  std::string error;
  const std::optional<std::string> path =
      ResolveHistoryFilePath(setting, settings.FileName(), std::getenv("HOME"), error);
  if (!path) {
    Tell("History file not written: " + setting + ": " + error);
    return;
  }
  // The past day from the file, so the history goes on where the last run left it.
  const std::int64_t nowSteadyMs = clock_.steadyMs();
  const std::int64_t nowWallMs = clock_.wallMs();
  history_->AddPastMinutes(ReadHistoryTail(*path, nowWallMs), nowSteadyMs, nowWallMs);
  historyFile_ = std::make_unique<HistoryFile>(*path);
  if (const auto trouble = historyFile_->Open()) Tell(*trouble);
  // From here on the file is this thread's: the store calls back on the thread that adds.
  history_->OnMinuteClosed([this, file = historyFile_.get()](const HistoryStore::Sample& minute) {
    if (const auto trouble = file->Append(minute)) Tell(*trouble);
  });
}

void TLMThread::Tell(const std::string& message) const {
  if (alarms_.Notice) {
    platform::postToGui(QCoreApplication::instance(),
                        [notice = alarms_.Notice, text = QString::fromStdString(message)] { notice(text); });
  } else if (alarms_.report) {
    alarms_.report("varno: " + message);
  }
}

void TLMThread::Execute() {
  while (!Terminated()) {
    // Update is 0..32767 (the load limits it); 0 runs cycles back to back, yielding once.
    if (!Sleep(Settings.Update.load())) break;
    RunCycle();
  }
}

void TLMThread::RunCycle() {
  ReadingsPass pass;
  pass.readings = source_ ? source_->Read() : Readings{};
  if (source_) source_->ReadInputs(pass.inputs);
  pass.miniMode = MiniMode.load();  // tested again on the GUI thread, with the hide
  pass.celsius = Settings.MesUnits.load();
  if (source_) {
    pass.source = source_->Describe();
    pass.sourceDetails = source_->Details();
  }

  // The user's correction applies to the sensor's value for the text, the bar and the alarm.
  ReadingValue& cpu = pass.readings[ReadingId::CpuTemp];
  if (cpu.ok()) cpu.value += Settings.TempAdj.load();
  const std::int64_t wallMs = clock_.wallMs();
  if (resetExtremes_.exchange(false, std::memory_order_relaxed)) extremes_.Reset(wallMs);
  extremes_.Add(pass.readings);
  history_->Add(pass.readings, clock_.steadyMs(), wallMs, HistoryStore::SlotFor(Settings.Update.load()), &pass.inputs);
  pass.extremes = extremes_;
  latestExtremes_->Publish(extremes_);

  // The alarms see the pass as handed over (the plain ones only its two temperatures).
  const Readings readings = pass.readings;
  SensorInputs inputs = pass.inputs;  // the export's: the pass itself goes to the GUI thread
  if (pass.miniMode || pass != lastHanded_) {
    lastHanded_ = pass;
    handoff_.Hand(std::move(pass));
  }
  if (readings.chipPresent && !Terminated()) alarmRunner_.Check(*this, alarms_, readings, inputs);
  // After the alarms, so the export shows the switches as this cycle left them.
  const std::uint64_t cycle = cycles_.load(std::memory_order_relaxed) + 1;
  if (source_) {
    ExportSnapshot snapshot = MakeExportSnapshot(readings, *source_, Settings, cycle);
    snapshot.inputs = std::move(inputs);
    latest_->Publish(std::move(snapshot));
  }
  cycles_.store(cycle, std::memory_order_release);
}
