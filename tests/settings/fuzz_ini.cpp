// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness for the settings reader: any bytes read, written and read again.
#include "fuzz_ini.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IniFile.h"
#include "SettingsRecord.h"

namespace {

// The record as one comparable text, or the conversion error the load raised.
std::string LoadedRecord(const TAsciiIniFile& ini) {
  TSettingsRecord r;
  try {
    // Only EConvertError becomes text here. Any other exception leaves the harness, and the fuzzer
    // reports it as a crash.
    LoadSettings(ini, r);
  } catch (const EConvertError& e) {
    return std::string("error: ") + e.what();
  }
  // The fields are joined into one string, so two loads compare with a single equality. The
  // brackets keep an empty sound file name visible.
  return std::to_string(r.MesUnits) + std::to_string(r.AlOntop) + " " + std::to_string(r.TempAdj) + " " +
         std::to_string(r.Update) + " " + std::to_string(r.MaxCPUT) + " " + std::to_string(r.MaxMBT) + " " +
         std::to_string(r.CPUEn) + std::to_string(r.MBEn) + std::to_string(r.PlayW) + " [" + r.CPUWav() + "] [" +
         r.MBWav() + "]";
}

// A value the program could store: no line end inside, no blank at either end.
std::string StorableValue(std::string_view bytes) {
  std::string value;
  // Caps the value at 300 bytes and drops CR and LF, which would otherwise end the line in the
  // written file.
  for (char c : bytes.substr(0, 300)) {
    if (c != '\r' && c != '\n') value += c;
  }
  const std::size_t first = value.find_first_not_of(' ');
  // Input that is empty or all blanks gives an empty value.
  if (first == std::string::npos) return {};
  // Trims spaces at both ends only, so "  a b " becomes "a b".
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string CheckIniRoundTrip(std::string_view bytes) {
  const TAsciiIniFile first = TAsciiIniFile::FromText(kIniFileName, bytes);
  const std::string written = first.Render();
  const TAsciiIniFile second = TAsciiIniFile::FromText(kIniFileName, written);
  const std::string rewritten = second.Render();
  // The first written form may differ from the input bytes, but from then on writing must be
  // stable.
  if (rewritten != written) return "the written form changes when read and written again";
  // The size check keeps the compare below from throwing out_of_range on a string shorter than
  // four bytes.
  if (!written.empty() && written.size() < 4) return "written form too short to end a section";
  if (!written.empty() && written.compare(written.size() - 4, 4, "\r\n\r\n") != 0) return "last section not ended by an empty line";

  // The empty key is looked up too. The defaults "\x01" and -77 make a missing key stand out from
  // any stored value.
  for (const char* key : {"Pos_BOTTOM", "Pos_LEFT", "MesUnits", "AlOntop", "TempAdj", "Update", "CPUWav", ""}) {
    if (first.ReadString(kSection, key, "\x01") != second.ReadString(kSection, key, "\x01")) {
      return std::string("lookup of ") + key + " differs after the rewrite";
    }
    if (first.ReadInteger(kSection, key, -77) != second.ReadInteger(kSection, key, -77)) {
      return std::string("integer lookup of ") + key + " differs after the rewrite";
    }
  }
  if (LoadedRecord(first) != LoadedRecord(second)) return "the record loads differently after the rewrite";

  // A value written into whatever was read comes back whole from the written file.
  TAsciiIniFile edited = TAsciiIniFile::FromText(kIniFileName, bytes);
  const std::string value = StorableValue(bytes);
  edited.WriteString(kSection, "CPUWav", value);
  // For inputs under 1000 bytes this integer is negative, so negative values are checked as well.
  edited.WriteInteger(kSection, "Pos_LEFT", static_cast<std::int64_t>(bytes.size()) - 1000);
  const TAsciiIniFile reread = TAsciiIniFile::FromText(kIniFileName, edited.Render());
  if (reread.ReadString(kSection, "CPUWav", "\x01") != value) return "a written value did not read back";
  if (reread.ReadInteger(kSection, "Pos_LEFT", 0) != static_cast<std::int32_t>(bytes.size()) - 1000) {
    return "a written integer did not read back";
  }
  return {};
}

// Any reported problem aborts, which libFuzzer records as a crash together with the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem =
      CheckIniRoundTrip(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "settings round trip: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
