// A fake /sys/class/hwmon in a temporary directory, laid out as the kernel lays it out, and the machines the tests use.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "BoardState.h"
#include "LM78Access.h"

namespace hwmon::testing {

// <tmp>/sys/devices/<device>/hwmon/hwmonN holds a chip's files, <tmp>/sys/class/hwmon/hwmonN
// links to it, and hwmonN/device links back to the device directory, as sysfs has them.
class FakeHwmonTree {
 public:
  FakeHwmonTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varno-hwmon-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    base_ = pattern;
    std::filesystem::create_directories(base_ / "sys/class/hwmon");
  }
  ~FakeHwmonTree() {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  FakeHwmonTree(const FakeHwmonTree&) = delete;
  FakeHwmonTree& operator=(const FakeHwmonTree&) = delete;

  // What HwmonSource takes as its root.
  std::string Root() const { return (base_ / "sys/class/hwmon").string(); }

  // Adds hwmonN for chip name on device (a path below /sys/devices, e.g. "platform/it87.656").
  // With attributesOnDevice the name and inputs go into the device directory, as older drivers
  // registered them.
  void AddChip(int n, std::string_view name, std::string_view device, bool attributesOnDevice = false) {
    namespace fs = std::filesystem;
    const fs::path deviceDir = base_ / "sys/devices" / device;
    const fs::path chipDir = deviceDir / "hwmon" / Dir(n);
    fs::create_directories(chipDir);
    fs::create_directory_symlink(fs::path("../../devices") / device / "hwmon" / Dir(n), base_ / "sys/class/hwmon" / Dir(n));
    fs::create_directory_symlink(fs::path("../../..") / fs::path(device).filename(), chipDir / "device");
    attributesOnDevice_[n % kMaxChips] = attributesOnDevice;
    Write(n, "name", std::string(name));
  }

  // Removes the chip, as unloading its driver does.
  void RemoveChip(int n) {
    const std::filesystem::path link = base_ / "sys/class/hwmon" / Dir(n);
    const std::filesystem::path target = std::filesystem::canonical(link);
    std::filesystem::remove(link);
    std::filesystem::remove_all(target);
  }

  // The path of one of chip n's attribute files.
  std::string Path(int n, std::string_view file) const {
    const std::filesystem::path chip = base_ / "sys/class/hwmon" / Dir(n);
    return ((attributesOnDevice_[n % kMaxChips] ? chip / "device" : chip) / file).string();
  }

  // Writes an attribute file as the kernel shows it: the text and a newline.
  void Write(int n, std::string_view file, std::string_view text) {
    std::ofstream out(Path(n, file), std::ios::binary | std::ios::trunc);
    out << text << '\n';
    if (!out) throw std::runtime_error("cannot write " + Path(n, file));
  }
  void Write(int n, std::string_view file, long long value) { Write(n, file, std::to_string(value)); }
  void Input(int n, std::string_view sensor, long long value, std::string_view label = {}) {
    Write(n, std::string(sensor) + "_input", value);
    if (!label.empty()) Write(n, std::string(sensor) + "_label", label);
  }

  void Remove(int n, std::string_view file) { std::filesystem::remove(Path(n, file)); }
  // Puts a directory where the file was: a read then fails although the name is there.
  void ReplaceWithDirectory(int n, std::string_view file) {
    Remove(n, file);
    std::filesystem::create_directory(Path(n, file));
  }

 private:
  static constexpr int kMaxChips = 16;
  static std::string Dir(int n) { return "hwmon" + std::to_string(n); }

  std::filesystem::path base_;
  bool attributesOnDevice_[kMaxChips] = {};
};

// --- The machines -------------------------------------------------------------------------------

// An LM78 board as the kernel's lm78 and lm75 drivers show it, from the registers the simulated
// board answers through the ports: inN = register x 16 mV, temp1 = signed register x 1000,
// fanN = the speed of count and divisor (0 for the stalled count 0xFF, -1 for the count 0), and
// the LM75 at 0x49 with its signed whole degrees x 1000.
// The kernel's driver divides 1350000 by count x divisor without rounding, where the port path
// rounds to nearest; the tree carries the rounded speed so that a comparison covers every other
// step. On a real machine the two paths can differ by 1 rpm.
inline void AddLm78Board(FakeHwmonTree& tree, const sensors::BoardState& board) {
  const auto reg = [&](std::uint8_t index) { return board.lm78Registers[index]; };
  tree.AddChip(0, "lm78", "platform/lm78.656");
  for (int in = 0; in <= 6; ++in) tree.Input(0, "in" + std::to_string(in), 16LL * reg(static_cast<std::uint8_t>(sensors::kLM78RegVCore + in)));
  tree.Input(0, "temp1", 1000LL * static_cast<std::int8_t>(reg(sensors::kLM78RegTemperature)));
  const std::uint8_t divisors = reg(sensors::kLM78RegFanDivisors);
  const std::uint16_t divisor[3] = {sensors::Fan1DivisorFromRaw(divisors), sensors::Fan2DivisorFromRaw(divisors), sensors::kFan3Divisor};
  for (int f = 0; f < 3; ++f) {
    const std::uint8_t count = reg(static_cast<std::uint8_t>(sensors::kLM78RegFan1Count + f));
    long long rpm = -1;  // the driver's value for the count 0, which it cannot use
    if (count == sensors::kFanCountStalled) rpm = 0;
    else if (count != 0) rpm = sensors::FanSpeed(count, divisor[f]).value_or(0);
    tree.Input(0, "fan" + std::to_string(f + 1), rpm);
    tree.Write(0, "fan" + std::to_string(f + 1) + "_div", divisor[f]);
  }
  tree.AddChip(1, "lm75", "pci0000:00/0000:00:07.3/i2c-0/0-0049");
  tree.Input(1, "temp1", 1000LL * static_cast<std::int8_t>(board.lm75Temperature));
}

// A current desktop: an ACPI thermal zone, coretemp with its package, an it87 super-I/O whose
// temperatures carry no labels (the board's temp1, the processor's temp2), one fan stalled.
inline void AddIt87WithCoretemp(FakeHwmonTree& tree) {
  tree.AddChip(0, "acpitz", "LNXSYSTM:00/LNXSYBUS:01/LNXTHERM:00");
  tree.Input(0, "temp1", 27800);
  tree.AddChip(1, "coretemp", "platform/coretemp.0");
  tree.Input(1, "temp1", 52000, "Package id 0");
  tree.Input(1, "temp2", 49000, "Core 0");
  tree.Input(1, "temp3", 50500, "Core 1");
  tree.AddChip(2, "it87", "platform/it87.656");
  tree.Input(2, "temp1", 40000);
  tree.Input(2, "temp2", 45000);
  tree.Input(2, "temp3", -128000);
  tree.Input(2, "fan1", 2250);
  tree.Input(2, "fan2", 3375);
  tree.Input(2, "fan3", 0);
  const long long pinMillivolts[] = {1232, 1500, 3312, 2976, 3024, 1584, 2352};
  for (int in = 0; in <= 6; ++in) tree.Input(2, "in" + std::to_string(in), pinMillivolts[in]);
}

// A machine with only the processor's sensor (and a disk's): k10temp with Tctl above Tdie.
inline void AddK10tempOnly(FakeHwmonTree& tree) {
  tree.AddChip(0, "k10temp", "pci0000:00/0000:00:18.3");
  tree.Input(0, "temp1", 71250, "Tctl");
  tree.Input(0, "temp2", 51250, "Tdie");
  tree.Input(0, "temp3", 60000, "Tccd1");
  tree.AddChip(1, "nvme", "pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0");
  tree.Input(1, "temp1", 38850, "Composite");
}

}  // namespace hwmon::testing
