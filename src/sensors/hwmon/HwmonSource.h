// HwmonSource: the readings from the kernel's hardware-monitor drivers under /sys/class/hwmon.
#pragma once

#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "HwmonMapping.h"
#include "HwmonScan.h"
#include "ReadingSource.h"

// Reads the sensors the mapping chose (HwmonMapping.h) every pass: for each reading one small
// file is opened, read and closed. The directory scan and the chosen paths are kept; the tree
// is scanned again when a chosen file has gone (at the next pass), and then, while some reading
// has no sensor or a chip that went away is not back, once per rescan interval (a driver loaded
// late or reloaded under another hwmon number is found, and the rules choose again).
//
// A reading without a sensor, or whose file fails to read this pass, is empty ("n/a"); the
// others go on. chipPresent is always true: missing sensors are shown as such, never as a
// chip that does not answer.
class HwmonSource final : public ReadingSource {
 public:
  struct Options {
    std::string root = hwmon::kSysfsHwmonRoot;  // where the hwmonN entries are
    hwmon::SensorMapping mapping{};              // all automatic by default
    std::chrono::milliseconds rescanInterval{10000};
  };

  // Scans the tree and chooses the sensors at once.
  explicit HwmonSource(Options options);

  Readings Read() override;
  // "hwmon: it87 + coretemp": the chips that feed readings, the board chip first; "hwmon: no
  // sensors" when none does. May be called from any thread.
  std::string Describe() const override;

  // "coretemp/temp1": the chip's name and the input the mapping chose for id.
  std::string SensorName(ReadingId id) const override;

  // True when the last scan found a sensor for at least one reading.
  bool FeedsAnyReading() const;

 private:
  // What one reading reads each pass, taken from the last scan.
  struct Feed {
    bool active = false;
    std::string path;
    std::string chip;  // the chip's name, to know when it is back after it went away
    std::string sensor;  // "chip/input" for the export
    hwmon::VoltageScale scale;
  };

  void Rescan(std::chrono::steady_clock::time_point now);

  Options options_;
  std::array<Feed, kReadingCount> feeds_;
  bool anyFeed_ = false;
  std::vector<std::string> lostChips_;  // chips whose files went away, by name
  std::chrono::steady_clock::time_point nextRescan_;
  mutable std::mutex descriptionMutex_;
  std::string description_;
};

// The --list-sensors text for the tree under root: every chip and input with its label, its
// current value and unit, and the reading it feeds under this mapping ("-" for none); then one
// line per reading with the sensor it shows (as a settings value) or why it shows n/a.
std::string ListSensorsText(const std::string& root, const hwmon::SensorMapping& mapping);
