// SPDX-License-Identifier: GPL-3.0-or-later
// The export's own costs: a snapshot published by the cycle, and the texts a request formats.
#include <benchmark/benchmark.h>

#include <string>

#include "ReadingsExport.h"

namespace {

ExportSnapshot FullSnapshot() {
  ExportSnapshot s;
  s.readings.chipPresent = true;
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    s.readings.values[i] = ReadingValue{ReadingState::Ok, 1000.0 / static_cast<double>(i + 3)};
    s.sensors[i] = std::string("it87/in") + std::to_string(i);
  }
  s.source = "hwmon: it87 + coretemp";
  s.cycle = 123456;
  return s;
}

// What the monitoring thread adds to each cycle: one snapshot made and swapped in.
void BM_PublishSnapshot(benchmark::State& state) {
  LatestSnapshot latest;
  const ExportSnapshot s = FullSnapshot();
  for (auto _ : state) latest.Publish(s);
}
BENCHMARK(BM_PublishSnapshot);

void BM_PrometheusText(benchmark::State& state) {
  const ExportSnapshot s = FullSnapshot();
  for (auto _ : state) benchmark::DoNotOptimize(PrometheusText(&s, "1.0.0"));
}
BENCHMARK(BM_PrometheusText);

void BM_ReadingsJson(benchmark::State& state) {
  const ExportSnapshot s = FullSnapshot();
  for (auto _ : state) benchmark::DoNotOptimize(ReadingsJson(s));
}
BENCHMARK(BM_ReadingsJson);

}  // namespace

BENCHMARK_MAIN();
