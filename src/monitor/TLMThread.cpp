// TLMThread: the monitoring thread that reads the sensors every interval and hands the readings on.
#include "TLMThread.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "MonitorState.h"
#include "SettingsRecord.h"

namespace {

// A whole number of degrees for the alarms, pinned to int's range.
std::optional<int> AlarmDegrees(const ReadingValue& reading) {
  const auto whole = reading.Whole();
  if (!whole) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(*whole, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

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

  const std::optional<int> cpuC = AlarmDegrees(cpu);
  const std::optional<int> mainboardC = AlarmDegrees(pass.readings[ReadingId::MbTemp]);
  const bool present = pass.readings.chipPresent;
  const Readings readings = pass.readings;
  if (pass.miniMode || pass != lastHanded_) {
    lastHanded_ = pass;
    handoff_.Hand(std::move(pass));
  }
  if (present && !Terminated()) CheckAlarms(*this, alarms_, cpuC, mainboardC);
  // After the alarms, so the export shows the switches as this cycle left them.
  const std::uint64_t cycle = cycles_.load(std::memory_order_relaxed) + 1;
  if (source_) latest_->Publish(MakeExportSnapshot(readings, *source_, Settings, cycle));
  cycles_.store(cycle, std::memory_order_release);
}
