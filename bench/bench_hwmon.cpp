// Cost of the hwmon source: one reading pass (eleven small files opened, read, closed) and one rescan.
#include <benchmark/benchmark.h>

#include "HwmonScan.h"
#include "HwmonSource.h"
#include "hwmon_trees/FakeHwmonTree.h"

namespace {

using hwmon::testing::FakeHwmonTree;

// The fake trees live in a temporary directory on whatever file system holds it (the page
// cache answers); the kernel's sysfs files cost their driver's update on top of this.
void BM_HwmonReadingPass_It87AndCoretemp(benchmark::State& state) {
  FakeHwmonTree tree;
  hwmon::testing::AddIt87WithCoretemp(tree);
  HwmonSource::Options options;
  options.root = tree.Root();
  HwmonSource source(options);
  for (auto _ : state) benchmark::DoNotOptimize(source.Read());
}
BENCHMARK(BM_HwmonReadingPass_It87AndCoretemp);

void BM_HwmonReadingPass_Lm78(benchmark::State& state) {
  FakeHwmonTree tree;
  hwmon::testing::AddLm78Board(tree, sensors::DefaultBoardState());
  HwmonSource::Options options;
  options.root = tree.Root();
  HwmonSource source(options);
  for (auto _ : state) benchmark::DoNotOptimize(source.Read());
}
BENCHMARK(BM_HwmonReadingPass_Lm78);

// What a rescan costs (at a chosen file's disappearance, or every ten seconds while a reading
// has no sensor).
void BM_HwmonScan_It87AndCoretemp(benchmark::State& state) {
  FakeHwmonTree tree;
  hwmon::testing::AddIt87WithCoretemp(tree);
  for (auto _ : state) benchmark::DoNotOptimize(hwmon::ScanHwmon(tree.Root()));
}
BENCHMARK(BM_HwmonScan_It87AndCoretemp);

}  // namespace

BENCHMARK_MAIN();
