// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the sensor path: one monitoring cycle's port accesses, and single driver requests.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "DevPortDriver.h"
#include "HelperPortDriver.h"
#include "LM78Access.h"
#include "PortIO.h"
#include "SimulatedBoard.h"
#include "SmbusHost.h"

namespace {

using namespace sensors;

// Every port access of one monitoring cycle, in the cycle's order: presence test, three fans
// with the two divisor reads, board temperature, the SMBus transaction, six voltages.
void ReadingPass() {
  if (!DetectLM78()) return;
  struct Fan {
    std::uint8_t reg;
    std::uint8_t (*divisor)();
  };
  static constexpr Fan kFans[] = {{kLM78RegFan1Count, Fan1Divisor},
                                  {kLM78RegFan2Count, Fan2Divisor},
                                  {kLM78RegFan3Count, nullptr}};
  for (const Fan& fan : kFans) {
    const std::uint8_t count = ReadLM78Register(fan.reg);
    if (count == kFanCountStalled) continue;
    const std::uint16_t divisor = fan.divisor ? fan.divisor() : kFan3Divisor;
    benchmark::DoNotOptimize(FanSpeed(count, divisor));
  }
  benchmark::DoNotOptimize(ReadLM78Register(kLM78RegTemperature));
  benchmark::DoNotOptimize(SmbusReadTemperature());
  benchmark::DoNotOptimize(ReadVoltage(ReadingId::VCore));
  benchmark::DoNotOptimize(ReadVoltage(ReadingId::V3_3));
  benchmark::DoNotOptimize(ReadVoltage(ReadingId::V5));
  benchmark::DoNotOptimize(ReadVoltage(ReadingId::V12));
  benchmark::DoNotOptimize(ReadVoltage(ReadingId::V12M));
  benchmark::DoNotOptimize(ReadVoltage(ReadingId::V5M));
}

// Passes requests on and counts them.
class CountingDriver final : public PortDriver {
 public:
  explicit CountingDriver(std::unique_ptr<PortDriver> inner) : inner_(std::move(inner)) {}
  int Request(std::uint8_t category, std::uint8_t function, std::span<const std::uint8_t> p,
              std::span<std::uint8_t> d) override {
    ++requests;
    return inner_->Request(category, function, p, d);
  }
  long requests = 0;

 private:
  std::unique_ptr<PortDriver> inner_;
};

long RequestsPerPass(std::unique_ptr<PortDriver> driver) {
  auto counter = std::make_unique<CountingDriver>(std::move(driver));
  CountingDriver* counted = counter.get();
  PortDriverSession session(std::move(counter));
  ReadingPass();  // the first pass finds no completion flag to clear; later passes do
  counted->requests = 0;
  ReadingPass();
  return counted->requests;
}

// A 64 KiB file standing in for the port device, removed again at the end.
class PortStandIn {
 public:
  PortStandIn() {
    char name[] = "/tmp/varno-bench-port-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0 || ::ftruncate(fd, 0x10000) != 0) std::perror("port stand-in");
    if (fd >= 0) ::close(fd);
    path_ = name;
  }
  ~PortStandIn() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void RunPasses(benchmark::State& state, std::unique_ptr<PortDriver> driver, long requests) {
  PortDriverSession session(std::move(driver));
  if (!session.opened()) {
    state.SkipWithError("driver did not open");
    return;
  }
  for (auto _ : state) ReadingPass();
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["per_request"] =
      benchmark::Counter(static_cast<double>(requests) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadingPass_FixedBoard(benchmark::State& state) {
  RunPasses(state, std::make_unique<SimulatedBoard>(),
            RequestsPerPass(std::make_unique<SimulatedBoard>()));
}
BENCHMARK(BM_ReadingPass_FixedBoard);

void BM_ReadingPass_MovingBoard(benchmark::State& state) {
  RunPasses(state, MakeSimulatedBoard(std::nullopt),
            RequestsPerPass(MakeSimulatedBoard(std::nullopt)));
}
BENCHMARK(BM_ReadingPass_MovingBoard);

void BM_ReadingPass_DevPortOnFile(benchmark::State& state) {
  PortStandIn file;
  RunPasses(state, DevPortDriver::Open(file.path()),
            RequestsPerPass(DevPortDriver::Open(file.path())));
}
BENCHMARK(BM_ReadingPass_DevPortOnFile);

#ifdef VARNO_PORTIO_STANDIN
// The same pass through the port helper: a separate process behind a socket pair, each request
// one message there and one back, on the same kind of stand-in file. Compare with
// BM_ReadingPass_DevPortOnFile, the device opened in the program's own process.
void BM_ReadingPass_HelperOnFile(benchmark::State& state) {
  PortStandIn file;
  RunPasses(state, HelperPortDriver::Start(VARNO_PORTIO_STANDIN, nullptr, {file.path()}),
            RequestsPerPass(HelperPortDriver::Start(VARNO_PORTIO_STANDIN, nullptr, {file.path()})));
}
BENCHMARK(BM_ReadingPass_HelperOnFile);
#endif

// One read request straight to a driver, without PortIO.
void RunRequests(benchmark::State& state, PortDriver& driver, std::uint8_t function) {
  const PortParameterPacket parameters = EncodePortParameters({kSmbusHostCommandPort, 1, 0});
  std::uint8_t data[1] = {0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(driver.Request(kPortIoCategory, function, parameters, data));
    benchmark::DoNotOptimize(data[0]);
  }
}

void BM_Request_SimulatedBoard(benchmark::State& state, std::uint8_t function) {
  SimulatedBoard board;
  RunRequests(state, board, function);
}
BENCHMARK_CAPTURE(BM_Request_SimulatedBoard, read, kReadPortFunction);
BENCHMARK_CAPTURE(BM_Request_SimulatedBoard, write, kWritePortFunction);

void BM_Request_DevPortOnFile(benchmark::State& state, std::uint8_t function) {
  PortStandIn file;
  auto driver = DevPortDriver::Open(file.path());
  if (!driver) {
    state.SkipWithError("stand-in did not open");
    return;
  }
  RunRequests(state, *driver, function);
}
BENCHMARK_CAPTURE(BM_Request_DevPortOnFile, read, kReadPortFunction);
BENCHMARK_CAPTURE(BM_Request_DevPortOnFile, write, kWritePortFunction);

#ifdef VARNO_PORTIO_STANDIN
void BM_Request_HelperOnFile(benchmark::State& state, std::uint8_t function) {
  PortStandIn file;
  auto driver = HelperPortDriver::Start(VARNO_PORTIO_STANDIN, nullptr, {file.path()});
  if (!driver) {
    state.SkipWithError("helper did not start");
    return;
  }
  RunRequests(state, *driver, function);
}
BENCHMARK_CAPTURE(BM_Request_HelperOnFile, read, kReadPortFunction);
BENCHMARK_CAPTURE(BM_Request_HelperOnFile, write, kWritePortFunction);
#endif

// ReadPortByte on the simulated board: the request plus PortIO's packet building.
void BM_ReadPortByte_SimulatedBoard(benchmark::State& state) {
  PortDriverSession session(std::make_unique<SimulatedBoard>());
  std::uint8_t value = 0;
  for (auto _ : state) {
    ReadPortByte(kLM78DataPort, value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadPortByte_SimulatedBoard);

}  // namespace

BENCHMARK_MAIN();
