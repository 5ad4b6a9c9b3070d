// SPDX-License-Identifier: GPL-3.0-or-later
// Files from outside: the ownership and permission check, the look before the open, the
// write-back that follows only the user's own links, AlarmCommand only from a trusted file,
// and texts from outside made safe to print.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "AlarmSettings.h"
#include "AppTestSupport.h"
#include "FileTrust.h"
#include "IniFile.h"
#include "MessageText.h"
#include "OutsideFile.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"

using apptest::ReadBytes;
using apptest::TempDir;
using apptest::WriteBytes;
namespace fs = std::filesystem;

namespace {

bool IsRoot() { return ::geteuid() == 0; }

// As root the check is made for a user of the test's own (kUser) and files are given to it or
// to another one (kOther); otherwise for the user running the tests, and the cases that need
// a file of another user's are skipped.
constexpr uid_t kUser = 4242;
constexpr uid_t kOther = 4343;

uid_t CheckedUser() { return IsRoot() ? kUser : ::getuid(); }

void Own(const std::string& path, uid_t owner) {
  if (IsRoot()) {
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
  }
}

// One layout: dir/ (the folder), dir/VARNO.INI, and dir/real/ for link targets.
struct TrustCase {
  const char* name;
  bool needsRoot;
  std::function<void(const std::string& dir)> prepare;
  std::optional<std::string> problem;  // a part of the reason, or nothing for a trusted file
};

// Gives the folder, its subfolder and every entry to the checked user, with safe modes.
void OwnAll(const std::string& dir) {
  ::chmod(dir.c_str(), 0700);
  Own(dir, CheckedUser());
  for (const auto& entry : fs::recursive_directory_iterator(dir)) Own(entry.path().string(), CheckedUser());
}

void MakeIni(const std::string& dir, mode_t mode = 0644) {
  WriteBytes(dir + "/VARNO.INI", "[Settings]\r\nAlarmCommand=/bin/true\r\n");
  ::chmod((dir + "/VARNO.INI").c_str(), mode);
  OwnAll(dir);
}

void MakeLinkToReal(const std::string& dir, uid_t linkOwner, uid_t targetOwner) {
  fs::create_directory(dir + "/real");
  WriteBytes(dir + "/real/varno.ini", "[Settings]\r\n");
  ::chmod((dir + "/real/varno.ini").c_str(), 0644);
  fs::create_symlink("real/varno.ini", dir + "/VARNO.INI");
  OwnAll(dir);
  Own(dir + "/VARNO.INI", linkOwner);
  Own(dir + "/real/varno.ini", targetOwner);
}

const TrustCase kTrustCases[] = {
    {"OwnFileInOwnFolder", false, [](const std::string& d) { MakeIni(d); }, std::nullopt},
    {"RootsFileInOwnFolder", true,
     [](const std::string& d) {
       MakeIni(d);
       Own(d + "/VARNO.INI", 0);
     },
     std::nullopt},
    {"FileOfAnotherUser", true,
     [](const std::string& d) {
       MakeIni(d);
       Own(d + "/VARNO.INI", kOther);
     },
     "it belongs to another user (uid 4343)"},
    {"GroupWritableFile", false, [](const std::string& d) { MakeIni(d, 0664); }, "it may be written by group"},
    {"OtherWritableFile", false, [](const std::string& d) { MakeIni(d, 0646); }, "it may be written by others"},
    {"OtherWritableFolder", false,
     [](const std::string& d) {
       MakeIni(d);
       ::chmod(d.c_str(), 0757);
     },
     "may be written by others"},
    // Others may not remove the file from a sticky folder, but they may put one there first.
    {"StickySharedFolder", false,
     [](const std::string& d) {
       MakeIni(d);
       ::chmod(d.c_str(), 01777);
     },
     "may be written by group and others"},
    {"FolderOfAnotherUser", true,
     [](const std::string& d) {
       MakeIni(d);
       Own(d, kOther);
     },
     "belongs to another user (uid 4343)"},
    {"MissingFileInOwnFolder", false, [](const std::string& d) { OwnAll(d); }, std::nullopt},
    {"MissingFileInSharedFolder", false,
     [](const std::string& d) {
       OwnAll(d);
       ::chmod(d.c_str(), 01777);
     },
     "may be written by group and others"},
    {"OwnSymlinkToOwnFile", false, [](const std::string& d) { MakeLinkToReal(d, CheckedUser(), CheckedUser()); },
     std::nullopt},
    {"ForeignSymlink", true, [](const std::string& d) { MakeLinkToReal(d, kOther, CheckedUser()); },
     "it is a symbolic link that belongs to another user (uid 4343)"},
    {"OwnSymlinkToAFileOfAnotherUser", true, [](const std::string& d) { MakeLinkToReal(d, CheckedUser(), kOther); },
     "real/varno.ini belongs to another user"},
    {"OwnSymlinkIntoASharedFolder", false,
     [](const std::string& d) {
       MakeLinkToReal(d, CheckedUser(), CheckedUser());
       ::chmod((d + "/real").c_str(), 0777);
     },
     "real/varno.ini: its folder"},
};

class TrustTable : public ::testing::TestWithParam<TrustCase> {};

TEST_P(TrustTable, FileAndFolderMustBeTheUsersAndWritableByNobodyElse) {
  const TrustCase& c = GetParam();
  if (c.needsRoot && !IsRoot()) GTEST_SKIP() << "needs root to give files to other users";
  TempDir work;
  const std::string dir = work.file("d");
  fs::create_directory(dir);
  c.prepare(dir);
  const std::optional<std::string> problem = DistrustOf(dir + "/VARNO.INI", CheckedUser());
  if (!c.problem) {
    EXPECT_EQ(problem, std::nullopt);
  } else {
    ASSERT_TRUE(problem.has_value()) << "trusted";
    EXPECT_NE(problem->find(*c.problem), std::string::npos) << *problem;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrustTable, ::testing::ValuesIn(kTrustCases),
                         [](const ::testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

// The write-back follows the user's own link (a dotfile manager's) and never another user's:
// a link planted in a shared folder must not turn Exit into a write over the file it names.
TEST(WriteBack, FollowsOnlyTheUsersOwnSymbolicLinks) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to make a link of another user's";
  for (const bool foreign : {false, true}) {
    SCOPED_TRACE(foreign ? "another user's link" : "own link");
    TempDir work;
    const std::string precious = work.file("bashrc");
    WriteBytes(precious, "echo hello\n");
    const std::string link = work.file("VARNO.INI");
    fs::create_symlink(precious, link);
    if (foreign) {
      ASSERT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
    }
    TAsciiIniFile ini(link);
    ini.WriteInteger(kSection, "Pos_LEFT", 300);
    if (foreign) {
      try {
        ini.UpdateFile();
        ADD_FAILURE() << "written through another user's link";
      } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("symbolic link that belongs to another user"), std::string::npos)
            << e.what();
      }
      EXPECT_EQ(ReadBytes(precious), "echo hello\n");
    } else {
      ini.UpdateFile();
      // The line before any header is kept in front (the reader's leading block).
      EXPECT_EQ(ReadBytes(precious), "echo hello=\r\n\r\n[Settings]\r\n\r\nPos_LEFT=300\r\n\r\n");
    }
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  }
}

// Keys that run a program are read only from a file that passes the check; the others still
// load from it, so a window whose own config folder is loose stays usable.
TEST(AlarmCommandKey, ReadOnlyFromATrustedFile) {
  TempDir work;
  const std::string dir = work.file("d");
  fs::create_directory(dir);
  const std::string path = dir + "/VARNO.INI";
  const std::string marker = "/bin/echo marker-" + std::to_string(::getpid());
  WriteBytes(path, "[Settings]\r\nAlarmCommand=" + marker + "\r\nFan1Min=900\r\n");
  ::chmod(dir.c_str(), 0700);
  for (const mode_t mode : {0600, 0620, 0606}) {
    SCOPED_TRACE(mode);
    ::chmod(path.c_str(), mode);
    TAlarmSettings settings;
    const TAsciiIniFile ini(path);
    LoadAlarmSettings(ini, settings);
    EXPECT_EQ(settings.FanMin[0].load(), 900);
    if (mode == 0600) {
      EXPECT_EQ(ini.Distrust(), std::nullopt);
      EXPECT_EQ(settings.AlarmCommand(), marker);
    } else {
      ASSERT_TRUE(ini.Distrust().has_value());
      EXPECT_EQ(settings.AlarmCommand(), "");
      const std::vector<SettingsWarning> warnings = SettingsWarnings();
      ASSERT_FALSE(warnings.empty());
      EXPECT_EQ(warnings.back().text, "AlarmCommand in " + path + " not used: " + *ini.Distrust());
      EXPECT_EQ(warnings.back().brief, "AlarmCommand not used");
    }
  }
}

// The opens a watch on the folder sees: a FIFO, a device or a directory is only looked at.
std::set<std::string> OpenedIn(int watch) {
  std::set<std::string> names;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_OPEN) != 0 && event->len > 0) names.insert(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return names;
}

TEST(RegularFileOpen, AnythingButARegularFileIsNeverOpened) {
  TempDir work;
  const std::string dir = work.path().string();
  WriteBytes(work.file("regular"), "text");
  fs::create_symlink("regular", work.file("link"));
  fs::create_directory(work.file("folder"));
  ASSERT_EQ(::mkfifo(work.file("fifo").c_str(), 0600), 0);
  // The zero device's numbers; only root may make a device node.
  const bool device = IsRoot() && ::mknod(work.file("zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_OPEN), 0);

  const struct {
    const char* name;
    int error;  // 0: opened
  } cases[] = {{"regular", 0}, {"link", 0}, {"missing", ENOENT}, {"folder", EISDIR}, {"fifo", EINVAL}, {"zero", EINVAL}};
  for (const auto& c : cases) {
    if (std::string(c.name) == "zero" && !device) continue;
    SCOPED_TRACE(c.name);
    RegularFile file = RegularFile::Open(work.file(c.name), O_RDONLY);
    EXPECT_EQ(file.IsOpen(), c.error == 0);
    EXPECT_EQ(file.Error(), c.error) << file.Reason();
    if (c.error == EINVAL || c.error == EISDIR) {
      EXPECT_EQ(file.Reason(), "not a regular file");
    }
    // Writing (the history file) looks first as well, and makes a missing file.
    RegularFile writer = RegularFile::Open(work.file(c.name), O_WRONLY | O_APPEND | O_CREAT, 0600);
    EXPECT_EQ(writer.IsOpen(), c.error == 0 || c.error == ENOENT);
    if (c.error == ENOENT) fs::remove(work.file(c.name));
  }
  const std::set<std::string> opened = OpenedIn(watch);
  EXPECT_EQ(opened, (std::set<std::string>{"regular", "missing"})) << "only regular files (and the link's target)";
  ::close(watch);
}

TEST(RegularFileOpen, ReadsAtMostTheLimit) {
  TempDir work;
  WriteBytes(work.file("f"), std::string(1000, 'x'));
  int error = 0;
  std::string reason;
  EXPECT_EQ(ReadRegularFile(work.file("f"), 1000, error, reason), std::string(1000, 'x'));
  EXPECT_EQ(ReadRegularFile(work.file("f"), 999, error, reason), std::nullopt);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(reason, "larger than 999 bytes");
}

TEST(TextForMessage, EscapesControlCharactersAndBoundsTheLength) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string shown;
  } cases[] = {
      {"it87", kWholeText, "it87"},
      {"evil\x1b[31m\n\x7f\\", kWholeText, "evil\\x1b[31m\\x0a\\x7f\\\\"},
      {"+3.3V \xC2\xB0" "C", kWholeText, "+3.3V \xC2\xB0" "C"},  // UTF-8 stays
      {"csi\xC2\x9b" "2J", kWholeText, "csi\\xc2\\x9b2J"},         // a C1 control does not
      {"abcdef", 3, "abc..."},
      {"abc", 3, "abc"},
      {"\xC2\xB0\xC2\xB0\xC2\xB0", 2, "\xC2\xB0\xC2\xB0..."},
      {std::string(1 << 20, '\x01'), 4, "\\x01\\x01\\x01\\x01..."},
  };
  for (const auto& c : cases) EXPECT_EQ(TextForMessage(c.text, c.limit), c.shown) << c.text.substr(0, 20);
}

}  // namespace
