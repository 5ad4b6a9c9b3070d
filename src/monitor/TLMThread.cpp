// TLMThread: the monitoring thread that reads the sensors every interval and hands the readings on.
#include "TLMThread.h"

#include <chrono>
#include <utility>

#include "MonitorState.h"
#include "SettingsRecord.h"

TLMThread::TLMThread(std::unique_ptr<ReadingSource> source, PassHandoff handoff, AlarmTargets alarms,
                     bool createSuspended)
    : source_(std::move(source)), handoff_(std::move(handoff)), alarms_(alarms) {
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
  ReadingsPass pass;
  pass.readings = source_ ? source_->Read() : Readings{};
  pass.miniMode = MiniMode.load();  // tested again on the GUI thread, with the hide
  pass.celsius = Settings.MesUnits.load();
  if (source_) {
    pass.source = source_->Describe();
    pass.sourceDetails = source_->Details();
  }

  // The user's correction applies to the sensor's value for the text, the bar and the alarm.
  ReadingValue& cpu = pass.readings[ReadingId::CpuTemp];
  if (cpu.ok()) cpu.value += Settings.TempAdj.load();
  using namespace std::chrono;
  const std::int64_t wallMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  if (resetExtremes_.exchange(false, std::memory_order_relaxed)) extremes_.Reset(wallMs);
  extremes_.Add(pass.readings);
  history_->Add(pass.readings, duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count(), wallMs,
                HistoryStore::SlotFor(Settings.Update.load()));
  pass.extremes = extremes_;
  latestExtremes_->Publish(extremes_);

  // The alarms see the pass as handed over (the plain ones only its two temperatures).
  const Readings readings = pass.readings;
  if (pass.miniMode || pass != lastHanded_) {
    lastHanded_ = pass;
    handoff_.Hand(std::move(pass));
  }
  if (readings.chipPresent && !Terminated()) alarmRunner_.Check(*this, alarms_, readings);
  // After the alarms, so the export shows the switches as this cycle left them.
  const std::uint64_t cycle = cycles_.load(std::memory_order_relaxed) + 1;
  if (source_) latest_->Publish(MakeExportSnapshot(readings, *source_, Settings, cycle));
  cycles_.store(cycle, std::memory_order_release);
}
