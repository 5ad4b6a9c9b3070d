// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the graphics driver's management library, with the entry points the program
// uses. NVML_STANDIN in the environment sets it up: "gpus=N" cards (default 1), "fail=init"
// (the driver is not loaded), "fail=readings" (every reading fails).
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Card {
  int index;
};
// Fixed storage for the eight cards that Count allows at most. Each handle stays valid for the
// life of the process, and the same index always yields the same pointer.
Card cards[8] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};
// Counts nvmlInit_v2 calls not yet matched by nvmlShutdown. The other entry points refuse with
// kUninitialized while it is zero, so nested init and shutdown pairs keep the library usable until
// the last shutdown.
int started = 0;

// This is a plain substring test over the whole variable, so settings may be combined in any order
// with any separator, as in "gpus=2,fail=readings". An unset variable means no setting.
bool Has(const char* what) {
  const char* setup = std::getenv("NVML_STANDIN");
  return setup != nullptr && std::strstr(setup, what) != nullptr;
}

// atoi reads the digits after "gpus=" and stops at the first non-digit. The result is clamped to
// 0..8, so "gpus=12" gives 8, "gpus=-3" gives 0 and "gpus=x" gives 0.
unsigned Count() {
  const char* setup = std::getenv("NVML_STANDIN");
  const char* gpus = setup != nullptr ? std::strstr(setup, "gpus=") : nullptr;
  if (gpus == nullptr) return 1;
  const int n = std::atoi(gpus + 5);
  return n < 0 ? 0 : (n > 8 ? 8 : static_cast<unsigned>(n));
}

constexpr int kSuccess = 0;
constexpr int kUninitialized = 1;
constexpr int kInvalidArgument = 2;
constexpr int kNotSupported = 3;
constexpr int kDriverNotLoaded = 9;

// Shared by the temperature, fan and power readings. It checks init, then null pointers, then
// fail=readings, in that order. It then reports base plus ten per card index: base 45 on card 2
// gives 65.
int Reading(void* device, unsigned* out, unsigned base) {
  if (started == 0) return kUninitialized;
  if (device == nullptr || out == nullptr) return kInvalidArgument;
  if (Has("fail=readings")) return kNotSupported;
  *out = base + static_cast<unsigned>(static_cast<Card*>(device)->index) * 10;
  return kSuccess;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int nvmlInit_v2() {
  // A refused init is not counted, so a later nvmlShutdown still answers kUninitialized.
  if (Has("fail=init")) return kDriverNotLoaded;
  ++started;
  return kSuccess;
}

__attribute__((visibility("default"))) int nvmlShutdown() {
  if (started == 0) return kUninitialized;
  --started;
  return kSuccess;
}

__attribute__((visibility("default"))) int nvmlDeviceGetCount_v2(unsigned* count) {
  if (started == 0) return kUninitialized;
  *count = Count();
  return kSuccess;
}

__attribute__((visibility("default"))) int nvmlDeviceGetHandleByIndex_v2(unsigned index, void** device) {
  if (started == 0) return kUninitialized;
  // Count is read from the environment on every call, so with gpus=2 index 2 is refused and
  // cards[2..7] are never handed out.
  if (index >= Count()) return kInvalidArgument;
  *device = &cards[index];
  return kSuccess;
}

__attribute__((visibility("default"))) int nvmlDeviceGetName(void* device, char* name, unsigned length) {
  if (started == 0) return kUninitialized;
  std::snprintf(name, length, "Stand-in GPU %d", static_cast<Card*>(device)->index);
  return kSuccess;
}

__attribute__((visibility("default"))) int nvmlDeviceGetTemperature(void* device, int sensor, unsigned* value) {
  // Sensor types other than 0 are rejected before the init check, so they give kInvalidArgument
  // even before nvmlInit_v2.
  return sensor == 0 ? Reading(device, value, 45) : kInvalidArgument;
}

// The first card gives its limits (shutdown 0: 100 °C, slowdown 1: 92 °C), the others none.
__attribute__((visibility("default"))) int nvmlDeviceGetTemperatureThreshold(void* device, int which, unsigned* value) {
  if (started == 0) return kUninitialized;
  // Cards other than index 0 answer kNotSupported before which is looked at. On card 0, any which
  // other than 0 reads as the slowdown value.
  if (static_cast<Card*>(device)->index != 0) return kNotSupported;
  *value = which == 0 ? 100 : 92;
  return kSuccess;
}

__attribute__((visibility("default"))) int nvmlDeviceGetFanSpeed(void* device, unsigned* value) {
  return Reading(device, value, 30);
}

__attribute__((visibility("default"))) int nvmlDeviceGetPowerUsage(void* device, unsigned* value) {
  return Reading(device, value, 75500);  // milliwatts
}

__attribute__((visibility("default"))) const char* nvmlErrorString(int result) {
  return result == kDriverNotLoaded ? "Driver Not Loaded" : "Unknown Error";
}
}
