// SPDX-License-Identifier: GPL-3.0-or-later
// The settings record shared by the GUI thread and the monitoring thread, and its load.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class TAsciiIniFile;

// Flags and 16-bit numbers are single atomic values; the two file names are copied whole
// under a lock, so neither thread ever sees a torn name.
struct TSettingsRecord {
  std::atomic<bool> MesUnits{false};  // true: Celsius, false: Fahrenheit
  std::atomic<bool> AlOntop{false};
  std::atomic<std::int16_t> TempAdj{0};
  std::atomic<std::int16_t> Update{0};
  std::atomic<std::int16_t> MaxCPUT{0};
  std::atomic<std::int16_t> MaxMBT{0};
  std::atomic<bool> CPUEn{false};
  std::atomic<bool> MBEn{false};
  std::atomic<bool> PlayW{false};

  std::string CPUWav() const;
  std::string MBWav() const;
  void setCPUWav(std::string name);
  void setMBWav(std::string name);

 private:
  mutable std::mutex wavMutex_;
  std::string cpuWav_;
  std::string mbWav_;
};

// The program's one record.
extern TSettingsRecord Settings;

// The settings file's name; SettingsFilePath() (SettingsPath.h) says where it is.
inline constexpr const char* kIniFileName = "VARNO.INI";
inline constexpr const char* kSection = "Settings";

// The default of TempAdj, the CPU temperature's correction: the LM75 that the port path reads
// sits under the processor and reads low, hence +8; the kernel's package sensors need none.
inline constexpr const char* kTempAdjDefaultPorts = "+008";
inline constexpr const char* kTempAdjDefaultKernel = "+000";
// Chooses the default in force for this run: set once at start, before the load, from where
// the readings come from (the ports' default until then). The load and the settings dialog
// read it.
void SetTempAdjDefaultForKernel(bool kernelSensors);
const char* TempAdjDefault();

// Reads the record's keys from ini's "Settings" section with the load's defaults, one after
// the other, each stored as soon as it is read. The four numeric texts go through StrToInt and
// keep their low 16 bits, except Update, which is limited to 0..32767. A numeric text that is
// not an integer throws EConvertError ("'abc' is not a legal integer value (TempAdj in
// VARNO.INI)") and leaves the fields read before it loaded. The window
// position keys are not part of the record; the caller reads them.
void LoadSettings(const TAsciiIniFile& ini, TSettingsRecord& record);
