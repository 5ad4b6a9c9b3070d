// SPDX-License-Identifier: GPL-3.0-or-later
// The table of readings: each reading's one identity (key, kind, unit, caption, components, LM78 input).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The readings, in the table's order. The order is also the order of --list-sensors' list.
enum class ReadingId : std::uint8_t { CpuTemp, MbTemp, FanChassis, FanCpu, FanPower, VCore, V3_3, V5, V12, V12M, V5M };
inline constexpr std::size_t kReadingCount = 11;

enum class ReadingKind : std::uint8_t { Temperature, Fan, Voltage };

struct ReadingInfo {
  ReadingId id;
  const char* key;         // stable key for other programs and files: "cpu_temp"
  ReadingKind kind;
  const char* unit;        // the unit of the value a source delivers: "°C", "rpm", "V"
  const char* caption;     // what the reading is, in words: "CPU temperature"
  const char* sensorKey;   // the settings key that names its kernel sensor: "Sensor.CPUTemp"
  const char* component;   // the main window's component that shows it
  const char* miniComponent;  // the mini window's component, or nullptr
  // Supply voltages only: the LM78 analog input (INn, register 0x20 + n) that carries the
  // supply, and the board's divider as microvolts per register count (the chip counts 16 mV;
  // the negative supplies are divided against a reference, hence the negative scale).
  int lm78Input;
  std::int32_t lm78MicrovoltsPerCount;
};

// Fans 1, 2, 3 of the chip are the chassis, CPU and power-supply fan.
inline constexpr std::array<ReadingInfo, kReadingCount> kReadingTable = {{
    {ReadingId::CpuTemp, "cpu_temp", ReadingKind::Temperature, "\xC2\xB0" "C", "CPU temperature", "Sensor.CPUTemp",
     "CPU_Temp", "CPU_Temp1", -1, 0},
    {ReadingId::MbTemp, "mb_temp", ReadingKind::Temperature, "\xC2\xB0" "C", "mainboard temperature", "Sensor.MBTemp",
     "MB_Temp", "MB_Temp1", -1, 0},
    {ReadingId::FanChassis, "fan_chassis", ReadingKind::Fan, "rpm", "chassis fan", "Sensor.Fan1", "Chassis_Fan", nullptr,
     -1, 0},
    {ReadingId::FanCpu, "fan_cpu", ReadingKind::Fan, "rpm", "CPU fan", "Sensor.Fan2", "CPU_Fan", nullptr, -1, 0},
    {ReadingId::FanPower, "fan_power", ReadingKind::Fan, "rpm", "power fan", "Sensor.Fan3", "Power_Fan", nullptr, -1, 0},
    {ReadingId::VCore, "vcore", ReadingKind::Voltage, "V", "vCore", "Sensor.VCore", "vcore", nullptr, 0, 16000},
    {ReadingId::V3_3, "v3_3", ReadingKind::Voltage, "V", "+3.3 V", "Sensor.V3_3", "v3_3", nullptr, 2, 16000},
    {ReadingId::V5, "v5", ReadingKind::Voltage, "V", "+5 V", "Sensor.V5", "v5", nullptr, 3, 26500},
    {ReadingId::V12, "v12", ReadingKind::Voltage, "V", "+12 V", "Sensor.V12", "v12", nullptr, 4, 61000},
    {ReadingId::V12M, "v12m", ReadingKind::Voltage, "V", "-12 V", "Sensor.V12M", "v12m", nullptr, 5, -56400},
    {ReadingId::V5M, "v5m", ReadingKind::Voltage, "V", "-5 V", "Sensor.V5M", "v5m", nullptr, 6, -24200},
}};

constexpr std::size_t IndexOf(ReadingId id) { return static_cast<std::size_t>(id); }
constexpr const ReadingInfo& InfoOf(ReadingId id) { return kReadingTable[IndexOf(id)]; }

// The table is indexed by id: each row sits at its own id's place.
constexpr bool TableIsIndexedById() {
  for (std::size_t i = 0; i < kReadingCount; ++i)
    if (IndexOf(kReadingTable[i].id) != i) return false;
  return true;
}
static_assert(TableIsIndexedById());

// The voltage readings, in table order.
inline constexpr std::array<ReadingId, 6> kVoltageReadings = {ReadingId::VCore, ReadingId::V3_3, ReadingId::V5,
                                                              ReadingId::V12,   ReadingId::V12M, ReadingId::V5M};
// The fans, in the chip's order (fan 1, 2, 3).
inline constexpr std::array<ReadingId, 3> kFanReadings = {ReadingId::FanChassis, ReadingId::FanCpu, ReadingId::FanPower};
