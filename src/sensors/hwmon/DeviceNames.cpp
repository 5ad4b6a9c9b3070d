// SPDX-License-Identifier: GPL-3.0-or-later
// Names a person knows for the devices behind hwmon chips: the hardware database's model, the drive's model, a kind by driver and class.
#include "DeviceNames.h"

#include <dlfcn.h>
#include <libudev.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "HwmonMapping.h"
#include "OutsideFile.h"

namespace hwmon {
namespace {

namespace fs = std::filesystem;

// Attributes such as model and modalias are one short line.
constexpr std::size_t kMaxAttributeBytes = 4096;

constexpr std::string_view kGraphicsDrivers[] = {"amdgpu", "radeon", "nouveau", "i915", "xe", "gma500"};
constexpr std::string_view kDriveDrivers[] = {"nvme", "drivetemp"};

bool OneOf(std::string_view name, const auto& list) { return std::find(std::begin(list), std::end(list), name) != std::end(list); }

std::string Trim(std::string text) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

// One line of a sysfs attribute, trimmed; empty when there is none.
std::string Attribute(const fs::path& file) {
  int error = 0;
  std::string reason;
  std::optional<std::string> text = ReadRegularFile(file.string(), kMaxAttributeBytes, error, reason);
  if (!text) return {};
  return Trim(text->substr(0, text->find('\n')));
}

// The bus or class a device belongs to: the last part of its subsystem link.
std::string SubsystemOf(const fs::path& device) {
  std::error_code error;
  const fs::path target = fs::read_symlink(device / "subsystem", error);
  return error ? std::string() : target.filename().string();
}

// The first directory below dir, in name order, that holds a model file.
std::string ModelBelow(const fs::path& dir) {
  std::error_code error;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) entries.push_back(it->path());
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries)
    if (std::string model = Attribute(entry / "model"); !model.empty()) return model;
  return {};
}

// A drive's model: the device's own (an NVMe controller, a SCSI disk), else its first
// controller's (a PCI NVMe device) or its first SCSI device's.
std::string DriveModel(const fs::path& device) {
  if (std::string model = Attribute(device / "model"); !model.empty()) return model;
  if (std::string model = ModelBelow(device / "nvme"); !model.empty()) return model;
  return ModelBelow(device / "device");
}

// libudev's hardware database, opened for one lookup and closed after it: it is needed only while
// the chips are named, and neither the library nor the database it maps stays in memory for the
// rest of the run. Without the library or the database every lookup finds nothing.
struct Udev {
  void* library = ::dlopen("libudev.so.1", RTLD_NOW | RTLD_LOCAL);
  decltype(&udev_new) newContext = Bind<decltype(&udev_new)>("udev_new");
  decltype(&udev_unref) unrefContext = Bind<decltype(&udev_unref)>("udev_unref");
  decltype(&udev_hwdb_new) newHwdb = Bind<decltype(&udev_hwdb_new)>("udev_hwdb_new");
  decltype(&udev_hwdb_unref) unrefHwdb = Bind<decltype(&udev_hwdb_unref)>("udev_hwdb_unref");
  decltype(&udev_hwdb_get_properties_list_entry) properties =
      Bind<decltype(&udev_hwdb_get_properties_list_entry)>("udev_hwdb_get_properties_list_entry");
  decltype(&udev_list_entry_get_next) next = Bind<decltype(&udev_list_entry_get_next)>("udev_list_entry_get_next");
  decltype(&udev_list_entry_get_name) nameOf = Bind<decltype(&udev_list_entry_get_name)>("udev_list_entry_get_name");
  decltype(&udev_list_entry_get_value) valueOf =
      Bind<decltype(&udev_list_entry_get_value)>("udev_list_entry_get_value");
  udev* context = newContext && unrefContext && newHwdb && unrefHwdb && properties && next && nameOf && valueOf
                      ? newContext()
                      : nullptr;
  udev_hwdb* hwdb = context ? newHwdb(context) : nullptr;

  Udev() = default;
  Udev(const Udev&) = delete;
  Udev& operator=(const Udev&) = delete;
  ~Udev() {
    if (hwdb) unrefHwdb(hwdb);
    if (context) unrefContext(context);
    if (library) ::dlclose(library);
  }

  template <typename F>
  F Bind(const char* symbol) const {
    return library ? reinterpret_cast<F>(::dlsym(library, symbol)) : nullptr;
  }
};

}  // namespace

std::string HardwareDatabaseModel(std::string_view modalias) {
  if (modalias.empty()) return {};
  const Udev udev;
  if (udev.hwdb == nullptr) return {};
  const std::string key(modalias);
  std::string model;
  std::string vendor;
  for (udev_list_entry* entry = udev.properties(udev.hwdb, key.c_str(), 0); entry != nullptr;
       entry = udev.next(entry)) {
    const char* name = udev.nameOf(entry);
    const char* value = udev.valueOf(entry);
    if (name == nullptr || value == nullptr) continue;
    if (std::string_view(name) == "ID_MODEL_FROM_DATABASE") model = value;
    if (std::string_view(name) == "ID_VENDOR_FROM_DATABASE") vendor = value;
  }
  return !model.empty() ? model : vendor;
}

DeviceName NameDevice(const std::string& entryPath, std::string_view driverName, const ModelLookup& lookup) {
  DeviceName name;
  std::error_code error;
  const fs::path entry = entryPath;
  fs::path device = fs::canonical(entry / "device", error);
  if (error) device.clear();
  name.path = device.string();
  const std::string subsystem = device.empty() ? std::string() : SubsystemOf(device);

  if (subsystem == "power_supply") {
    name.kind = Attribute(device / "type") == "Battery" ? "Battery" : "Power supply";
    name.model = Attribute(device / "model_name");
    return name;
  }
  if (OneOf(driverName, kDriveDrivers)) {
    name.kind = "Drive";
    if (!device.empty()) name.model = DriveModel(device);
    return name;
  }
  if (IsCpuChip(driverName) || driverName == "k8temp" || driverName == "fam15h_power" || driverName == "via_cputemp") {
    // The processor's PCI functions have database names ("Data Fabric: Device 18h; Function 3")
    // that name no processor.
    name.kind = "CPU";
    return name;
  }
  if (IsBoardChip(driverName)) {
    name.kind = "Mainboard (" + std::string(driverName) + ")";
    return name;
  }
  name.kind = OneOf(driverName, kGraphicsDrivers) ? "Graphics card" : std::string(driverName);
  if (!device.empty() && (subsystem == "pci" || subsystem == "usb") && lookup)
    name.model = lookup(Attribute(device / "modalias"));
  return name;
}

}  // namespace hwmon
