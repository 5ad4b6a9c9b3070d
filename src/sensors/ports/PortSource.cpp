// SPDX-License-Identifier: GPL-3.0-or-later
// PortSource: the readings from the LM78 and the SMBus temperature sensor through the I/O ports.
#include "PortSource.h"

#include <cstdint>
#include <string>

#include "LM78Access.h"
#include "SmbusHost.h"

namespace {

using namespace sensors;

// Both chips report whole degrees Celsius as a signed byte.
int CelsiusFromRaw(std::uint8_t raw) { return static_cast<std::int8_t>(raw); }

// A fan's speed from its count register; the divisor is read only for a count with a speed.
std::optional<double> ReadFan(std::uint8_t countRegister, std::uint16_t (*divisor)()) {
  const std::uint8_t count = ReadLM78Register(countRegister);
  if (!FanCountHasSpeed(count)) return std::nullopt;
  const auto rpm = FanSpeed(count, divisor());
  if (!rpm) return std::nullopt;
  return static_cast<double>(*rpm);
}

std::uint16_t Fan1() { return Fan1Divisor(); }
std::uint16_t Fan2() { return Fan2Divisor(); }
std::uint16_t Fan3() { return kFan3Divisor; }

}  // namespace

Readings PortSource::Read() {
  Readings readings;
  if (!DetectLM78()) return readings;
  readings.chipPresent = true;

  readings.Set(ReadingId::FanChassis, ReadFan(kLM78RegFan1Count, Fan1));
  readings.Set(ReadingId::FanCpu, ReadFan(kLM78RegFan2Count, Fan2));
  readings.Set(ReadingId::FanPower, ReadFan(kLM78RegFan3Count, Fan3));

  readings.Set(ReadingId::MbTemp, CelsiusFromRaw(ReadLM78Register(kLM78RegTemperature)));

  const SmbusTemperatureReading cpu = SmbusReadTemperature();
  if (cpu.ok())
    readings.Set(ReadingId::CpuTemp, CelsiusFromRaw(cpu.temperature));
  else
    readings[ReadingId::CpuTemp].state = ReadingState::Timeout;

  for (const ReadingId id : kVoltageReadings) readings.Set(id, ReadVoltage(id));
  return readings;
}

std::string PortSource::SensorName(ReadingId id) const {
  const ReadingInfo& info = InfoOf(id);
  switch (info.kind) {
    case ReadingKind::Temperature:
      return id == ReadingId::CpuTemp ? "lm75/temp1" : "lm78/temp1";
    case ReadingKind::Fan:
      for (std::size_t i = 0; i < kFanReadings.size(); ++i)
        if (kFanReadings[i] == id) return "lm78/fan" + std::to_string(i + 1);
      break;
    case ReadingKind::Voltage:
      return "lm78/in" + std::to_string(info.lm78Input);
  }
  return {};
}
