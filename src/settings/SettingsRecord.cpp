// SPDX-License-Identifier: GPL-3.0-or-later
// The settings record shared by both threads, and its load from the settings file.
#include "SettingsRecord.h"

#include <algorithm>
#include <utility>

#include "IniFile.h"
#include "MessageText.h"

TSettingsRecord Settings;

std::string TSettingsRecord::CPUWav() const {
  std::lock_guard<std::mutex> lock(wavMutex_);
  return cpuWav_;
}

std::string TSettingsRecord::MBWav() const {
  std::lock_guard<std::mutex> lock(wavMutex_);
  return mbWav_;
}

void TSettingsRecord::setCPUWav(std::string name) {
  std::lock_guard<std::mutex> lock(wavMutex_);
  cpuWav_ = std::move(name);
}

void TSettingsRecord::setMBWav(std::string name) {
  std::lock_guard<std::mutex> lock(wavMutex_);
  mbWav_ = std::move(name);
}

namespace {

// The record's numbers are 16 bits wide: what does not fit keeps its low 16 bits (70000 -> 4464).
std::int16_t Low16(std::int32_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// Numeric texts are converted strictly: a text that is not an integer stops the load here, with
// a message that names the key and the file as well as the text.
std::int32_t ReadNumber(const TAsciiIniFile& ini, const char* key, const char* defaultText) {
  try {
    return StrToInt(ini.ReadString(kSection, key, defaultText));
  } catch (const EConvertError& e) {
    throw EConvertError(std::string(e.what()) + " (" + key + " in " + TextForMessage(ini.FileName()) + ")");
  }
}

// Whether the default of TempAdj is the kernel's sensors' (else the ports').
std::atomic<bool> tempAdjDefaultKernel{false};

}  // namespace

void SetTempAdjDefaultForKernel(bool kernelSensors) { tempAdjDefaultKernel = kernelSensors; }

const char* TempAdjDefault() { return tempAdjDefaultKernel.load() ? kTempAdjDefaultKernel : kTempAdjDefaultPorts; }

void LoadSettings(const TAsciiIniFile& ini, TSettingsRecord& record) {
  // Each value goes into the record as soon as it is read, so a conversion error leaves the
  // fields before it loaded.
  record.MesUnits = ini.ReadBool(kSection, "MesUnits", true);
  record.AlOntop = ini.ReadBool(kSection, "AlOntop", true);
  record.TempAdj = Low16(ReadNumber(ini, "TempAdj", TempAdjDefault()));
  // A negative pause must never reach the monitoring cycle, and more than 32767 ms does not
  // fit the field: limit instead of wrapping.
  record.Update = static_cast<std::int16_t>(std::clamp<std::int32_t>(ReadNumber(ini, "Update", "1000"), 0, 32767));
  record.MaxCPUT = Low16(ReadNumber(ini, "MaxCPUT", "85"));
  record.MaxMBT = Low16(ReadNumber(ini, "MaxMBT", "85"));
  record.CPUEn = ini.ReadBool(kSection, "CPUEn", true);
  record.MBEn = ini.ReadBool(kSection, "MBEn", true);
  record.PlayW = ini.ReadBool(kSection, "PlayW", false);
  record.setCPUWav(ini.ReadString(kSection, "CPUWav", "CPUWarn.Wav"));
  record.setMBWav(ini.ReadString(kSection, "MBWav", "MBWarn.Wav"));
}
