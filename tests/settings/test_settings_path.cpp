// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings file is: --settings=FILE, ./VARNO.INI, the user's config folder; and the
// first write there, which makes the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "AppTestSupport.h"
#include "IniFile.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"

using apptest::TempDir;
namespace fs = std::filesystem;

namespace {

struct LookupCase {
  const char* name;
  SettingsLookup lookup;
  std::string expected;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

const std::string kLongFolder = "/" + std::string(5000, 'x');

class SettingsLookupRule : public ::testing::TestWithParam<LookupCase> {};

TEST_P(SettingsLookupRule, GivesThePath) { EXPECT_EQ(SettingsFilePathFor(GetParam().lookup), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLookupRule,
    ::testing::Values(
        LookupCase{"ExplicitFileWinsOverEverything", {"my.ini", true, "/xdg", "/home/u", "/pw"}, "my.ini"},
        LookupCase{"EmptyExplicitFileIsNone", {"", true, "/xdg", "/home/u", {}}, "VARNO.INI"},
        LookupCase{"FileInCurrentDirectoryWinsOverConfigFolder", {{}, true, "/xdg", "/home/u", {}}, "VARNO.INI"},
        LookupCase{"XdgConfigHome", {{}, false, "/xdg", "/home/u", {}}, "/xdg/varno/VARNO.INI"},
        LookupCase{"XdgConfigHomeWithTrailingSlashes", {{}, false, "/xdg//", "/home/u", {}}, "/xdg/varno/VARNO.INI"},
        LookupCase{"XdgConfigHomeIsTheRoot", {{}, false, "/", "/home/u", {}}, "/varno/VARNO.INI"},
        LookupCase{"NoXdgConfigHomeMeansHomeDotConfig", {{}, false, {}, "/home/u", {}}, "/home/u/.config/varno/VARNO.INI"},
        LookupCase{"EmptyXdgConfigHomeIsIgnored", {{}, false, "", "/home/u/", {}}, "/home/u/.config/varno/VARNO.INI"},
        LookupCase{"RelativeXdgConfigHomeIsIgnored", {{}, false, "conf", "/home/u", {}}, "/home/u/.config/varno/VARNO.INI"},
        LookupCase{"OverlongXdgConfigHomeIsIgnored", {{}, false, kLongFolder, "/home/u", {}}, "/home/u/.config/varno/VARNO.INI"},
        LookupCase{"RelativeHomeFallsBackToThePasswordDatabase", {{}, false, {}, "home", "/pw"}, "/pw/.config/varno/VARNO.INI"},
        LookupCase{"NoHomeFallsBackToThePasswordDatabase", {{}, false, {}, {}, "/pw"}, "/pw/.config/varno/VARNO.INI"},
        LookupCase{"NoHomeAtAllMeansTheCurrentDirectory", {{}, false, "", "", {}}, "VARNO.INI"},
        LookupCase{"OverlongHomeMeansTheCurrentDirectory", {{}, false, {}, kLongFolder, {}}, "VARNO.INI"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST(SettingsOption, RefusesAnEmptyOrOverlongName) {
  std::string error;
  EXPECT_FALSE(UseSettingsOption("", error));
  EXPECT_NE(error.find("--settings"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(UseSettingsOption(std::string(PATH_MAX, 'a'), error));
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

// The process's own lookup: current directory and environment as the program finds them.
class SettingsPathInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::create_directories(work_.path() / "cwd");
    fs::current_path(work_.path() / "cwd");
    saveEnv("HOME", home_);
    saveEnv("XDG_CONFIG_HOME", xdg_);
    ::setenv("HOME", (work_.path() / "home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    SetSettingsFile("");
  }
  void TearDown() override {
    fs::current_path(previous_);
    restoreEnv("HOME", home_);
    restoreEnv("XDG_CONFIG_HOME", xdg_);
    SetSettingsFile("");
  }
  static void saveEnv(const char* name, std::optional<std::string>& into) {
    if (const char* v = std::getenv(name)) into = v;
  }
  static void restoreEnv(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  std::string homeIni() const { return (work_.path() / "home/.config/varno/VARNO.INI").string(); }

  TempDir work_;
  fs::path previous_;
  std::optional<std::string> home_, xdg_;
};

// Started from a menu in the home folder: the first save makes ~/.config/varno, owner-only,
// and puts the file there; nothing lands in the current directory; the next start reads it.
TEST_F(SettingsPathInProcess, FirstWriteMakesTheConfigFolderAndTheNextReadFindsIt) {
  ASSERT_EQ(SettingsFilePath(), homeIni());
  {
    TAsciiIniFile ini(SettingsFilePath());  // reading a missing file creates nothing
    EXPECT_FALSE(fs::exists(work_.path() / "home"));
    ini.WriteInteger(kSection, "Pos_LEFT", 40);
    ini.Close();
  }
  ASSERT_TRUE(fs::is_regular_file(homeIni()));
  for (const char* folder : {"home/.config", "home/.config/varno"}) {
    struct stat st {};
    ASSERT_EQ(::stat((work_.path() / folder).c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_TRUE(fs::is_empty(work_.path() / "cwd"));
  EXPECT_EQ(TAsciiIniFile(SettingsFilePath()).ReadInteger(kSection, "Pos_LEFT", 0), 40);
}

// An existing home folder keeps its mode; only the missing folders are made.
TEST_F(SettingsPathInProcess, ExistingFoldersKeepTheirMode) {
  fs::create_directories(work_.path() / "xdg");
  fs::permissions(work_.path() / "xdg", fs::perms(0755));
  ::setenv("XDG_CONFIG_HOME", (work_.path() / "xdg").c_str(), 1);
  TAsciiIniFile ini(SettingsFilePath());
  ini.WriteBool(kSection, "MesUnits", false);
  ini.Close();
  EXPECT_TRUE(fs::is_regular_file(work_.path() / "xdg/varno/VARNO.INI"));
  EXPECT_EQ(fs::status(work_.path() / "xdg").permissions(), fs::perms(0755));
  EXPECT_FALSE(fs::exists(work_.path() / "home"));
}

// A VARNO.INI in the current directory, even an unreadable thing of that name, is the file;
// --settings names another one outright.
TEST_F(SettingsPathInProcess, CurrentDirectoryFileAndExplicitFile) {
  fs::create_directory("VARNO.INI");
  EXPECT_EQ(SettingsFilePath(), "VARNO.INI");
  EXPECT_THROW(TAsciiIniFile(SettingsFilePath()).ReadString(kSection, "x", ""), EInOutError);
  std::string error;
  ASSERT_TRUE(UseSettingsOption("other.ini", error)) << error;
  EXPECT_EQ(SettingsFilePath(), "other.ini");
}

// A folder that cannot be made is reported like any other write failure, naming the file.
TEST_F(SettingsPathInProcess, UnmakeableFolderIsAWriteError) {
  apptest::WriteBytes((work_.path() / "home").string(), "a file where the home folder should be");
  TAsciiIniFile ini(SettingsFilePath());
  ini.WriteInteger(kSection, "Pos_LEFT", 1);
  try {
    ini.UpdateFile();
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write ini-file " + homeIni() + ": Not a directory.");
  }
  EXPECT_TRUE(ini.Modified());
}

}  // namespace

// A VARNO.INI that someone else could have put or changed (here: one that group and others may
// write) is not used, whether found in the current directory or named by --settings: the
// settings are those in the user's config folder, and the refusal is said with the reason.
TEST_F(SettingsPathInProcess, AFileOthersMayWriteIsRefusedForTheConfigFolder) {
  const struct {
    const char* name;
    const char* option;  // --settings=, or none
  } cases[] = {{"VARNO.INI", nullptr}, {"other.ini", "other.ini"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    apptest::WriteBytes(c.name, "[Settings]\r\nPos_LEFT=77\r\n");
    ::chmod(c.name, 0666);
    std::string error;
    if (c.option) {
      ASSERT_TRUE(UseSettingsOption(c.option, error)) << error;
    }
    EXPECT_EQ(SettingsFilePath(), homeIni());
    const std::vector<SettingsWarning> warnings = SettingsWarnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().brief, std::string("Not used: ") + c.name);
    EXPECT_EQ(warnings.back().text, std::string("Settings file ") + c.name +
                                   " not used: it may be written by group and others; the settings are in " +
                                   homeIni());
    // Made safe, the same file is used again.
    ::chmod(c.name, 0644);
    EXPECT_EQ(SettingsFilePath(), c.name);
  }
}

// Refused here and no home folder anywhere: no settings file at all. The defaults apply, and a
// write-back fails with its message, leaving nothing in the current folder.
TEST_F(SettingsPathInProcess, ARefusedFileWithoutAnyHomeMeansNoFile) {
  const SettingsLookup noHome{{}, false, "", "", {}};
  EXPECT_EQ(SettingsFilePathFor(noHome, false), "VARNO.INI");
  ASSERT_EQ(SettingsFilePathFor(noHome, true), "");
  TAsciiIniFile ini(SettingsFilePathFor(noHome, true));
  EXPECT_EQ(ini.ReadInteger(kSection, "Pos_LEFT", 5), 5);
  ini.WriteInteger(kSection, "Pos_LEFT", 40);
  EXPECT_THROW(ini.UpdateFile(), EInOutError);
  EXPECT_TRUE(fs::is_empty(work_.path() / "cwd"));
}
