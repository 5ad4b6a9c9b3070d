// SPDX-License-Identifier: GPL-3.0-or-later
// Names a person knows for the devices behind hwmon chips: the hardware database's model, the drive's model, a kind by driver and class.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace hwmon {

// The model the system's hardware database gives for a device's modalias
// ("pci:v00001002d000073BF..."), as lspci and udevadm name it; empty when it has none.
using ModelLookup = std::function<std::string(std::string_view modalias)>;
// The lookup in libudev's hardware database (hwdb.bin); empty answers when there is none.
std::string HardwareDatabaseModel(std::string_view modalias);

struct DeviceName {
  std::string path;   // the device's directory (the hwmon entry's device link resolved)
  std::string model;  // empty when unknown
  std::string kind;   // "CPU", "Mainboard (nct6798)", "Graphics card", "Drive", "Power supply", "Battery", else the driver
};

// What the chip of driver driverName, in the hwmon entry entryPath, sits on:
//  - a power_supply device: "Battery" when its type says so, else "Power supply"; its model_name;
//  - a drive (nvme, drivetemp): "Drive", the model from sysfs (the device's, or its first
//    controller's or disk's);
//  - processor sensors (coretemp, k10temp, zenpower, ...): "CPU";
//  - super-I/O and board monitor chips: "Mainboard (<driver>)";
//  - graphics drivers (amdgpu, radeon, nouveau, i915, ...): "Graphics card";
//  - else the driver's name.
// PCI and USB devices other than the processor's take their model from lookup by their modalias.
DeviceName NameDevice(const std::string& entryPath, std::string_view driverName, const ModelLookup& lookup);

}  // namespace hwmon
