// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of a settings load that stops at a value that is not a number: the message quotes at most
// 40 characters, so a value of 1 MB costs what reading it costs, not a screen-tall message.
#include <benchmark/benchmark.h>

#include <string>

#include "Conversions.h"
#include "IniFile.h"
#include "SettingsRecord.h"

namespace {

// Parses the file's text and loads the record, which stops at Update with its message.
void LoadWithBadUpdate(benchmark::State& state) {
  const std::string text = "[Settings]\r\nUpdate=" + std::string(static_cast<std::size_t>(state.range(0)), 'x') + "\r\n";
  std::size_t messageBytes = 0;
  for (auto _ : state) {
    const TAsciiIniFile ini = TAsciiIniFile::FromText("VARNO.INI", text);
    TSettingsRecord record;
    try {
      LoadSettings(ini, record);
    } catch (const EConvertError& e) {
      messageBytes = std::string(e.what()).size();
    }
    benchmark::DoNotOptimize(messageBytes);
  }
  state.counters["message_bytes"] = static_cast<double>(messageBytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(LoadWithBadUpdate)->Arg(4)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// The message alone: converting the 1 MB text and making its message.
void ConvertBadText(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(StrToInt(text));
    } catch (const EConvertError& e) {
      benchmark::DoNotOptimize(e.what());
    }
  }
}
BENCHMARK(ConvertBadText)->Arg(4)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
