// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the kernel source: one reading pass through libsensors (eleven values, the
// configuration's compute lines applied), the direct sysfs read of the same files for
// comparison, and one rescan. Runs in a private mount namespace with fake trees (needs root).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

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
