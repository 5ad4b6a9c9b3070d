// SPDX-License-Identifier: GPL-3.0-or-later
// The management library's entry points used here, declared as the library exports them (its
// C interface is stable and versioned by suffix), so neither building nor the package needs it.
#include "NvmlGpus.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using Return = int;  // 0: success
// Every entry point returns this status; only kSuccess counts as a result, and any other value
// goes to errorString for a message.
constexpr Return kSuccess = 0;
using Device = void*;
constexpr int kTemperatureGpu = 0;
constexpr int kThresholdShutdown = 0;
constexpr int kThresholdSlowdown = 1;
// The name buffer the library asks for (NVML_DEVICE_NAME_V2_BUFFER_SIZE).
constexpr unsigned kNameSize = 96;
// More cards than a machine holds: a library that says otherwise is not believed.
constexpr unsigned kMostCards = 64;

}  // namespace

// One function pointer per library entry point. Load fills all of them or gives up, so once an
// NvmlGpus exists every pointer is set.
struct NvmlGpus::Api {
  Return (*init)() = nullptr;
  Return (*shutdown)() = nullptr;
  Return (*count)(unsigned*) = nullptr;
  Return (*handleByIndex)(unsigned, Device*) = nullptr;
  Return (*name)(Device, char*, unsigned) = nullptr;
  Return (*temperature)(Device, int, unsigned*) = nullptr;
  Return (*threshold)(Device, int, unsigned*) = nullptr;
  Return (*fanSpeed)(Device, unsigned*) = nullptr;
  Return (*powerUsage)(Device, unsigned*) = nullptr;  // milliwatts
  const char* (*errorString)(Return) = nullptr;
};

namespace {

// Leaves into untouched when the symbol is missing. Chained with &&, binding stops at the first
// missing name.
template <typename F>
bool Bind(void* handle, const char* symbol, F& into) {
  void* address = ::dlsym(handle, symbol);
  if (address == nullptr) return false;
  into = reinterpret_cast<F>(address);
  return true;
}

// One reading: the call fills the value, which counts only when the call succeeded.
template <typename Call>
std::optional<double> Value(Call call, double per = 1.0) {
  unsigned value = 0;
  // A failed call gives no reading rather than the 0 the buffer started with.
  if (call(&value) != kSuccess) return std::nullopt;
  // per converts units: powerUsage reports milliwatts, so 125000 with per 1000.0 gives 125.0 W.
  return value / per;
}

}  // namespace

std::unique_ptr<NvmlGpus> NvmlGpus::Load(const char* library, std::string* why) {
  // Returns nullptr, which converts to the empty unique_ptr that Load returns on every failure.
  auto say = [why](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return nullptr;
  };
  // RTLD_LOCAL: its symbols stay its own; RTLD_NOW: a broken library fails here, not mid-pass.
  void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return say(std::string(library) + " is not installed");
  auto api = std::make_unique<Api>();
  const bool bound = Bind(handle, "nvmlInit_v2", api->init) && Bind(handle, "nvmlShutdown", api->shutdown) &&
                     Bind(handle, "nvmlDeviceGetCount_v2", api->count) &&
                     Bind(handle, "nvmlDeviceGetHandleByIndex_v2", api->handleByIndex) &&
                     Bind(handle, "nvmlDeviceGetName", api->name) &&
                     Bind(handle, "nvmlDeviceGetTemperature", api->temperature) &&
                     Bind(handle, "nvmlDeviceGetTemperatureThreshold", api->threshold) &&
                     Bind(handle, "nvmlDeviceGetFanSpeed", api->fanSpeed) &&
                     Bind(handle, "nvmlDeviceGetPowerUsage", api->powerUsage) &&
                     Bind(handle, "nvmlErrorString", api->errorString);
  // Before the object exists, each failure path must close the handle itself.
  if (!bound) {
    ::dlclose(handle);
    return say(std::string(library) + " lacks an entry point this program uses");
  }
  if (const Return r = api->init(); r != kSuccess) {
    // The reason is built before dlclose because the message text may belong to the library being
    // unloaded.
    const char* text = api->errorString(r);
    std::string reason = std::string(library) + " did not start: " + (text != nullptr ? text : "unknown error");
    ::dlclose(handle);
    return say(std::move(reason));
  }
  // From here on the destructor shuts the library down and closes it, so later steps need no
  // cleanup of their own.
  std::unique_ptr<NvmlGpus> gpus(new NvmlGpus(handle, std::move(api)));
  unsigned count = 0;
  // A failed count is not an error: the object is still returned, with no cards.
  if (gpus->api_->count(&count) != kSuccess) count = 0;
  count = std::min(count, kMostCards);
  for (unsigned i = 0; i < count; ++i) {
    Device device = nullptr;
    // A card that gives no handle is skipped, so the indices may have gaps, e.g. 0 and 2. devices_
    // and cards_ still grow together, and Read relies on entry i of each naming the same card.
    if (gpus->api_->handleByIndex(i, &device) != kSuccess || device == nullptr) continue;
    GpuReading card;
    card.index = i;
    std::array<char, kNameSize> name{};
    if (gpus->api_->name(device, name.data(), kNameSize) == kSuccess)
      card.name.assign(name.data(), ::strnlen(name.data(), kNameSize));
    if (card.name.empty()) card.name = "NVIDIA graphics card " + std::to_string(i);
    const Api& api = *gpus->api_;
    // The limits do not change while running, so they are read only here; Read copies them into
    // every pass.
    card.slowdownC = Value([&](unsigned* v) { return api.threshold(device, kThresholdSlowdown, v); });
    card.shutdownC = Value([&](unsigned* v) { return api.threshold(device, kThresholdShutdown, v); });
    gpus->devices_.push_back(device);
    gpus->cards_.push_back(std::move(card));
  }
  return gpus;
}

// Private: only Load creates the object, after the library has been bound and started.
NvmlGpus::NvmlGpus(void* handle, std::unique_ptr<Api> api) : handle_(handle), api_(std::move(api)) {}

NvmlGpus::~NvmlGpus() {
  // shutdown must come before dlclose, which leaves every pointer in api_ dangling.
  api_->shutdown();
  ::dlclose(handle_);
}

std::vector<GpuReading> NvmlGpus::Read() const {
  // Starting from the copy carries index, name and limits over; only the live values are filled in
  // below.
  std::vector<GpuReading> readings = cards_;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Device device = devices_[i];
    readings[i].temperatureC = Value([&](unsigned* v) { return api_->temperature(device, kTemperatureGpu, v); });
    readings[i].fanPercent = Value([&](unsigned* v) { return api_->fanSpeed(device, v); });
    readings[i].powerW = Value([&](unsigned* v) { return api_->powerUsage(device, v); }, 1000.0);
  }
  return readings;
}
