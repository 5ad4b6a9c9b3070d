// A fake /sys/class/hwmon and sensors configuration in a temporary directory, laid out as the kernel and lm-sensors lay them out, mounted where libsensors reads them; and the machines the tests use.
#pragma once

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BoardState.h"
#include "LM78Access.h"

namespace hwmon::testing {

// Enters a private mount namespace once per process, so that mounts made here are seen by this
// process and its children only. Needs root (CI runs as root); returns why it cannot be done.
inline std::optional<std::string> EnterPrivateMounts() {
  static const std::optional<std::string> result = []() -> std::optional<std::string> {
    if (::unshare(CLONE_NEWNS) != 0)
      return std::string("needs a private mount namespace (unshare: ") + std::strerror(errno) + "; run as root)";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("cannot make the mounts private: ") + std::strerror(errno);
    return std::nullopt;
  }();
  return result;
}

// Debian 12's /etc/sensors3.conf as shipped, the parts for the chips of these tests: the
// system's default configuration.
inline constexpr const char* kDebianDefaultConfig = R"(# lm-sensors default configuration (the parts for the tests' chips)
chip "lm78-*" "lm79-*" "lm80-*" "lm96080-*"

    label temp1 "M/B Temp"


chip "w83627ehf-*" "w83627dhg-*" "w83667hg-*" "nct6775-*" "nct6776-*" \
     "nct6779-*" "nct6791-*" "nct6795-*" "nct6796-*"

    label in0 "Vcore"
    label in2 "AVCC"
    label in3 "+3.3V"
    label in7 "3VSB"
    label in8 "Vbat"

    set in2_min  3.3 * 0.90
    set in2_max  3.3 * 1.10
    set in3_min  3.3 * 0.90
    set in3_max  3.3 * 1.10
    set in7_min  3.3 * 0.90
    set in7_max  3.3 * 1.10
    set in8_min  3.0 * 0.90
    set in8_max  3.3 * 1.10
)";

// <tmp>/sys/devices/<device>/hwmon/hwmonN holds a chip's files, <tmp>/sys/class/hwmon/hwmonN
// links to it, hwmonN/device links back to the device directory and the device's subsystem
// link names its bus, as sysfs has them; libsensors learns the bus, and so the chip's stable
// name, from these links. <tmp>/etc holds sensors3.conf (Debian's default) and sensors.d.
// Mount() puts them over /sys/class, /etc/sensors3.conf and /etc/sensors.d.
class FakeHwmonTree {
 public:
  FakeHwmonTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varno-hwmon-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    base_ = pattern;
    std::filesystem::create_directories(base_ / "sys/class/hwmon");
    std::filesystem::create_directories(base_ / "etc/sensors.d");
    SetSystemConfig(kDebianDefaultConfig);
  }
  ~FakeHwmonTree() {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  FakeHwmonTree(const FakeHwmonTree&) = delete;
  FakeHwmonTree& operator=(const FakeHwmonTree&) = delete;

  // Mounts the tree and the configuration where libsensors reads them; the reason when it cannot.
  std::optional<std::string> Mount() {
    if (auto why = EnterPrivateMounts()) return why;
    if (!std::filesystem::exists("/etc/sensors3.conf") || !std::filesystem::is_directory("/etc/sensors.d"))
      return std::string("needs /etc/sensors3.conf and /etc/sensors.d (Debian's libsensors-config) to mount over");
    const std::pair<std::filesystem::path, const char*> mounts[] = {
        {base_ / "sys/class", "/sys/class"},
        {base_ / "etc/sensors3.conf", "/etc/sensors3.conf"},
        {base_ / "etc/sensors.d", "/etc/sensors.d"},
    };
    for (const auto& [from, to] : mounts) {
      if (::mount(from.c_str(), to, nullptr, MS_BIND, nullptr) != 0)
        return std::string("cannot bind-mount over ") + to + ": " + std::strerror(errno);
      mounted_.emplace_back(to);
    }
    return std::nullopt;
  }

  // Where the hwmon entries are, as seen from outside the mount.
  std::string Root() const { return (base_ / "sys/class/hwmon").string(); }
  std::string Base() const { return base_.string(); }

  // The system's configuration (Debian's default unless replaced) and board files in sensors.d.
  void SetSystemConfig(std::string_view text) { WriteFile(base_ / "etc/sensors3.conf", text); }
  void AddBoardFile(std::string_view name, std::string_view text) { WriteFile(base_ / "etc/sensors.d" / name, text); }

  // Adds hwmonN for chip name on device (a path below /sys/devices, e.g. "platform/it87.656").
  // With attributesOnDevice the name and inputs go into the device directory, as older drivers
  // registered them.
  void AddChip(int n, std::string_view name, std::string_view device, bool attributesOnDevice = false) {
    namespace fs = std::filesystem;
    const fs::path deviceDir = base_ / "sys/devices" / device;
    const fs::path chipDir = deviceDir / "hwmon" / Dir(n);
    fs::create_directories(chipDir);
    // Absolute: the link must lead here also when the class directory is mounted elsewhere.
    fs::create_directory_symlink(chipDir, base_ / "sys/class/hwmon" / Dir(n));
    fs::create_directory_symlink(fs::path("../../..") / fs::path(device).filename(), chipDir / "device");
    if (!fs::is_symlink(deviceDir / "subsystem"))
      fs::create_directory_symlink(fs::path("../../../bus") / SubsystemOf(device), deviceDir / "subsystem");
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
  void Write(int n, std::string_view file, std::string_view text) { WriteFile(Path(n, file), std::string(text) + "\n"); }
  void Write(int n, std::string_view file, long long value) { Write(n, file, std::to_string(value)); }
  void Input(int n, std::string_view sensor, long long value, std::string_view label = {}) {
    Write(n, std::string(sensor) + "_input", value);
    if (!label.empty()) Write(n, std::string(sensor) + "_label", label);
  }

  // A file of a device's own directory (model, modalias, type), as the kernel shows it.
  void DeviceFile(std::string_view device, std::string_view file, std::string_view text) {
    std::filesystem::create_directories(base_ / "sys/devices" / device);
    WriteFile(base_ / "sys/devices" / device / file, std::string(text) + "\n");
  }
  // Puts the device into another bus or class than its name suggests ("power_supply").
  void SetSubsystem(std::string_view device, std::string_view subsystem) {
    const std::filesystem::path link = base_ / "sys/devices" / device / "subsystem";
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(std::filesystem::path("../../../class") / subsystem, link);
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

  // The bus a device sits on, from its name as the kernel gives it.
  static std::string SubsystemOf(std::string_view device) {
    const std::string leaf = std::filesystem::path(device).filename().string();
    unsigned a = 0, b = 0, c = 0, d = 0;
    char end = 0;
    if (std::sscanf(leaf.c_str(), "%u-%x%c", &a, &b, &end) == 2) return "i2c";
    if (std::sscanf(leaf.c_str(), "%x:%x:%x.%x%c", &a, &b, &c, &d, &end) == 4) return "pci";
    if (leaf.rfind("LNX", 0) == 0 || leaf.rfind("PNP", 0) == 0) return "acpi";
    return "platform";
  }

  static void WriteFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }

  std::filesystem::path base_;
  bool attributesOnDevice_[kMaxChips] = {};
  std::vector<std::string> mounted_;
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
  tree.AddChip(1, "nvme", "pci0000:00/0000:00:01.1/0000:01:00.0");
  tree.Input(1, "temp1", 38850, "Composite");
}

// A big desktop of today, 60 inputs: an nct6798 board chip (15 voltages with limits, 7 fans,
// 21 temperatures), k10temp, an amdgpu graphics card (with its power), two NVMe drives (the
// second at its critical temperature) and a SATA drive on drivetemp. The board chip's in4 has
// its alarm flag set.
inline constexpr const char* kBigDesktopGpu = "pci0000:00/0000:00:03.1/0000:0b:00.0";
inline constexpr const char* kBigDesktopGpuModalias = "pci:v00001002d000073BFsv00001002sd00000E3Abc03sc00i00";
inline void AddBigDesktop(FakeHwmonTree& tree) {
  tree.AddChip(0, "nct6798", "platform/nct6775.656");
  const long long millivolts[15] = {1032, 1008, 3392, 3360, 1016, 1040, 1224, 3392, 3216, 1032, 1048, 1208, 1056, 1008, 920};
  for (int in = 0; in < 15; ++in) {
    const std::string name = "in" + std::to_string(in);
    tree.Input(0, name, millivolts[in]);
    tree.Write(0, name + "_min", millivolts[in] * 9 / 10);
    tree.Write(0, name + "_max", millivolts[in] * 11 / 10);
    tree.Write(0, name + "_alarm", in == 4 ? 1 : 0);
  }
  const long long rpm[7] = {1180, 1530, 0, 862, 0, 0, 2410};
  for (int fan = 1; fan <= 7; ++fan) {
    const std::string name = "fan" + std::to_string(fan);
    tree.Input(0, name, rpm[fan - 1]);
    tree.Write(0, name + "_min", 0);
    tree.Write(0, name + "_alarm", 0);
  }
  const char* tempLabels[21] = {"SYSTIN",   "CPUTIN",   "AUXTIN0",  "AUXTIN1",  "AUXTIN2",  "AUXTIN3",  "AUXTIN4",
                                "SMBUSMASTER 0", "PCH_CHIP_CPU_MAX_TEMP", "PCH_CHIP_TEMP", "PCH_CPU_TEMP", "PCH_MCH_TEMP",
                                "TSI0_TEMP", "Virtual_TEMP", "PECI Agent 0", "PECI Agent 1", "DIMM0", "DIMM1", "DIMM2", "DIMM3", "BYTE_TEMP0"};
  for (int t = 1; t <= 21; ++t) {
    const std::string name = "temp" + std::to_string(t);
    tree.Input(0, name, 25000 + 500LL * t, tempLabels[t - 1]);
    if (t <= 2) {
      tree.Write(0, name + "_max", 80000);
      tree.Write(0, name + "_crit", 100000);
      tree.Write(0, name + "_alarm", 0);
    }
  }
  tree.AddChip(1, "k10temp", "pci0000:00/0000:00:18.3");
  tree.Input(1, "temp1", 48625, "Tctl");
  tree.Input(1, "temp3", 41250, "Tccd1");
  tree.Input(1, "temp4", 43500, "Tccd2");
  tree.AddChip(2, "amdgpu", kBigDesktopGpu);
  tree.DeviceFile(kBigDesktopGpu, "modalias", kBigDesktopGpuModalias);
  tree.Input(2, "in0", 806, "vddgfx");
  tree.Input(2, "in1", 1125, "vddnb");
  tree.Input(2, "fan1", 0);
  tree.Write(2, "fan1_min", 0);
  tree.Write(2, "fan1_max", 3300);
  const std::pair<const char*, long long> gpuTemps[3] = {{"edge", 46000}, {"junction", 51000}, {"mem", 54000}};
  for (int t = 0; t < 3; ++t) {
    const std::string name = "temp" + std::to_string(t + 1);
    tree.Input(2, name, gpuTemps[t].second, gpuTemps[t].first);
    tree.Write(2, name + "_crit", t == 2 ? 105000 : 110000);
  }
  tree.Write(2, "power1_average", 33250000);
  tree.Write(2, "power1_cap", 203000000);
  tree.Write(2, "power1_label", "PPT");
  const char* nvmeModels[2] = {"Samsung SSD 980 PRO 1TB", "WD_BLACK SN850X 2000GB"};
  for (int d = 0; d < 2; ++d) {
    const int n = 3 + d;
    // The chip on the PCI function, its controller (with the model) below it.
    const std::string device = "pci0000:00/0000:00:01." + std::to_string(d + 1) + "/0000:0" + std::to_string(d + 1) + ":00.0";
    tree.AddChip(n, "nvme", device);
    tree.DeviceFile(device + "/nvme/nvme" + std::to_string(d), "model", std::string(nvmeModels[d]) + "                    ");
    tree.Input(n, "temp1", d == 0 ? 38850 : 84850, "Composite");
    tree.Write(n, "temp1_min", -273150);
    tree.Write(n, "temp1_max", 81850);
    tree.Write(n, "temp1_crit", 84850);
    tree.Write(n, "temp1_alarm", 0);
    tree.Input(n, "temp2", d == 0 ? 38850 : 79850, "Sensor 1");
    tree.Input(n, "temp3", d == 0 ? 41850 : 80850, "Sensor 2");
  }
  const char* disk = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
  tree.AddChip(5, "drivetemp", disk);
  tree.DeviceFile(disk, "vendor", "ATA     ");
  tree.DeviceFile(disk, "model", "ST4000DM004-2CV1");
  tree.Input(5, "temp1", 33000);
  tree.Write(5, "temp1_min", 0);
  tree.Write(5, "temp1_max", 60000);
  tree.Write(5, "temp1_crit", 70000);
}

// A laptop: coretemp, an ACPI thermal zone, the battery (a power_supply device), one NVMe
// drive, and no fans.
inline void AddLaptop(FakeHwmonTree& tree) {
  tree.AddChip(0, "acpitz", "LNXSYSTM:00/LNXSYBUS:01/LNXTHERM:00");
  tree.Input(0, "temp1", 45000);
  tree.Write(0, "temp1_crit", 103000);
  const char* battery = "LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/BAT0";
  tree.AddChip(1, "BAT0", battery);
  tree.SetSubsystem(battery, "power_supply");
  tree.DeviceFile(battery, "type", "Battery");
  tree.DeviceFile(battery, "model_name", "5B10W13975");
  tree.Input(1, "in0", 12814);
  tree.Input(1, "curr1", 1342);
  tree.AddChip(2, "coretemp", "platform/coretemp.0");
  tree.Input(2, "temp1", 56000, "Package id 0");
  tree.Write(2, "temp1_max", 100000);
  tree.Write(2, "temp1_crit", 100000);
  tree.Write(2, "temp1_crit_alarm", 0);
  for (int core = 0; core < 4; ++core) {
    const std::string name = "temp" + std::to_string(core + 2);
    tree.Input(2, name, 51000 + 1000LL * core, "Core " + std::to_string(core));
    tree.Write(2, name + "_crit", 100000);
    tree.Write(2, name + "_crit_alarm", 0);
  }
  // A newer kernel's NVMe chip: on the controller, which holds the model.
  const char* drive = "pci0000:00/0000:00:06.0/0000:02:00.0/nvme/nvme0";
  tree.AddChip(3, "nvme", drive);
  tree.DeviceFile(drive, "model", "SAMSUNG MZVL2512HCJQ-00BL7");
  tree.Input(3, "temp1", 36850, "Composite");
  tree.Write(3, "temp1_max", 81850);
  tree.Write(3, "temp1_crit", 84850);
  tree.Write(3, "temp1_alarm", 0);
}

}  // namespace hwmon::testing
