// SPDX-License-Identifier: GPL-3.0-or-later
// Graphics cards run by NVIDIA's own driver have no hwmon chip: their temperature, fan and power
// come from the driver's management library, loaded at run time when it is installed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One card's readings in one pass; a reading the card does not give is empty.
struct GpuReading {
  unsigned index = 0;      // the driver's numbering, from 0
  std::string name;        // the card's model: "NVIDIA GeForce RTX 4070"
  std::optional<double> temperatureC;
  std::optional<double> fanPercent;     // the driver gives the fan's duty, not its speed
  std::optional<double> powerW;
  std::optional<double> slowdownC;      // the card slows itself down at this temperature
  std::optional<double> shutdownC;      // and switches off at this one

  friend bool operator==(const GpuReading&, const GpuReading&) = default;
};

class NvmlGpus {
 public:
  // The library's usual name; a program without it simply has no such cards.
  static constexpr const char* kLibrary = "libnvidia-ml.so.1";

  // Loads the library and starts it. Nothing (and why, in *why) when it is not installed, lacks
  // an entry point used here, or fails to start (no card, driver not loaded).
  static std::unique_ptr<NvmlGpus> Load(const char* library = kLibrary, std::string* why = nullptr);
  ~NvmlGpus();
  NvmlGpus(const NvmlGpus&) = delete;
  NvmlGpus& operator=(const NvmlGpus&) = delete;

  // The cards' names and limits, read once at the start.
  const std::vector<GpuReading>& Cards() const { return cards_; }
  // One pass: every card with what it gives now (a card that fails a reading keeps its row,
  // without that value). Called from one thread at a time.
  std::vector<GpuReading> Read() const;

 private:
  struct Api;
  NvmlGpus(void* handle, std::unique_ptr<Api> api);

  void* handle_;
  std::unique_ptr<Api> api_;
  std::vector<void*> devices_;
  std::vector<GpuReading> cards_;
};
