// SPDX-License-Identifier: GPL-3.0-or-later
// The settings record: its load from VARNO.INI (defaults, conversions, limits, errors) and its
// use by two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "IniFile.h"
#include "SettingsRecord.h"

namespace {

using apptest::ListDir;
using apptest::TempDir;
using apptest::WriteBytes;

// Values no load produces, so a field the load did not reach is visible.
void FillWithMarkers(TSettingsRecord& r) {
  r.MesUnits = false;
  r.AlOntop = false;
  r.TempAdj = -999;
  r.Update = -999;
  r.MaxCPUT = -999;
  r.MaxMBT = -999;
  r.CPUEn = false;
  r.MBEn = false;
  r.PlayW = true;
  r.setCPUWav("marker");
  r.setMBWav("marker");
}

TEST(LoadSettings, NoFileGivesTheDefaultsAndCreatesNothing) {
  TempDir dir;
  apptest::ScopedCwd cwd(dir.path());
  TSettingsRecord r;
  FillWithMarkers(r);
  TAsciiIniFile ini(kIniFileName);
  LoadSettings(ini, r);
  ini.Close();
  EXPECT_EQ(r.Update, 1000);
  EXPECT_EQ(r.TempAdj, 8);
  EXPECT_EQ(r.MaxCPUT, 85);
  EXPECT_EQ(r.MaxMBT, 85);
  EXPECT_TRUE(r.MesUnits);  // Celsius
  EXPECT_TRUE(r.AlOntop);
  EXPECT_TRUE(r.CPUEn);
  EXPECT_TRUE(r.MBEn);
  EXPECT_FALSE(r.PlayW);
  EXPECT_EQ(r.CPUWav(), "CPUWarn.Wav");
  EXPECT_EQ(r.MBWav(), "MBWarn.Wav");
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

// The file Save writes (keys in Save's letter case, e.g. AlOnTop) loads into the record.
TEST(LoadSettings, ReadsWhatSaveWrote) {
  TempDir dir;
  const std::string path = dir.file(kIniFileName);
  WriteBytes(path,
             "[Settings]\r\n\r\nMesUnits=False\r\nAlOnTop=False\r\nTempAdj=+020\r\nUpdate=250\r\nMaxCPUT=70\r\n"
             "MaxMBT=30\r\nCPUEn=False\r\nMBEn=True\r\nPlayW=True\r\nCPUWav=/snd/cpu.wav\r\nMBWav=/snd/mb.wav\r\n\r\n");
  TSettingsRecord r;
  FillWithMarkers(r);
  TAsciiIniFile ini(path);
  LoadSettings(ini, r);
  EXPECT_FALSE(r.MesUnits);
  EXPECT_FALSE(r.AlOntop);
  EXPECT_EQ(r.TempAdj, 20);
  EXPECT_EQ(r.Update, 250);
  EXPECT_EQ(r.MaxCPUT, 70);
  EXPECT_EQ(r.MaxMBT, 30);
  EXPECT_FALSE(r.CPUEn);
  EXPECT_TRUE(r.MBEn);
  EXPECT_TRUE(r.PlayW);
  EXPECT_EQ(r.CPUWav(), "/snd/cpu.wav");
  EXPECT_EQ(r.MBWav(), "/snd/mb.wav");
}

using Field = std::atomic<std::int16_t> TSettingsRecord::*;

struct NumberCase {
  const char* key;
  Field field;
  const char* text;
  std::int16_t expected;
};

const NumberCase kNumbers[] = {
    {"TempAdj", &TSettingsRecord::TempAdj, "-5", -5},
    {"TempAdj", &TSettingsRecord::TempAdj, "+008", 8},
    {"TempAdj", &TSettingsRecord::TempAdj, "", 0},
    {"TempAdj", &TSettingsRecord::TempAdj, " $10 ", 16},
    {"MaxCPUT", &TSettingsRecord::MaxCPUT, "70000", 4464},  // the low 16 bits
    {"MaxMBT", &TSettingsRecord::MaxMBT, "-70000", -4464},
    {"MaxMBT", &TSettingsRecord::MaxMBT, "32768", -32768},
    {"Update", &TSettingsRecord::Update, "500", 500},
    {"Update", &TSettingsRecord::Update, "0", 0},
    {"Update", &TSettingsRecord::Update, "32767", 32767},
    {"Update", &TSettingsRecord::Update, "-5", 0},  // a negative pause is limited, not wrapped
    {"Update", &TSettingsRecord::Update, "40000", 32767},
    {"Update", &TSettingsRecord::Update, "70000", 32767},   // would be 4464 if wrapped
    {"Update", &TSettingsRecord::Update, "4294967295", 0},  // -1 after the 32-bit conversion
    {"Update", &TSettingsRecord::Update, "$FFFF", 32767},
};

TEST(LoadSettings, NumericTexts) {
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    TSettingsRecord r;
    FillWithMarkers(r);
    LoadSettings(TAsciiIniFile::FromText(kIniFileName, std::string("[Settings]\r\n") + c.key + "=" + c.text + "\r\n"), r);
    EXPECT_EQ((r.*c.field).load(), c.expected);
  }
}

// A numeric text that is not an integer stops the load there: the fields before it are loaded,
// the ones after it keep what they had.
TEST(LoadSettings, TextThatIsNotAnIntegerRaisesAndStopsTheLoad) {
  const struct {
    const char* file;
    const char* message;
    Field lastLoaded;  // the numeric field read just before the failing one, or none
    std::int16_t lastLoadedValue;
    Field failed;
  } cases[] = {
      {"[Settings]\r\nMesUnits=False\r\nAlOntop=False\r\nTempAdj=abc\r\nUpdate=500\r\n",
       "'abc' is not a legal integer value (TempAdj in VARNO.INI)", nullptr, 0, &TSettingsRecord::TempAdj},
      {"[Settings]\r\nMesUnits=False\r\nAlOntop=False\r\nTempAdj=-5\r\nUpdate=fast\r\n",
       "'fast' is not a legal integer value (Update in VARNO.INI)", &TSettingsRecord::TempAdj, -5, &TSettingsRecord::Update},
      {"[Settings]\r\nMesUnits=False\r\nAlOntop=False\r\nMaxCPUT=90\r\nMaxMBT= 8 0 \r\n",
       "'8 0' is not a legal integer value (MaxMBT in VARNO.INI)", &TSettingsRecord::MaxCPUT, 90, &TSettingsRecord::MaxMBT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TSettingsRecord r;
    FillWithMarkers(r);
    try {
      LoadSettings(TAsciiIniFile::FromText(kIniFileName, c.file), r);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(r.MesUnits);  // read before, from the file
    EXPECT_FALSE(r.AlOntop);
    if (c.lastLoaded != nullptr) {
      EXPECT_EQ((r.*c.lastLoaded).load(), c.lastLoadedValue);
    }
    EXPECT_EQ((r.*c.failed).load(), -999);
    EXPECT_FALSE(r.CPUEn);  // read after: not reached
    EXPECT_EQ(r.CPUWav(), "marker");
  }
}

TEST(LoadSettings, LongWavPathsArriveWhole) {
  std::string cpu = "/media/user/";
  while (cpu.size() < 600) cpu += "long directory name/";
  cpu += "cpu.wav";
  const std::string mb = cpu + "/../mb.wav";
  TempDir dir;
  const std::string path = dir.file(kIniFileName);
  {
    TAsciiIniFile ini(path);
    ini.WriteString(kSection, "CPUWav", cpu);
    ini.WriteString(kSection, "MBWav", mb);
    ini.Close();
  }
  TSettingsRecord r;
  LoadSettings(TAsciiIniFile(path), r);
  EXPECT_EQ(r.CPUWav(), cpu);
  EXPECT_EQ(r.MBWav(), mb);
}

// The GUI thread changes the record (Save, the check boxes) while the monitoring thread reads
// it every cycle and clears the alarm switches. Meant to be run under ThreadSanitizer as well;
// here it checks that a name is never seen half-written.
TEST(SettingsRecordThreads, NamesAreNeverTornAndFlagsAreSharedSafely) {
  TSettingsRecord r;
  const std::string a(300, 'a');
  const std::string b = "/short/b.wav";
  r.setCPUWav(a);
  r.setMBWav(b);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};

  std::thread monitor([&] {
    int cycles = 0;
    while (!done.load() || cycles < 1000) {
      const std::string cpu = r.CPUWav();
      const std::string mb = r.MBWav();
      if ((cpu != a && cpu != b) || (mb != a && mb != b)) torn.fetch_add(1);
      if (r.CPUEn && r.TempAdj > 100) r.CPUEn = false;  // an alarm disarming itself
      (void)r.Update.load();
      (void)r.MesUnits.load();
      ++cycles;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    r.setCPUWav(i % 2 ? a : b);
    r.setMBWav(i % 2 ? b : a);
    r.TempAdj = static_cast<std::int16_t>(i % 200);
    r.CPUEn = true;
    r.MesUnits = (i % 3) == 0;
  }
  done = true;
  monitor.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
