// SPDX-License-Identifier: GPL-3.0-or-later
// HwmonSource: the readings from the kernel's hardware-monitor drivers, through libsensors.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceNames.h"
#include "HwmonMapping.h"
#include "HwmonScan.h"
#include "LibSensors.h"
#include "NvmlGpus.h"
#include "ReadingSource.h"

// Reads the sensors the mapping chose (HwmonMapping.h) through libsensors every pass, with the
// sensors configuration applied. The scan and the choice are kept. While some reading has no
// sensor, the hwmon class directory is listed once per rescan interval, and only when the
// listing changed is the library scanned again and the rules choose again: a driver loaded
// late is found without a restart. A file that went away (a driver unloaded or reloaded) is
// looked for with a full scan, at the next pass and then once per interval, until it is back.
//
// A reading without a sensor, or whose file fails to read this pass, is empty ("n/a"); the
// others go on. chipPresent is always true: missing sensors are shown as such, never as a
// chip that does not answer.
class HwmonSource final : public ReadingSource {
 public:
  struct Options {
    std::string configFile;                      // the sensors configuration; empty: the system's
    hwmon::SensorMapping mapping{};              // all automatic by default
    std::chrono::milliseconds rescanInterval{3000};
    hwmon::ModelLookup modelLookup = hwmon::HardwareDatabaseModel;  // device models by modalias
    // NVIDIA's graphics cards have no hwmon chip: their driver's library, when installed, adds
    // them as devices of their own. Empty: none looked for.
    std::string nvmlLibrary = NvmlGpus::kLibrary;
  };
  // The chips' limits change only when someone sets them: read again every this many passes.
  static constexpr int kLimitPasses = 10;

  // Scans and chooses the sensors at once.
  explicit HwmonSource(Options options);

  Readings Read() override;
  // Short, for the status bar: the driver of the chip that feeds readings, the board chip
  // first ("nct6775"), or "no sensors". May be called from any thread.
  std::string Describe() const override;
  // "The kernel's sensors (libsensors): nct6775-isa-0290 + coretemp-isa-0000" and any trouble
  // with the configuration, or how to load a driver when there is none.
  std::string Details() const override;
  bool FromKernel() const override { return true; }
  // Every input of every chip: value, alarm flags, lowest and highest since the start (kept
  // across rescans by chip and input), the limits as read at the scan and every kLimitPasses.
  bool ReadInputs(SensorInputs& into) override;
  // Taken at the next pass, which chooses every reading's sensor again.
  void ChooseSensor(ReadingId id, const std::string& value) override;

  // "coretemp/temp1": the chip's name and the input the mapping chose for id.
  std::string SensorName(ReadingId id) const override;

 private:
  struct Feed {
    bool active = false;
    std::size_t chip = 0;
    std::size_t sensor = 0;
    hwmon::VoltageScale scale;
  };

  void Rescan(std::chrono::steady_clock::time_point now);
  void MakeLayout();
  Readings ReadOnce(bool& stale);

  Options options_;
  hwmon::KernelScan scan_;
  std::array<Feed, kReadingCount> feeds_;
  bool lookAgain_ = false;               // something missing or gone: list the directory now and then
  std::bitset<kReadingCount> lost_;      // readings whose file went away, until a scan feeds them again
  std::vector<std::string> entries_;     // the hwmon class listing the last scan saw
  std::chrono::steady_clock::time_point nextLook_;
  std::unique_ptr<NvmlGpus> gpus_;        // null without the driver's library or cards
  std::shared_ptr<const SensorInputLayout> layout_;
  std::vector<SensorInputValue> inputs_;  // by layout_->inputs, with their lowest and highest
  int limitCountdown_ = 0;                // passes until the limits are read again
  std::size_t kernelInputs_ = 0;          // the kernel's inputs come first in the layout, the cards after
  std::mutex choiceMutex_;
  std::atomic<bool> choicesWaiting_{false};
  std::vector<std::pair<ReadingId, std::string>> choices_;  // asked for, not yet taken
  mutable std::mutex descriptionMutex_;
  std::string description_;
  std::string details_;
};

// The --list-sensors text: every chip (stable name, hwmon entry, device) and input with its
// label as configured, its value after the configuration's compute line, and the reading it
// feeds under this mapping ("-" for none); then one line per reading with the sensor it shows
// (as a settings value) or why it shows n/a. Control characters in names, labels and paths are
// printed escaped ("\x1b", TextForMessage in MessageText.h).
std::string ListSensorsText(const std::string& configFile, const hwmon::SensorMapping& mapping,
                            const hwmon::ModelLookup& modelLookup = hwmon::HardwareDatabaseModel);

// The graphics cards as devices of their own after the kernel's: each with its temperature (its
// slowdown and shutdown temperatures as max and crit), its fan's duty and its power; and one pass
// of their values into the inputs from values on, in that order.
void AddGraphicsCards(SensorInputLayout& layout, const std::vector<GpuReading>& cards);
void FillGraphicsCards(const std::vector<GpuReading>& pass, SensorInputValue* values);

// The devices and inputs of a scan, named for a person.
SensorInputLayout InputLayoutOf(const hwmon::KernelScan& scan, const hwmon::ModelLookup& modelLookup);

