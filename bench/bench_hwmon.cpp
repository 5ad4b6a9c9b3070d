// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the kernel source: one reading pass through libsensors (eleven values, the
// configuration's compute lines applied), the direct sysfs read of the same files for
// comparison, and one rescan. Runs in a private mount namespace with fake trees (needs root).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HistoryStore.h"
#include "HwmonScan.h"
#include "HwmonSource.h"
#include "LibSensors.h"
#include "hwmon_trees/FakeHwmonTree.h"

namespace {

using hwmon::testing::FakeHwmonTree;

// The fake trees live in a temporary directory on whatever file system holds it (the page
// cache answers); the kernel's sysfs files cost their driver's update on top of this.
bool MountOrSkip(FakeHwmonTree& tree, benchmark::State& state) {
  if (auto why = tree.Mount()) {
    state.SkipWithError(why->c_str());
    return false;
  }
  return true;
}

void BM_LibsensorsReadingPass_It87AndCoretemp(benchmark::State& state) {
  FakeHwmonTree tree;
  if (!MountOrSkip(tree, state)) return;
  hwmon::testing::AddIt87WithCoretemp(tree);
  // Labels for the it87's supplies, as a board file gives them, so every reading has a sensor.
  tree.AddBoardFile("board.conf",
                    "chip \"it87-*\"\n label in0 \"Vcore\"\n label in2 \"+3.3V\"\n label in3 \"+5V\"\n"
                    " compute in3 @*1.68, @/1.68\n label in4 \"+12V\"\n compute in4 @*3.8, @/3.8\n"
                    " label in5 \"-12V\"\n label in6 \"-5V\"\n");
  HwmonSource source(HwmonSource::Options{});
  for (auto _ : state) benchmark::DoNotOptimize(source.Read());
}
BENCHMARK(BM_LibsensorsReadingPass_It87AndCoretemp);

void BM_LibsensorsReadingPass_Lm78(benchmark::State& state) {
  FakeHwmonTree tree;
  if (!MountOrSkip(tree, state)) return;
  hwmon::testing::AddLm78Board(tree, sensors::DefaultBoardState());
  HwmonSource source(HwmonSource::Options{});
  for (auto _ : state) benchmark::DoNotOptimize(source.Read());
}
BENCHMARK(BM_LibsensorsReadingPass_Lm78);

// One whole pass on a big desktop of 60 inputs: the eleven readings, then every input of every
// chip with its alarm flags (and its limits every HwmonSource::kLimitPasses passes), copied
// into the snapshot the pass carries to the GUI.
void BM_LibsensorsEveryInputPass_BigDesktop(benchmark::State& state) {
  FakeHwmonTree tree;
  if (!MountOrSkip(tree, state)) return;
  hwmon::testing::AddBigDesktop(tree);
  HwmonSource source(HwmonSource::Options{});
  for (auto _ : state) {
    SensorInputs inputs;
    benchmark::DoNotOptimize(source.Read());
    source.ReadInputs(inputs);
    benchmark::DoNotOptimize(inputs);
  }
  SensorInputs inputs;
  source.ReadInputs(inputs);
  state.counters["inputs"] = static_cast<double>(inputs.values.size());
}
BENCHMARK(BM_LibsensorsEveryInputPass_BigDesktop);

// The same pass and the history store's share of the cycle: the eleven readings only (0, as
// before the store kept the inputs) or every input as well (1). The clock advances a second a
// pass, so samples close every second pass and minutes every sixtieth, as at Update=1000.
void BM_LibsensorsEveryInputPassAndStore_BigDesktop(benchmark::State& state) {
  FakeHwmonTree tree;
  if (!MountOrSkip(tree, state)) return;
  hwmon::testing::AddBigDesktop(tree);
  HwmonSource source(HwmonSource::Options{});
  HistoryStore store;
  const bool withInputs = state.range(0) != 0;
  std::int64_t ms = 0;
  for (auto _ : state) {
    SensorInputs inputs;
    const Readings readings = source.Read();
    source.ReadInputs(inputs);
    store.Add(readings, ms, ms, HistoryStore::SlotFor(1000), withInputs ? &inputs : nullptr);
    ms += 1000;
  }
  state.counters["inputs_kept"] = static_cast<double>(store.InputCount());
}
BENCHMARK(BM_LibsensorsEveryInputPassAndStore_BigDesktop)->Arg(0)->Arg(1);

// The store alone for one pass of n inputs (no tree needed): 0 is the eleven readings only.
void BM_HistoryStoreAdd(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto layout = std::make_shared<SensorInputLayout>();
  layout->devices.push_back({"nct6798-isa-0290", "nct6798", "/sys/devices/platform/nct6775.656", "", "Mainboard (nct6798)"});
  for (std::size_t i = 0; i < n; ++i)
    layout->inputs.push_back({0, "temp" + std::to_string(i + 1), "", InputUnit::Celsius});
  SensorInputs inputs;
  inputs.layout = layout;
  inputs.values.resize(n);
  Readings readings;
  readings.chipPresent = true;
  for (const ReadingInfo& info : kReadingTable) readings.Set(info.id, 40.0);
  HistoryStore store;
  std::int64_t ms = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) inputs.values[i].value = 30.0 + static_cast<double>((ms / 1000 + i) % 20);
    store.Add(readings, ms, ms, HistoryStore::SlotFor(1000), n == 0 ? nullptr : &inputs);
    ms += 1000;
  }
}
BENCHMARK(BM_HistoryStoreAdd)->Arg(0)->Arg(60)->Arg(128);

// The same eleven files read directly (open, read, close each), as the sysfs path did.
void BM_DirectSysfsPass_It87AndCoretemp(benchmark::State& state) {
  FakeHwmonTree tree;
  hwmon::testing::AddIt87WithCoretemp(tree);
  std::vector<std::string> paths = {tree.Path(1, "temp1_input"), tree.Path(2, "temp1_input")};
  for (const char* file : {"fan1_input", "fan2_input", "fan3_input", "in0_input", "in2_input", "in3_input",
                           "in4_input", "in5_input", "in6_input"})
    paths.push_back(tree.Path(2, file));
  for (auto _ : state) {
    long long sum = 0;
    for (const std::string& path : paths) {
      long long value = 0;
      if (hwmon::ReadSysfsInteger(path.c_str(), value) == hwmon::ReadStatus::Ok) sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DirectSysfsPass_It87AndCoretemp);

// What a look for new drivers costs while a reading has no sensor: the directory listing
// every few seconds, and the full scan when the listing changed.
void BM_HwmonListing(benchmark::State& state) {
  FakeHwmonTree tree;
  if (!MountOrSkip(tree, state)) return;
  hwmon::testing::AddIt87WithCoretemp(tree);
  for (auto _ : state) benchmark::DoNotOptimize(hwmon::ListHwmonEntries());
}
BENCHMARK(BM_HwmonListing);

void BM_LibsensorsScan_It87AndCoretemp(benchmark::State& state) {
  FakeHwmonTree tree;
  if (!MountOrSkip(tree, state)) return;
  hwmon::testing::AddIt87WithCoretemp(tree);
  for (auto _ : state) benchmark::DoNotOptimize(hwmon::ScanKernelSensors(""));
}
BENCHMARK(BM_LibsensorsScan_It87AndCoretemp);

}  // namespace

int main(int argc, char** argv) {
  // The namespace is entered before the benchmark library starts any thread.
  if (auto why = hwmon::testing::EnterPrivateMounts()) std::fprintf(stderr, "bench_hwmon: %s\n", why->c_str());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
