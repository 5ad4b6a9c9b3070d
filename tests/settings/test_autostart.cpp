// SPDX-License-Identifier: GPL-3.0-or-later
// The autostart entry as a session reads it: written, read back, switched off by the user,
// removed; the program's path quoted as the Exec key quotes; a link in its place replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Autostart.h"

namespace {

// The id names the entry's file, config/autostart/<id>.desktop, and is also what the Icon key is
// expected to hold.
constexpr const char* kId = "io.github.varno.Varno";

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place and creates the directory; on failure the
    // ASSERT ends SetUp and the test body does not run.
    char pattern[] = "/tmp/varno-autostart-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    // The first WriteAutostart therefore has to create both parent directories itself.
    path = dir + "/config/autostart/" + kId + ".desktop";  // folders not there yet
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Read() const {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string dir, path;
};

TEST_F(AutostartTest, WrittenReadBackAndRemoved) {
  std::string error;
  // With no file present the entry reads as Off.
  EXPECT_EQ(ReadAutostart(path), AutostartChoice::Off);
  struct Case {
    AutostartChoice choice;
    const char* execLine;
  };
  // Both cases write to the same path, so the second write has to replace the first entry; only
  // MiniWindow adds the MINI argument.
  for (const Case& c : {Case{AutostartChoice::MiniWindow, "Exec=/usr/bin/varno MINI\n"},
                        Case{AutostartChoice::MainWindow, "Exec=/usr/bin/varno\n"}}) {
    ASSERT_TRUE(WriteAutostart(path, c.choice, "/usr/bin/varno", kId, error)) << error;
    EXPECT_EQ(ReadAutostart(path), c.choice);
    const std::string text = Read();
    // rfind with a start of 0 only matches at offset 0, so this checks that the file begins with
    // the group header and the Type line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << text;
    EXPECT_NE(text.find(c.execLine), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Icon=") + kId + "\n"), std::string::npos) << text;
  }
  // Off removes the file instead of writing a disabled entry.
  ASSERT_TRUE(WriteAutostart(path, AutostartChoice::Off, "/usr/bin/varno", kId, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(WriteAutostart(path, AutostartChoice::Off, "/usr/bin/varno", kId, error)) << "already off: " << error;
}

TEST_F(AutostartTest, AnEntryTheUserSwitchedOffCountsAsOff) {
  std::string error;
  // Each round rewrites the entry, which drops the line appended in the round before; each line
  // alone must turn a MainWindow entry into Off.
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    ASSERT_TRUE(WriteAutostart(path, AutostartChoice::MainWindow, "/usr/bin/varno", kId, error)) << error;
    std::ofstream(path, std::ios::app) << line << "\n";
    EXPECT_EQ(ReadAutostart(path), AutostartChoice::Off) << line;
  }
  // A MINI in another group is not the entry's.
  std::ofstream(path) << "[Desktop Entry]\nExec=varno\n[Desktop Action x]\nExec=varno MINI\n";
  EXPECT_EQ(ReadAutostart(path), AutostartChoice::MainWindow);
}

// A plain path stays bare; a space needs double quotes; inside quotes $, " and ` each get a
// backslash that is doubled again, so $ becomes two backslashes then $; % is doubled without
// quoting.
TEST(AutostartExecLine, QuotesWhatTheExecKeyGivesAMeaning) {
  struct Case {
    const char* program;
    const char* exec;
  };
  for (const Case& c : {Case{"/usr/bin/varno", "/usr/bin/varno MINI"},
                        Case{"/home/me/my tools/varno", "\"/home/me/my tools/varno\" MINI"},
                        Case{"/opt/$x/va\"r`no", "\"/opt/\\\\$x/va\\\\\"r\\\\`no\" MINI"},
                        Case{"/opt/100%/varno", "/opt/100%%/varno MINI"}}) {
    EXPECT_EQ(AutostartExec(c.program, AutostartChoice::MiniWindow), c.exec) << c.program;
  }
}

TEST_F(AutostartTest, ALinkInItsPlaceIsReplacedNotWrittenThrough) {
  std::string error;
  std::filesystem::create_directories(dir + "/config/autostart");
  const std::string victim = dir + "/victim";
  std::ofstream(victim) << "keep me\n";
  // The entry's path is now a link to a file that holds other data.
  std::filesystem::create_symlink(victim, path);
  // The write has to remove the link and put a regular file in its place, not follow the link into
  // the victim.
  ASSERT_TRUE(WriteAutostart(path, AutostartChoice::MainWindow, "/usr/bin/varno", kId, error)) << error;
  std::ifstream in(victim);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(ReadAutostart(path), AutostartChoice::MainWindow);
}

}  // namespace
