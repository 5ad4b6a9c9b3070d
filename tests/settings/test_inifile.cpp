// SPDX-License-Identifier: GPL-3.0-or-later
// Settings store tests: the written form byte for byte, the reading rules, and a write-back
// that never loses the previous file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "AppTestSupport.h"
#include "IniFile.h"

namespace {

namespace fs = std::filesystem;
using apptest::ChildOutcome;
using apptest::ListDir;
using apptest::ReadBytes;
using apptest::RunWithPermissionsEnforced;
using apptest::TempDir;
using apptest::WriteBytes;

// The only name the write-back tests expect to find in the directory afterwards; no temporary file
// may remain beside it.
const std::string kIni = "VARNO.INI";
const std::string kSettings = "Settings";

// Gives 0 when stat fails. Tests compare inodes to tell a file left untouched or written in place
// from one replaced by a new file.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_ino;
}

// ---------------------------------------------------------------------------------------
// The written form

// With no file present, the settings dialog's Save (default contents, dialog at 0/0) and then
// the main window's Exit (at left 120, bottom 300) leave exactly the reference file.
TEST(IniWrittenForm, SaveThenExitProducesTheReferenceFileByteForByte) {
  // The reference holds the exact bytes the two stores below must leave on disk.
  const std::string golden = ReadBytes(std::string(VARNO_SETTINGS_TEST_DIR) + "/golden/example.ini");
  // The reference must still hold its CRLF line ends (a checkout that converted them would
  // make this comparison meaningless).
  ASSERT_NE(golden.find("\r\n"), std::string::npos);
  // Every LF must follow a CR; the i > 0 check keeps golden[i - 1] in range for an LF at offset 0.
  for (std::size_t i = golden.find('\n'); i != std::string::npos; i = golden.find('\n', i + 1)) {
    ASSERT_TRUE(i > 0 && golden[i - 1] == '\r') << "bare LF at offset " << i;
  }

  TempDir dir;
  const std::string path = dir.file(kIni);
  {
    // The file does not exist yet, so each key is new and lands in write order; that order is part
    // of the byte-for-byte comparison.
    TAsciiIniFile ini(path);  // Save
    ini.WriteBool(kSettings, "MesUnits", true);
    ini.WriteBool(kSettings, "AlOnTop", true);
    ini.WriteString(kSettings, "TempAdj", "+020");
    ini.WriteString(kSettings, "Update", "1000");
    ini.WriteString(kSettings, "MaxCPUT", "85");
    ini.WriteString(kSettings, "MaxMBT", "30");
    ini.WriteBool(kSettings, "CPUEn", true);
    ini.WriteBool(kSettings, "MBEn", true);
    ini.WriteBool(kSettings, "PlayW", false);
    ini.WriteString(kSettings, "CPUWav", "CPUWarn.Wav");
    ini.WriteString(kSettings, "MBWav", "MBWarn.Wav");
    ini.WriteInteger(kSettings, "SetPos_BOTTOM", 0);
    ini.WriteInteger(kSettings, "SetPos_LEFT", 0);
    // UpdateFile writes the text, so the Close that follows has nothing left to save.
    ini.UpdateFile();
    ini.Close();
  }
  {
    // The second store reads the file the first one wrote, so the two position keys are appended
    // after SetPos_LEFT.
    TAsciiIniFile ini(path);  // Exit
    ini.WriteInteger(kSettings, "Pos_BOTTOM", 300);
    ini.WriteInteger(kSettings, "Pos_LEFT", 120);
    ini.UpdateFile();
    ini.Close();
  }
  EXPECT_EQ(ReadBytes(path), golden);
  // No temporary file remains beside the result.
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{kIni});
}

TEST(IniWrittenForm, ExitWithoutAFileWritesOnlyThePosition) {
  TempDir dir;
  const std::string path = dir.file(kIni);
  TAsciiIniFile ini(path);
  ini.WriteInteger(kSettings, "Pos_BOTTOM", -12);
  ini.WriteInteger(kSettings, "Pos_LEFT", 120);
  ini.UpdateFile();
  ini.Close();
  // Each header and each section's last key line is followed by an empty line; negative integers
  // are written with a minus.
  EXPECT_EQ(ReadBytes(path), "[Settings]\r\n\r\nPos_BOTTOM=-12\r\nPos_LEFT=120\r\n\r\n");
}

// A present key is set in place with its first letter case; the first of duplicates is the one
// set; new keys go to the end of their section, new sections to the end of the file.
TEST(IniWrittenForm, WritesKeepPositionAndLetterCaseAndAppendNewKeys) {
  // The store is built inside a lambda so that the checks below run on a const object and cannot
  // change it.
  const auto ini = [] {
    auto store = TAsciiIniFile::FromText(kIni,
                                         "[settings]\r\nupdate=1\r\nUpdate=2\r\nalontop=False\r\n"
                                         "[Other]\r\nX=1\r\n");
    // "SETTINGS" finds the [settings] section; the first of update/Update is the one set and keeps
    // its lower-case name, while Update=2 stays as it was.
    store.WriteString("SETTINGS", "Update", "3");
    store.WriteBool(kSettings, "AlOnTop", true);
    store.WriteString(kSettings, "New", "x");
    store.WriteString("NewSection", "K", "v");
    // "other" matches [Other], so y is appended after X instead of opening a new section.
    store.WriteInteger("other", "y", -7);
    return store;
  }();
  EXPECT_EQ(ini.Render(),
            "[settings]\r\n\r\nupdate=3\r\nUpdate=2\r\nalontop=True\r\nNew=x\r\n\r\n"
            "[Other]\r\n\r\nX=1\r\ny=-7\r\n\r\n"
            "[NewSection]\r\n\r\nK=v\r\n\r\n");
  EXPECT_TRUE(ini.ReadBool(kSettings, "ALONTOP", false));
  EXPECT_EQ(ini.ReadString(kSettings, "update", ""), "3");
}

// Removing a key takes every line of it in any letter case from its section only; the rest keeps
// its order. A key that is not there changes nothing.
TEST(IniWrittenForm, DeleteKeyRemovesEveryLineOfTheKeyInItsSectionOnly) {
  // Settings holds the key twice in different letter case; Other holds the same key once and must
  // keep it.
  const char* text = "[Settings]\r\nSensor.CPUTemp=a/temp1\r\nUpdate=1\r\nsensor.cputemp=b\r\n[Other]\r\nSensor.CPUTemp=c\r\n";
  struct Case {
    const char* section;
    const char* key;
    bool changed;
    const char* after;
  };
  const Case cases[] = {
      {"settings", "Sensor.CPUTemp", true,
       "[Settings]\r\n\r\nUpdate=1\r\n\r\n[Other]\r\n\r\nSensor.CPUTemp=c\r\n\r\n"},
      {"Settings", "Sensor.MBTemp", false, nullptr},
      {"Missing", "Sensor.CPUTemp", false, nullptr},
  };
  // Each case starts from a fresh store, and the text rendered before the delete is what an
  // unchanged store must still give.
  for (const Case& c : cases) {
    auto store = TAsciiIniFile::FromText(kIni, text);
    const std::string before = store.Render();
    store.DeleteKey(c.section, c.key);
    // Modified turns true only when the delete removed at least one line.
    EXPECT_EQ(store.Modified(), c.changed) << c.section << "/" << c.key;
    EXPECT_EQ(store.Render(), c.after ? std::string(c.after) : before) << c.section << "/" << c.key;
  }
}

// ---------------------------------------------------------------------------------------
// Reading rules: each case is a file, what the lookups give, and the file after a write-back
// (triggered by storing the main window's left edge, as Exit does).

struct Lookup {
  // Kind selects which Read method a lookup calls.
  enum Kind { Text, Integer, Flag };
  Kind kind;
  const char* section;
  const char* key;
  std::string defaultValue;  // a flag as "True"/"False", an integer in decimal
  // Written in the same text form as defaultValue and converted the same way before comparing.
  std::string expected;
};

struct ReadCase {
  const char* name;
  std::string file;
  std::vector<Lookup> lookups;
  // The exact bytes after Pos_LEFT=120 is stored and written back; it shows which lines the reader
  // kept and how they are written again.
  std::string afterWriteBack;
};

// The path grows by letters cycling with its length until four short of the target, then ".wav" is
// added; the prefix has 18 characters, so any length of 22 or more is met exactly, for example
// LongPath(600) is 600 characters.
std::string LongPath(std::size_t length) {
  std::string path = "/home/user/sounds/";
  while (path.size() < length - 4) path += static_cast<char>('a' + path.size() % 26);
  return path + ".wav";
}

std::vector<ReadCase> ReadCases() {
  const std::string longWav = LongPath(600);
  // Flags compare to True/False ignoring letter case after trimming (tRUE and " FALSE" count),
  // while 1 or yes give the default. The write-back writes each kept line as key=value without the
  // blanks around it. "[ Settings ]" is not [Settings], so Pos_LEFT opens a new section at the
  // end. $10 reads as 16, and 12x gives the default and is then overwritten in place. Lines with a
  // blank before ; or [ keep that blank so they read back as keys.
  return {
      {"LowerCaseKeyAndValue",
       "[Settings]\r\nmesunits=false\r\n",
       {{Lookup::Flag, "Settings", "MesUnits", "True", "False"}},
       "[Settings]\r\n\r\nmesunits=false\r\nPos_LEFT=120\r\n\r\n"},
      {"FlagOtherThanTrueOrFalseGivesDefault",
       "[Settings]\r\nMesUnits=1\r\nPlayW=1\r\nAlOntop=tRUE\r\nCPUEn= FALSE\r\nMBEn=yes\r\n",
       {{Lookup::Flag, "Settings", "MesUnits", "True", "True"},
        {Lookup::Flag, "Settings", "PlayW", "False", "False"},
        {Lookup::Flag, "Settings", "AlOntop", "False", "True"},
        {Lookup::Flag, "Settings", "CPUEn", "True", "False"},
        {Lookup::Flag, "Settings", "MBEn", "True", "True"}},
       "[Settings]\r\n\r\nMesUnits=1\r\nPlayW=1\r\nAlOntop=tRUE\r\nCPUEn=FALSE\r\nMBEn=yes\r\nPos_LEFT=120\r\n\r\n"},
      {"BlanksAroundKeyAndValueAreDropped",
       "[Settings]\r\n   Update   =   500   \r\n",
       {{Lookup::Text, "Settings", "Update", "1000", "500"}, {Lookup::Integer, "Settings", "Update", "0", "500"}},
       "[Settings]\r\n\r\nUpdate=500\r\nPos_LEFT=120\r\n\r\n"},
      {"LowerCaseHeaderIsTheSameSectionAndKeepsItsCase",
       "[settings]\nUpdate=500\n",
       {{Lookup::Text, "Settings", "Update", "1000", "500"}},
       "[settings]\r\n\r\nUpdate=500\r\nPos_LEFT=120\r\n\r\n"},
      {"CommentsAndEmptyLinesAreDropped",
       "; comment\r\n\r\n[Settings]\r\n# another\r\n% third\r\n\r\nMesUnits=False\r\n;MesUnits=True\r\n",
       {{Lookup::Flag, "Settings", "MesUnits", "True", "False"}},
       "[Settings]\r\n\r\nMesUnits=False\r\nPos_LEFT=120\r\n\r\n"},
      {"DuplicatesAreKeptAndTheFirstIsFound",
       "[Settings]\r\nUpdate=500\r\nupdate=700\r\n",
       {{Lookup::Text, "Settings", "UPDATE", "1000", "500"}},
       "[Settings]\r\n\r\nUpdate=500\r\nupdate=700\r\nPos_LEFT=120\r\n\r\n"},
      {"OtherSectionsAndKeysAreKept",
       "[Other]\r\nA=1\r\n[Settings]\r\nUpdate=500\r\nColour=blue\r\n[Third]\r\nB=2\r\n",
       {{Lookup::Text, "Other", "A", "", "1"},
        {Lookup::Text, "Settings", "Colour", "", "blue"},
        {Lookup::Text, "Third", "B", "", "2"},
        {Lookup::Text, "Settings", "A", "none", "none"}},
       "[Other]\r\n\r\nA=1\r\n\r\n[Settings]\r\n\r\nUpdate=500\r\nColour=blue\r\nPos_LEFT=120\r\n\r\n[Third]\r\n\r\nB=2\r\n\r\n"},
      {"RepeatedHeaderContinuesTheSection",
       "[Settings]\r\nA=1\r\n[Other]\r\nB=2\r\n[SETTINGS]\r\nC=3\r\n",
       {{Lookup::Text, "Settings", "C", "", "3"}, {Lookup::Text, "Other", "C", "none", "none"}},
       "[Settings]\r\n\r\nA=1\r\nC=3\r\nPos_LEFT=120\r\n\r\n[Other]\r\n\r\nB=2\r\n\r\n"},
      {"KeyLinesBeforeAnyHeaderAreKeptInFrontButNotLookedUp",
       "Stray=1\r\n[Settings]\r\nUpdate=500\r\n",
       {{Lookup::Text, "", "Stray", "none", "none"}, {Lookup::Text, "Settings", "Stray", "none", "none"}},
       "Stray=1\r\n\r\n[Settings]\r\n\r\nUpdate=500\r\nPos_LEFT=120\r\n\r\n"},
      {"EmptySectionNameIsASectionOfItsOwn",
       "Stray=1\r\n[]\r\nStray=2\r\n",
       {{Lookup::Text, "", "Stray", "none", "2"}},
       "Stray=1\r\n\r\n[]\r\n\r\nStray=2\r\n\r\n[Settings]\r\n\r\nPos_LEFT=120\r\n\r\n"},
      {"LineWithoutEqualsIsAKeyWithEmptyValue",
       "[Settings]\r\nCPUWav\r\nPos_BOTTOM\r\n",
       {{Lookup::Text, "Settings", "CPUWav", "CPUWarn.Wav", ""}, {Lookup::Integer, "Settings", "Pos_BOTTOM", "9", "0"}},
       "[Settings]\r\n\r\nCPUWav=\r\nPos_BOTTOM=\r\nPos_LEFT=120\r\n\r\n"},
      {"ValueKeepsLaterEqualsSigns",
       "[Settings]\r\nCPUWav = a=b.wav\r\n",
       {{Lookup::Text, "Settings", "CPUWav", "", "a=b.wav"}},
       "[Settings]\r\n\r\nCPUWav=a=b.wav\r\nPos_LEFT=120\r\n\r\n"},
      {"IntegerThatIsNotOneGivesDefaultAndIsSetInPlace",
       "[Settings]\r\nPos_BOTTOM=abc\r\nPos_LEFT=12x\r\nMiniPos_LEFT=$10\r\n",
       {{Lookup::Integer, "Settings", "Pos_BOTTOM", "5", "5"},
        {Lookup::Integer, "Settings", "Pos_LEFT", "5", "5"},
        {Lookup::Integer, "Settings", "MiniPos_LEFT", "0", "16"}},
       "[Settings]\r\n\r\nPos_BOTTOM=abc\r\nPos_LEFT=120\r\nMiniPos_LEFT=$10\r\n\r\n"},
      {"HeaderNameEndsAtFirstBracketOrLineEnd",
       "[Settings\r\nA=1\r\n[Other] trailing]\r\nB=2\r\n",
       {{Lookup::Text, "Settings", "A", "", "1"}, {Lookup::Text, "Other", "B", "", "2"}},
       "[Settings]\r\n\r\nA=1\r\nPos_LEFT=120\r\n\r\n[Other]\r\n\r\nB=2\r\n\r\n"},
      {"HeaderNameKeepsItsBlanks",
       "[ Settings ]\r\nA=1\r\n",
       {{Lookup::Text, "Settings", "A", "none", "none"}, {Lookup::Text, " Settings ", "A", "", "1"}},
       "[ Settings ]\r\n\r\nA=1\r\n\r\n[Settings]\r\n\r\nPos_LEFT=120\r\n\r\n"},
      {"KeyThatLooksLikeACommentIsWrittenSoItReadsBack",
       "[Settings]\r\n ;Odd=1\r\n [Odd=2\r\n",
       {{Lookup::Text, "Settings", ";Odd", "", "1"}, {Lookup::Text, "Settings", "[Odd", "", "2"}},
       "[Settings]\r\n\r\n ;Odd=1\r\n [Odd=2\r\nPos_LEFT=120\r\n\r\n"},
      {"LastLineWithoutLineEnd",
       "[Settings]\r\nUpdate=500",
       {{Lookup::Integer, "Settings", "Update", "0", "500"}},
       "[Settings]\r\n\r\nUpdate=500\r\nPos_LEFT=120\r\n\r\n"},
      {"LongWavPathIsReadWhole",
       "[Settings]\r\nCPUWav=" + longWav + "\r\nMBWav=b.wav\r\n",
       {{Lookup::Text, "Settings", "CPUWav", "", longWav}, {Lookup::Text, "Settings", "MBWav", "", "b.wav"}},
       "[Settings]\r\n\r\nCPUWav=" + longWav + "\r\nMBWav=b.wav\r\nPos_LEFT=120\r\n\r\n"},
  };
}

// Lets gtest name a failing case by its name instead of dumping its fields.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class IniReading : public ::testing::TestWithParam<ReadCase> {};

// Each case is written to disk, then opened through the constructor so the real file reader is
// used.
TEST_P(IniReading, LookupsAndWriteBack) {
  const ReadCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file(kIni);
  WriteBytes(path, c.file);
  TAsciiIniFile ini(path);
  for (const Lookup& l : c.lookups) {
    SCOPED_TRACE(std::string("[") + l.section + "] " + l.key);
    switch (l.kind) {
      case Lookup::Text:
        EXPECT_EQ(ini.ReadString(l.section, l.key, l.defaultValue), l.expected);
        break;
      case Lookup::Integer:
        // The decimal defaults and expectations are converted with stoi, so the table only holds
        // integers that stoi accepts.
        EXPECT_EQ(ini.ReadInteger(l.section, l.key, std::stoi(l.defaultValue)), std::stoi(l.expected));
        break;
      case Lookup::Flag:
        EXPECT_EQ(ini.ReadBool(l.section, l.key, l.defaultValue == "True"), l.expected == "True");
        break;
    }
  }
  // Storing a value marks the store changed; without it UpdateFile would leave the file alone (see
  // ReadingOnlyNeverRewritesTheFile).
  ini.WriteInteger(kSettings, "Pos_LEFT", 120);
  ini.UpdateFile();
  ini.Close();
  EXPECT_EQ(ReadBytes(path), c.afterWriteBack);
  // What was written reads back to the same file.
  EXPECT_EQ(TAsciiIniFile::FromText(kIni, c.afterWriteBack).Render(), c.afterWriteBack);
}

// Test names come from the case names, so each one must be unique and usable as an identifier.
INSTANTIATE_TEST_SUITE_P(Cases, IniReading, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(IniReadingLongLines, WavPathOfAnyLengthIsStoredAndReadBackWhole) {
  TempDir dir;
  const std::string path = dir.file(kIni);
  // The lengths lie on both sides of 255 and 256 and go far beyond them, so any fixed-length line
  // limit in the reader or writer would show.
  for (std::size_t length : {255u, 256u, 4096u, 100000u}) {
    const std::string wav = LongPath(length);
    {
      // Close saves the changed store without a separate UpdateFile.
      TAsciiIniFile ini(path);
      ini.WriteString(kSettings, "CPUWav", wav);
      ini.Close();
    }
    // A new store reads the file, so the value comes from disk and not from the writer's memory.
    EXPECT_EQ(TAsciiIniFile(path).ReadString(kSettings, "CPUWav", ""), wav) << length;
  }
}

// ---------------------------------------------------------------------------------------
// Opening and closing

TEST(IniOpen, MissingFileGivesDefaultsAndReadingCreatesNothing) {
  TempDir dir;
  TAsciiIniFile ini(dir.file(kIni));
  EXPECT_EQ(ini.ReadInteger(kSettings, "Pos_BOTTOM", 7), 7);
  EXPECT_EQ(ini.ReadString(kSettings, "TempAdj", "+008"), "+008");
  EXPECT_TRUE(ini.ReadBool(kSettings, "MesUnits", true));
  // Lookups alone leave the store unchanged, so this must not create the file.
  ini.UpdateFile();
  ini.Close();
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

// A store that was only read leaves the file alone: not even rewritten with the same bytes.
TEST(IniOpen, ReadingOnlyNeverRewritesTheFile) {
  TempDir dir;
  const std::string path = dir.file(kIni);
  const std::string original = "; hand-edited\r\n[Settings]\r\n Update = 500 \r\n";
  WriteBytes(path, original);
  // A rewrite through a new file would change the inode, and a rewrite in place would show in the
  // bytes; both are checked.
  const ino_t before = InodeOf(path);
  TAsciiIniFile ini(path);
  EXPECT_EQ(ini.ReadString(kSettings, "Update", ""), "500");
  ini.Close();
  EXPECT_EQ(InodeOf(path), before);
  EXPECT_EQ(ReadBytes(path), original);
}

TEST(IniOpen, WriteBackClearsTheMarkAndCloseEmptiesTheStore) {
  TempDir dir;
  const std::string path = dir.file(kIni);
  TAsciiIniFile ini(path);
  ini.WriteInteger(kSettings, "Pos_LEFT", 1);
  EXPECT_TRUE(ini.Modified());
  ini.UpdateFile();
  EXPECT_FALSE(ini.Modified());
  const ino_t written = InodeOf(path);
  // The mark was cleared by the first write-back, so this call must not replace the file again.
  ini.UpdateFile();  // nothing changed since: no second write
  EXPECT_EQ(InodeOf(path), written);
  ini.Close();
  // After Close the store holds no text, but the file keeps what the first write-back stored.
  EXPECT_EQ(ini.Render(), "");
  EXPECT_EQ(ReadBytes(path), "[Settings]\r\n\r\nPos_LEFT=1\r\n\r\n");
}

// The program looks the file up in the current directory at each access.
TEST(IniOpen, RelativeNameIsLookedUpInTheCurrentDirectory) {
  // The same relative name opens a different file as the working directory changes; the write goes
  // only to the file of the directory current at that time.
  TempDir first;
  TempDir second;
  WriteBytes(first.file(kIni), "[Settings]\r\nUpdate=111\r\n");
  WriteBytes(second.file(kIni), "[Settings]\r\nUpdate=222\r\n");
  {
    apptest::ScopedCwd cwd(first.path());
    EXPECT_EQ(TAsciiIniFile(kIni).ReadString(kSettings, "Update", ""), "111");
  }
  apptest::ScopedCwd cwd(second.path());
  TAsciiIniFile ini(kIni);
  EXPECT_EQ(ini.ReadString(kSettings, "Update", ""), "222");
  ini.WriteString(kSettings, "Update", "333");
  ini.Close();
  EXPECT_EQ(ReadBytes(second.file(kIni)), "[Settings]\r\n\r\nUpdate=333\r\n\r\n");
  EXPECT_EQ(ReadBytes(first.file(kIni)), "[Settings]\r\nUpdate=111\r\n");
}

// An existing VARNO.INI that cannot be read is an error, whatever it is.
struct UnreadableCase {
  const char* name;
  // Creates whatever is to stand at the file's path before the child tries to open it.
  std::function<void(const std::string& path)> make;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class IniUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(IniUnreadable, OpeningRaisesCannotOpen) {
  TempDir dir;
  // Everyone may enter and list the directory, so the child, running with permissions enforced,
  // can reach the path inside it.
  fs::permissions(dir.path(), fs::perms::all);  // reachable by the unprivileged child
  const std::string path = dir.file(kIni);
  GetParam().make(path);
  // The lambda runs in a separate process; its returned text comes back as outcome.output, or
  // outcome.skipped is set with the reason in output.
  const ChildOutcome outcome = RunWithPermissionsEnforced(dir.path(), [&]() -> std::string {
    try {
      // The constructor reads the file, so the error has to come from construction itself.
      TAsciiIniFile ini(path);
      return "opened without error";
    } catch (const EInOutError& e) {
      return std::string("EInOutError: ") + e.what();
    }
  });
  if (outcome.skipped) GTEST_SKIP() << outcome.output;
  EXPECT_EQ(outcome.output, "EInOutError: Cannot open ini-file.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniUnreadable,
    ::testing::Values(
        UnreadableCase{"Directory", [](const std::string& path) { fs::create_directory(path); }},
        UnreadableCase{"NoReadPermission",
                       [](const std::string& path) {
                         WriteBytes(path, "[Settings]\r\nUpdate=500\r\n");
                         // Only the owner's write bit stays, so the file exists but cannot be
                         // read.
                         fs::permissions(path, fs::perms::owner_write);
                       }},
        // Must be refused, not waited on until someone writes into it.
        UnreadableCase{"Fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }},
        UnreadableCase{"SymlinkLoop", [](const std::string& path) { fs::create_symlink(path, path); }}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// A start in a directory where VARNO.INI is missing and cannot be created: the defaults.
TEST(IniOpen, MissingFileInReadOnlyDirectoryGivesDefaults) {
  TempDir dir;
  // Read and search rights without write, so nothing can be created in the directory.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::string path = dir.file(kIni);
  const ChildOutcome outcome = RunWithPermissionsEnforced(dir.path(), [&]() -> std::string {
    TAsciiIniFile ini(path);
    const std::string text = ini.ReadString(kSettings, "Update", "1000");
    ini.Close();
    return text;
  });
  if (outcome.skipped) GTEST_SKIP() << outcome.output;
  EXPECT_EQ(outcome.output, "1000");
  // Reading the defaults must not have created a file.
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

// ---------------------------------------------------------------------------------------
// A failed write-back: the error, the previous file unchanged, nothing left behind.

struct WriteFailureCase {
  const char* name;
  fs::perms dirMode;
  fs::perms fileMode;
  int expectedErrno;
  // Runs in the child just before the write-back (may limit the child further).
  std::function<void(const std::string& path)> beforeWriteBack;
};

// Read for everyone; kReadExec adds search rights, as a directory needs to be entered, and
// kReadWrite adds write rights.
constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kReadExec = kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
constexpr fs::perms kReadWrite = kReadOnly | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class IniWriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(IniWriteFailure, RaisesAndKeepsThePreviousFile) {
  const WriteFailureCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file(kIni);
  // The 1500-character path makes both the old and the new text longer than the 1000-byte file
  // size limit set by the disk-full cases, so those writes cannot succeed.
  const std::string original = "; kept\r\n[Settings]\r\nUpdate=500\r\nCPUWav=" + LongPath(1500) + "\r\n";
  WriteBytes(path, original);
  fs::permissions(path, c.fileMode);
  fs::permissions(dir.path(), c.dirMode);
  // The names are taken after the modes are set, to show that the failed write-back adds or
  // removes no file.
  const std::vector<std::string> namesBefore = ListDir(dir.path());

  const ChildOutcome outcome = RunWithPermissionsEnforced(dir.path(), [&]() -> std::string {
    TAsciiIniFile ini(path);
    ini.WriteInteger(kSettings, "Pos_BOTTOM", 300);
    ini.WriteInteger(kSettings, "Pos_LEFT", 120);
    // The hook runs after the constructor has read the file, so a size limit hits only the
    // write-back.
    if (c.beforeWriteBack) c.beforeWriteBack(path);
    try {
      ini.UpdateFile();
      return "written without error";
    } catch (const EInOutError& e) {
      // The store stays changed, so a later write-back can still save it.
      return std::string("EInOutError: ") + e.what() + (ini.Modified() ? "" : " [mark cleared]");
    }
  });
  if (outcome.skipped) GTEST_SKIP() << outcome.output;

  // Owner rights come back on the directory so this process can list it and read the file,
  // whatever mode the case set.
  fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
  // The message carries the path, the system text for the errno and a closing full stop.
  EXPECT_EQ(outcome.output, "EInOutError: Cannot write ini-file " + path + ": " +
                                std::system_category().message(c.expectedErrno) + ".");
  EXPECT_EQ(ListDir(dir.path()), namesBefore);
  // If the file is still a regular file, it gets the owner's read bit so its bytes can be
  // compared.
  if (fs::is_regular_file(path)) {
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(ReadBytes(path), original);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteFailure,
    ::testing::Values(
        // The directory would allow a rename over it, but the file itself is write-protected.
        WriteFailureCase{"ReadOnlyFile", fs::perms::all, kReadOnly, EACCES, nullptr},
        WriteFailureCase{"ReadOnlyFileInReadOnlyDirectory", kReadExec, kReadOnly, EACCES, nullptr},
        // Written in place (no temporary file possible), and the disk is full: the room for the
        // new text is taken before any old byte is overwritten, so the old text stays whole.
        WriteFailureCase{"ReadOnlyDirectoryDiskFull", kReadExec, kReadWrite, EFBIG,
                         [](const std::string&) {
                           // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead
                           // of ending the child; the limit is 1000 bytes, soft and hard.
                           std::signal(SIGXFSZ, SIG_IGN);
                           const rlimit limit{1000, 1000};
                           ::setrlimit(RLIMIT_FSIZE, &limit);
                         }},
        // The disk fills up part-way through the new text (a file size limit applies to root
        // as well): the partly written temporary file must go, the old file stay.
        WriteFailureCase{"DiskFullMidWrite", fs::perms::all, kReadWrite, EFBIG,
                         [](const std::string&) {
                           // Same limit as the case above, but here the directory is writable, so
                           // a temporary file can be made and is cut off part-way.
                           std::signal(SIGXFSZ, SIG_IGN);
                           const rlimit limit{1000, 1000};
                           ::setrlimit(RLIMIT_FSIZE, &limit);
                         }}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& info) { return std::string(info.param.name); });

TEST(IniWriteFailureTarget, DirectoryInTheFilesPlaceIsAnError) {
  TempDir dir;
  const std::string path = dir.file(kIni);
  TAsciiIniFile ini(path);
  ini.WriteInteger(kSettings, "Pos_LEFT", 120);
  // The directory appears after the store was opened, with an entry inside it so that it is not
  // empty.
  fs::create_directory(path);
  fs::create_directory(path + "/inside");
  try {
    ini.UpdateFile();
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write ini-file " + path + ": " + std::system_category().message(EISDIR) + ".");
  }
  // The directory and its entry must survive the failed write-back untouched.
  EXPECT_TRUE(fs::is_directory(path + "/inside"));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{kIni});
}

// ---------------------------------------------------------------------------------------
// What the rewrite keeps of the old file

TEST(IniReplace, KeepsPermissionsOfTheOldFile) {
  TempDir dir;
  const std::string path = dir.file(kIni);
  WriteBytes(path, "[Settings]\r\nUpdate=500\r\n");
  // Mode 0640, which differs from what a new file would get.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  TAsciiIniFile ini(path);
  ini.WriteString(kSettings, "Update", "700");
  ini.Close();
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(ReadBytes(path), "[Settings]\r\n\r\nUpdate=700\r\n\r\n");
}

TEST(IniReplace, NewFileGetsTheUsualModeForTheUmask) {
  TempDir dir;
  const std::string path = dir.file(kIni);
  // With umask 022 a new file made with 0666 gets 0644, which is kReadOnly plus owner write.
  const mode_t old = ::umask(022);
  TAsciiIniFile ini(path);
  ini.WriteString(kSettings, "Update", "700");
  ini.Close();
  ::umask(old);
  EXPECT_EQ(fs::status(path).permissions(), kReadOnly | fs::perms::owner_write);
}

TEST(IniReplace, SymbolicLinkStaysALinkAndItsTargetIsRewritten) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  const std::string target = dir.file("real/settings.ini");
  WriteBytes(target, "[Settings]\r\nUpdate=500\r\n");
  const std::string link = dir.file(kIni);
  // The relative target is resolved from the link's own directory, so the link points at
  // real/settings.ini.
  fs::create_symlink("real/settings.ini", link);
  TAsciiIniFile ini(link);
  EXPECT_EQ(ini.ReadString(kSettings, "Update", ""), "500");
  ini.WriteString(kSettings, "Update", "700");
  ini.Close();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "[Settings]\r\n\r\nUpdate=700\r\n\r\n");
  // Nothing else appears beside the target, so any temporary file used there is gone again.
  EXPECT_EQ(ListDir(dir.path() / "real"), std::vector<std::string>{"settings.ini"});
}

// A writable file in a directory the user may not write (a shared setup): no temporary file
// can be made beside it, so the file itself is rewritten, longer or shorter than before.
TEST(IniReplace, WritableFileInReadOnlyDirectoryIsWrittenInPlace) {
  struct Case {
    const char* name;
    std::string before;
  };
  // A shorter new text means the old tail must be cut off; a longer one means the file must grow.
  const Case cases[] = {{"shorter than before", "; long\r\n[Settings]\r\nCPUWav=" + LongPath(600) + "\r\n"},
                        {"longer than before", "[Settings]\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file(kIni);
    WriteBytes(path, c.before);
    fs::permissions(path, kReadWrite);
    // The directory loses its write rights after the file's mode is set, so no file can be made or
    // renamed beside VARNO.INI.
    fs::permissions(dir.path(), kReadExec);
    const ChildOutcome outcome = RunWithPermissionsEnforced(dir.path(), [&]() -> std::string {
      TAsciiIniFile ini(path);
      ini.WriteString(kSettings, "CPUWav", "alarm.wav");
      ini.WriteInteger(kSettings, "Pos_LEFT", 120);
      ini.Close();
      return "written";
    });
    if (outcome.skipped) GTEST_SKIP() << outcome.output;
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(outcome.output, "written");
    EXPECT_EQ(ReadBytes(path), "[Settings]\r\n\r\nCPUWav=alarm.wav\r\nPos_LEFT=120\r\n\r\n");
    // Writing in place keeps the file's own mode.
    EXPECT_EQ(fs::status(path).permissions(), kReadWrite);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{kIni});
  }
}

// Temporary files that a write-back cut off by a crash left behind go with the next one that
// succeeds; one just made may belong to another copy of the program and stays, as do files
// that only look similar.
TEST(IniReplace, LeftoverTemporaryFilesGoAtTheNextWriteBack) {
  TempDir dir;
  const std::string path = dir.file(kIni);
  WriteBytes(path, "[Settings]\r\nUpdate=500\r\n");
  // An hour-old modification time marks a leftover as old enough to delete.
  const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // Both names have six letters or digits after ".tmp-" and are an hour old; they are the only
  // files expected to go.
  for (const char* stale : {"VARNO.INI.tmp-a1B2c3", "VARNO.INI.tmp-zzzzzz"}) {
    WriteBytes(dir.file(stale), "[Settings]\r\nUpd");
    fs::last_write_time(dir.file(stale), anHourAgo);
  }
  // Too short a suffix, an extra dot, or another file's name: these stay despite their age.
  for (const char* kept : {"VARNO.INI.tmp-abc", "VARNO.INI.tmp-abc.def", "OTHER.INI.tmp-a1B2c3"}) {
    WriteBytes(dir.file(kept), "x");
    fs::last_write_time(dir.file(kept), anHourAgo);
  }
  // Six characters like the stale ones, but just written, so it has to stay.
  WriteBytes(dir.file("VARNO.INI.tmp-fresh1"), "[Settings]\r\n");

  TAsciiIniFile ini(path);
  ini.WriteString(kSettings, "Update", "700");
  ini.Close();
  EXPECT_EQ(ReadBytes(path), "[Settings]\r\n\r\nUpdate=700\r\n\r\n");
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"OTHER.INI.tmp-a1B2c3", kIni, "VARNO.INI.tmp-abc",
                                                           "VARNO.INI.tmp-abc.def", "VARNO.INI.tmp-fresh1"}));
}

// A link whose target does not exist yet (a dotfile manager's link made before the first
// save) also stays a link: the first write-back creates its target.
TEST(IniReplace, DanglingSymbolicLinkGetsItsTargetCreated) {
  TempDir dir;
  fs::create_directory(dir.path() / "dotfiles");
  const std::string link = dir.file(kIni);
  // The dotfiles directory exists, but the target file inside it does not.
  fs::create_symlink("dotfiles/varno.ini", link);
  TAsciiIniFile ini(link);
  ini.WriteInteger(kSettings, "Pos_LEFT", 120);
  ini.Close();
  EXPECT_TRUE(fs::is_symlink(link));
  // The target was created through the link, and the link itself was not replaced.
  EXPECT_EQ(ReadBytes(dir.file("dotfiles/varno.ini")), "[Settings]\r\n\r\nPos_LEFT=120\r\n\r\n");
}

}  // namespace
