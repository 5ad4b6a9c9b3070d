// SPDX-License-Identifier: GPL-3.0-or-later
// The history file: its CSV lines, where it goes, what it refuses, how trouble is told, and the
// monitoring thread writing it minute by minute on a clock the test runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "HistoryFile.h"
#include "IniFile.h"
#include "MonitorState.h"
#include "SettingsRecord.h"
#include "TLMThread.h"
#include "Unit1.h"
#include "Unit3.h"

namespace {

// NaN marks a reading without a value; the CSV line writes it as an empty field, while a literal
// "nan" in a line makes the parser refuse it.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
// One minute in milliseconds. The fixtures space their minutes by this from kWallMs, so minute n
// sits n minutes after it.
constexpr std::int64_t kMinuteMs = 60'000;
// 2026-12-13 08:41:07 UTC.
constexpr std::int64_t kWallMs = 1'797'151'267'000;

// A minute with the same triple in every reading of a kind.
HistoryStore::Sample MinuteOf(std::int64_t wallMs, HistoryStore::Triple temp, HistoryStore::Triple fan,
                              HistoryStore::Triple volt) {
  // The kind of each entry in kReadingTable picks the triple. Temperatures get temp, fans get fan,
  // and every other kind gets volt, so one call fills every column of a line.
  HistoryStore::Sample s;
  s.wallMs = wallMs;
  for (const ReadingInfo& info : kReadingTable)
    s.values[IndexOf(info.id)] = info.kind == ReadingKind::Temperature ? temp : info.kind == ReadingKind::Fan ? fan : volt;
  return s;
}

// Takes a line that ends in '\n'; the substr drops that last character before splitting on commas.
std::vector<std::string> FieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line.substr(0, line.size() - 1));
  while (std::getline(in, field, ',')) fields.push_back(field);
  // std::getline yields no final empty field, so a line ending ",\n" gets it back here. For
  // example, "a,,\n" splits into "a" and "", and this adds the third, empty field.
  if (!line.empty() && line[line.size() - 2] == ',') fields.emplace_back();
  return fields;
}

// Binary mode returns the bytes as written, including a last line without a newline.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lines come back without their '\n'. An unterminated last part is still returned, which is how
// the tests see a cut line. Comparisons with HistoryCsvLine add the '\n' back.
std::vector<std::string> LinesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadAll(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- The lines -------------------------------------------------------------------------------

TEST(HistoryCsv, HeaderNamesThreeColumnsPerReadingInTableOrder) {
  // One "time" column, then min, avg and max for each reading in table order, so index 3 *
  // kReadingCount is the last reading's maximum.
  const std::string header = HistoryCsvHeader();
  ASSERT_EQ(header.back(), '\n');
  const std::vector<std::string> fields = FieldsOf(header);
  ASSERT_EQ(fields.size(), 1 + 3 * kReadingCount);
  EXPECT_EQ(fields[0], "time");
  EXPECT_EQ(fields[1], "cpu_temp_min");
  EXPECT_EQ(fields[2], "cpu_temp_avg");
  EXPECT_EQ(fields[3], "cpu_temp_max");
  EXPECT_EQ(fields[4], "mb_temp_min");
  EXPECT_EQ(fields[3 * kReadingCount], "v5m_max");
}

// One formatting case: utcOffset is in seconds east of UTC, and expected is the whole line
// including its '\n'.
struct LineCase {
  const char* name;
  HistoryStore::Sample minute;
  int utcOffset;
  const char* expected;
};

// Lets gtest print a case by its name rather than as the struct's raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

// Temperatures and fans have values, and all voltages are blank except V12 and V5M; MbTemp is
// cleared too. The expected line shows 45.25 as 45.2 and 2012.6 as 2013: one decimal for
// temperatures, whole numbers for fans.
HistoryStore::Sample WithGaps() {
  HistoryStore::Sample s = MinuteOf(kWallMs, {41, 45.25f, 52}, {1980, 2012.6f, 2045}, {kNone, kNone, kNone});
  s.values[IndexOf(ReadingId::MbTemp)] = {kNone, kNone, kNone};
  s.values[IndexOf(ReadingId::V12)] = {11.856f, 11.9f, 12.16f};
  s.values[IndexOf(ReadingId::V5M)] = {-5.104f, -5.0f, -4.9f};
  return s;
}

// The extra 999 ms must vanish from the written time. Values such as -0.04 and -0.0004 round to
// zero, and the expected line shows them as "0.0" and "0.000", never with a minus sign.
HistoryStore::Sample SmallNegatives() {
  HistoryStore::Sample s = MinuteOf(kWallMs + 999, {-0.04f, -0.5f, -12.36f}, {0, 0.4f, 0}, {-0.0004f, -12.0f, 0});
  return s;
}

class HistoryCsvLines : public ::testing::TestWithParam<LineCase> {};

// The line is parsed without its newline, as read from the file. The parsed time is cut to whole
// seconds, so kWallMs + 999 comes back as kWallMs. Formatting the parsed minute again must give
// the identical line.
TEST_P(HistoryCsvLines, AreTheMinutesStartAndThreeNumbersPerReading) {
  const LineCase& c = GetParam();
  const std::string line = HistoryCsvLine(c.minute, c.utcOffset);
  EXPECT_EQ(line, c.expected);
  EXPECT_EQ(FieldsOf(line).size(), FieldsOf(HistoryCsvHeader()).size()) << "every line has the header's columns";
  // Read back, the minute gives the same line: its time to the second and its values as written.
  const std::optional<HistoryStore::Sample> back = ParseHistoryCsvLine(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->wallMs, c.minute.wallMs / 1000 * 1000);
  EXPECT_EQ(HistoryCsvLine(*back, c.utcOffset), line);
}

// The offsets are +1 h, 0, -5 h and -15:30; the last one moves the local date back a day. Voltages
// are written with three decimals, so 3.3125 comes out as 3.312.
INSTANTIATE_TEST_SUITE_P(
    Minutes, HistoryCsvLines,
    ::testing::Values(
        LineCase{"EveryReadingAtPlusOneHour",
                 MinuteOf(kWallMs, {38, 39.5f, 41}, {2000, 2010.5f, 2050}, {3.296f, 3.3125f, 3.344f}), 3600,
                 "2026-12-13T09:41:07+01:00,38.0,39.5,41.0,38.0,39.5,41.0,2000,2010,2050,2000,2010,2050,2000,2010,"
                 "2050,3.296,3.312,3.344,3.296,3.312,3.344,3.296,3.312,3.344,3.296,3.312,3.344,3.296,3.312,3.344,"
                 "3.296,3.312,3.344\n"},
        LineCase{"ReadingsWithoutValueAreEmptyFields", WithGaps(), 0,
                 "2026-12-13T08:41:07+00:00,41.0,45.2,52.0,,,,1980,2013,2045,1980,2013,2045,1980,2013,2045,,,,,,,,,,"
                 "11.856,11.900,12.160,,,,-5.104,-5.000,-4.900\n"},
        LineCase{"NoValueAllMinute",
                 MinuteOf(kWallMs, {kNone, kNone, kNone}, {kNone, kNone, kNone}, {kNone, kNone, kNone}), -5 * 3600,
                 "2026-12-13T03:41:07-05:00,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n"},
        LineCase{"HalfHourOffsetAcrossMidnightAndNoMinusZero", SmallNegatives(), -(15 * 3600 + 30 * 60),
                 "2026-12-12T17:11:07-15:30,0.0,-0.5,-12.4,0.0,-0.5,-12.4,0,0,0,0,0,0,0,0,0,0.000,-12.000,0.000,"
                 "0.000,-12.000,0.000,0.000,-12.000,0.000,0.000,-12.000,0.000,0.000,-12.000,0.000,0.000,-12.000,"
                 "0.000\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// TZ is put back before any assertion runs, so a failing check cannot leave the process in another
// zone. Winter is expected at +1 h and the date 180 days earlier at +2 h.
TEST(HistoryCsv, LocalOffsetFollowsTheTimeZoneAndItsSummerTime) {
  const char* saved = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer getenv returned.
  const std::string previous = saved ? saved : "";
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  const int winter = LocalUtcOffsetSeconds(kWallMs);
  const int summer = LocalUtcOffsetSeconds(kWallMs - 180LL * 24 * 3600 * 1000);
  if (saved) ::setenv("TZ", previous.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  // Both offsets at zero means the zone was not found, so the test is skipped rather than failed.
  if (winter == 0 && summer == 0) GTEST_SKIP() << "no time zone data on this machine";
  EXPECT_EQ(winter, 3600);
  EXPECT_EQ(summer, 7200);
}

// A line the parser must reject; name labels the case.
struct ParseCase {
  const char* name;
  std::string line;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

// A valid line at +01:00 without its newline, the form ParseHistoryCsvLine is given. The
// replacements below each break exactly one part of it.
std::string GoodLine() {
  const std::string line = HistoryCsvLine(MinuteOf(kWallMs, {38, 39.5f, 41}, {2000, 2010, 2050}, {3.3f, 3.3f, 3.3f}), 3600);
  return line.substr(0, line.size() - 1);
}

// Replaces the first occurrence only. `what` must occur in text, because std::string::replace
// throws std::out_of_range at position npos.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  text.replace(text.find(what), what.size(), with);
  return text;
}

class HistoryCsvNotAMinute : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HistoryCsvNotAMinute, IsSkipped) { EXPECT_FALSE(ParseHistoryCsvLine(GetParam().line)); }

// A triple is either all empty or all numbers, so one blank of three is refused. A number must be
// finite and end at its comma. The time needs the 'T', a valid month and an offset. An over-long
// line is refused as a whole.
INSTANTIATE_TEST_SUITE_P(
    Lines, HistoryCsvNotAMinute,
    ::testing::Values(ParseCase{"Header", HistoryCsvHeader().substr(0, HistoryCsvHeader().size() - 1)},
                      ParseCase{"Empty", ""},
                      ParseCase{"CutShort", GoodLine().substr(0, GoodLine().rfind(','))},
                      ParseCase{"OneFieldMore", GoodLine() + ",1.0"},
                      ParseCase{"OneOfThreeEmpty", Replaced(GoodLine(), ",38.0,39.5,41.0,", ",38.0,,41.0,")},
                      ParseCase{"NotANumber", Replaced(GoodLine(), ",38.0,", ",nan,")},
                      ParseCase{"Infinite", Replaced(GoodLine(), ",38.0,", ",inf,")},
                      ParseCase{"Comma", Replaced(GoodLine(), ",38.0,", ",38,5,")},
                      ParseCase{"TrailingJunk", Replaced(GoodLine(), ",38.0,", ",38.0x,")},
                      ParseCase{"NoOffset", Replaced(GoodLine(), "+01:00", "")},
                      ParseCase{"SpaceForT", Replaced(GoodLine(), "T09", " 09")},
                      ParseCase{"Month13", Replaced(GoodLine(), "2026-12-", "2026-13-")},
                      ParseCase{"HugeLine", GoodLine() + std::string(5000, ' ')}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// 08:41:07Z is the same instant as 09:41:07+01:00, so the parsed time must equal kWallMs.
TEST(HistoryCsv, UtcWithZIsReadToo) {
  const auto minute = ParseHistoryCsvLine(Replaced(GoodLine(), "T09:41:07+01:00", "T08:41:07Z"));
  ASSERT_TRUE(minute);
  EXPECT_EQ(minute->wallMs, kWallMs);
}

// ---- Where the file goes ---------------------------------------------------------------------

struct PathCase {
  // The case name, used for the test's label.
  const char* name;
  // The HistoryFile value as written in the settings.
  const char* setting;
  // The settings file's path; a relative one counts from the current folder.
  const char* settingsFile;
  const char* home;    // nullptr: $HOME unset
  const char* expected;  // nullptr: refused
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class HistoryPath : public ::testing::TestWithParam<PathCase> {};

// On refusal the error text must not be empty. The `<< *path` message is only built when the check
// fails, and then path holds a value.
TEST_P(HistoryPath, IsResolvedAgainstTheSettingsFolderOrHome) {
  const PathCase& c = GetParam();
  std::string error;
  const std::optional<std::string> path = ResolveHistoryFilePath(c.setting, c.settingsFile, c.home, error);
  if (c.expected == nullptr) {
    EXPECT_FALSE(path) << *path;
    EXPECT_FALSE(error.empty());
  } else {
    ASSERT_TRUE(path) << error;
    EXPECT_EQ(*path, c.expected);
  }
}

// A relative name lands in the settings file's folder, or stays as given when that path has no
// folder. "~/" takes $HOME without doubling a trailing slash, and "~name" is an ordinary name. A
// missing, relative or empty $HOME refuses a tilde, and so does an empty setting.
INSTANTIATE_TEST_SUITE_P(
    Settings, HistoryPath,
    ::testing::Values(
        PathCase{"Absolute", "/var/tmp/h.csv", "/home/u/.config/varno/VARNO.INI", "/home/u", "/var/tmp/h.csv"},
        PathCase{"RelativeBesideTheSettingsFile", "history.csv", "/home/u/.config/varno/VARNO.INI", "/home/u",
                 "/home/u/.config/varno/history.csv"},
        PathCase{"RelativeSubfolder", "logs/h.csv", "/etc/VARNO.INI", nullptr, "/etc/logs/h.csv"},
        PathCase{"SettingsInTheCurrentFolder", "h.csv", "VARNO.INI", "/home/u", "h.csv"},
        PathCase{"SettingsGivenRelative", "h.csv", "conf/my.ini", "/home/u", "conf/h.csv"},
        PathCase{"TildeIsHome", "~/varno/h.csv", "/etc/VARNO.INI", "/home/u", "/home/u/varno/h.csv"},
        PathCase{"TildeWithHomeEndingInSlash", "~/h.csv", "/etc/VARNO.INI", "/root/", "/root/h.csv"},
        PathCase{"TildeOfAnotherUserIsAPlainName", "~bob/h.csv", "/etc/VARNO.INI", "/home/u", "/etc/~bob/h.csv"},
        PathCase{"TildeWithoutHome", "~/h.csv", "/etc/VARNO.INI", nullptr, nullptr},
        PathCase{"TildeWithRelativeHome", "~/h.csv", "/etc/VARNO.INI", "home/u", nullptr},
        PathCase{"TildeWithEmptyHome", "~/h.csv", "/etc/VARNO.INI", "", nullptr},
        PathCase{"Empty", "", "/etc/VARNO.INI", "/home/u", nullptr}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(HistoryPathLimit, ANameLongerThanAPathIsRefused) {
  std::string error;
  // 5000 characters, longer than a path may be, must be refused with a message rather than
  // truncated.
  EXPECT_FALSE(ResolveHistoryFilePath(std::string(5000, 'a'), "/etc/VARNO.INI", "/root", error));
  EXPECT_FALSE(error.empty());
}

// ---- The file --------------------------------------------------------------------------------

class HistoryFileTest : public ::testing::Test {
 protected:
  // A name inside this test's temporary folder, which QTemporaryDir removes with its contents.
  std::string Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }
  // Minute n lies n minutes after kWallMs with a CPU minimum of 40 + n, so lines can be told
  // apart. For example, Minute(1) holds ",41.0,41.0,42.0," for the CPU.
  static HistoryStore::Sample Minute(int n) {
    return MinuteOf(kWallMs + n * kMinuteMs, {40.0f + n, 41, 42}, {1000, 1000, 1000}, {5, 5, 5});
  }
  QTemporaryDir dir_;
};

// Open returns nullopt on success and a message otherwise. Each HistoryFile is scoped so it is
// destroyed before the file is checked, and the second one stands for a later run that must not
// repeat the header.
TEST_F(HistoryFileTest, ANewFileGetsTheHeaderAnOldOneOnlyLines) {
  const std::string path = Path("h.csv");
  {
    HistoryFile file(path);
    EXPECT_EQ(file.Open(), std::nullopt);
    EXPECT_EQ(file.Append(Minute(0)), std::nullopt);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner may read or write the new file.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the readings are the user's own";
  {
    HistoryFile file(path);  // the next run
    EXPECT_EQ(file.Open(), std::nullopt);
    EXPECT_EQ(file.Append(Minute(1)), std::nullopt);
  }
  const std::vector<std::string> lines = LinesOf(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0] + "\n", HistoryCsvHeader());
  // rfind at position 0 checks that the line starts with the minute's local date.
  EXPECT_EQ(lines[1].rfind("2026-12-13T", 0), 0u);
  EXPECT_NE(lines[2].find(",41.0,41.0,42.0,"), std::string::npos) << lines[2];
}

// No Open is called here, so Append alone must open the file and add the header. The cut file
// keeps its half line, ended with a newline, and the new minute goes on the following line.
TEST_F(HistoryFileTest, AnEmptyFileGetsTheHeaderAndAFileCutMidLineIsEndedFirst) {
  const std::string empty = Path("empty.csv");
  std::ofstream(empty).close();
  const std::string cut = Path("cut.csv");
  // The temporary stream is flushed and closed at the end of the statement, before the loop opens
  // the file.
  std::ofstream(cut) << HistoryCsvHeader() << "2026-12-13T09:00:00+01:00,40.0,4";
  for (const std::string& path : {empty, cut}) {
    HistoryFile file(path);
    EXPECT_EQ(file.Append(Minute(0)), std::nullopt);
  }
  const std::vector<std::string> emptyLines = LinesOf(empty);
  ASSERT_EQ(emptyLines.size(), 2u);
  EXPECT_EQ(emptyLines[0] + "\n", HistoryCsvHeader());
  const std::vector<std::string> cutLines = LinesOf(cut);
  ASSERT_EQ(cutLines.size(), 3u);
  EXPECT_EQ(cutLines[1], "2026-12-13T09:00:00+01:00,40.0,4");
  // The expected line uses the local offset in force at that minute, as Append does.
  EXPECT_EQ(cutLines[2] + "\n", HistoryCsvLine(Minute(0), LocalUtcOffsetSeconds(Minute(0).wallMs)));
}

TEST_F(HistoryFileTest, WhatIsNotARegularFileIsRefused) {
  const std::string folder = Path("folder");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = Path("link-to-null");
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  // The std::string around "/dev/null" gives the list one element type. Each path gets one message
  // from Open and then silence from Append.
  for (const std::string& path : {folder, fifo, std::string("/dev/null"), link}) {
    HistoryFile file(path);
    const std::optional<std::string> told = file.Open();
    ASSERT_TRUE(told) << path;
    EXPECT_EQ(*told, "History file not written: " + path + ": not a regular file");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Append(Minute(0)), std::nullopt) << "told once";
  }
  struct stat st {};
  // The fifo must still be a fifo afterwards, neither replaced nor removed.
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A device named as the history file is never opened, neither to read the last day back nor
// to append (opening one can act; the zero device fed the read-back without end). A watch on
// the folder sees every open of what lies in it.
TEST_F(HistoryFileTest, ADeviceOrFifoIsNeverOpened) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> paths = {fifo};
  // The zero device's numbers; only root may make a device node.
  const std::string zero = Path("zero");
  // The device node is only tried as root; otherwise the fifo alone is checked.
  if (::geteuid() == 0 && ::mknod(zero.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0) paths.push_back(zero);
  // The watch is non-blocking, so a read with no events returns at once instead of hanging the
  // test.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // IN_OPEN on the folder reports every open of an entry in it.
  ASSERT_GE(::inotify_add_watch(watch, dir_.path().toLocal8Bit().constData(), IN_OPEN), 0);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(ReadHistoryTail(path, kWallMs).empty());
    HistoryFile file(path);
    EXPECT_EQ(file.Open(), "History file not written: " + path + ": not a regular file");
  }
  // The buffer is aligned for the inotify_event records that read fills it with.
  alignas(inotify_event) char buffer[4096];
  // Zero or -1 (EAGAIN) means no open was queued for the fifo or device.
  EXPECT_LE(::read(watch, buffer, sizeof buffer), 0) << "something in the folder was opened";
  // The watch does see an open: a regular file read back.
  std::ofstream(Path("h.csv")) << HistoryCsvHeader();
  EXPECT_TRUE(ReadHistoryTail(Path("h.csv"), kWallMs).empty());
  EXPECT_GT(::read(watch, buffer, sizeof buffer), 0);
  ::close(watch);
}

// The message ends in the system's text for the errno. Minutes appended while the folder is
// missing are dropped silently. Once the folder exists, the next Append creates the file with a
// header, and losing it again is reported once more, then silence.
TEST_F(HistoryFileTest, AMissingFolderIsToldOnceAndTheFileStartsWhenItAppears) {
  const std::string folder = Path("later");
  const std::string path = folder + "/h.csv";
  HistoryFile file(path);
  const std::optional<std::string> told = file.Open();
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, "History file not written: " + path + ": No such file or directory");
  for (int n = 0; n < 5; ++n) EXPECT_EQ(file.Append(Minute(n)), std::nullopt) << n;
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(file.Append(Minute(5)), std::nullopt);
  const std::vector<std::string> lines = LinesOf(path);
  ASSERT_EQ(lines.size(), 2u) << "the header, then the minute that could be written";
  EXPECT_EQ(lines[1] + "\n", HistoryCsvLine(Minute(5), LocalUtcOffsetSeconds(Minute(5).wallMs)));
  // Gone again: news again, once.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  // A message is truthy: the failure after a written line is news again.
  EXPECT_TRUE(file.Append(Minute(6)));
  EXPECT_EQ(file.Append(Minute(7)), std::nullopt);
}

// After a rename, the next minute goes into a new file at the path and not after the old file's
// lines. A removed file is also created anew with a header.
TEST_F(HistoryFileTest, AFileRemovedOrRenamedAwayIsStartedAnew) {
  const std::string path = Path("h.csv");
  HistoryFile file(path);
  ASSERT_EQ(file.Append(Minute(0)), std::nullopt);
  ASSERT_EQ(::rename(path.c_str(), Path("h.csv.1").c_str()), 0);  // a log rotation
  ASSERT_EQ(file.Append(Minute(1)), std::nullopt);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(file.Append(Minute(2)), std::nullopt);
  // The rotated file keeps just its header and minute 0.
  EXPECT_EQ(LinesOf(Path("h.csv.1")).size(), 2u);
  const std::vector<std::string> lines = LinesOf(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0] + "\n", HistoryCsvHeader());
}

// The file size limit of the process makes the kernel refuse a write to a regular file (EFBIG),
// as a full disk would (ENOSPC); its signal is ignored here so the write returns the error.
class FileSizeLimit {
 public:
  // Keeps the current limit and ignores SIGXFSZ, whose default action ends the process, so the
  // write returns EFBIG instead.
  FileSizeLimit() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  // Restores the limit and the previous handler, so the rest of the test run writes freely.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }
  // Changes only the soft limit, within the saved hard one; false if the kernel refuses.
  bool Set(rlim_t bytes) {
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // Puts the saved limit back while the object stays alive.
  void Lift() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  // The limit as it was at construction; both Set and Lift start from it.
  rlimit saved_{};
  // The SIGXFSZ handler to restore on destruction.
  sighandler_t previous_ = SIG_DFL;
};

TEST_F(HistoryFileTest, AFailedWriteIsToldOnceUntilALineIsWrittenAgain) {
  const std::string path = Path("h.csv");
  HistoryFile file(path);
  ASSERT_EQ(file.Open(), std::nullopt);
  ASSERT_EQ(file.Append(Minute(0)), std::nullopt);
  const off_t size = static_cast<off_t>(ReadAll(path).size());

  FileSizeLimit limit;
  // A limit equal to the current size lets no further byte be written, so the next Append fails
  // outright.
  ASSERT_TRUE(limit.Set(static_cast<rlim_t>(size)));
  const std::optional<std::string> told = file.Append(Minute(1));
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, "History file not written: " + path + ": File too large");
  // Minutes 2 to 5 fail the same way and bring no further message.
  for (int n = 2; n < 6; ++n) EXPECT_EQ(file.Append(Minute(n)), std::nullopt) << "told once";

  limit.Lift();
  EXPECT_EQ(file.Append(Minute(6)), std::nullopt);
  // A new limit at the new size makes Minute(7) fail. Minute 6 was written in between, so the
  // failure is reported again.
  ASSERT_TRUE(limit.Set(static_cast<rlim_t>(ReadAll(path).size())));
  EXPECT_TRUE(file.Append(Minute(7))) << "trouble after a written line is news again";
  limit.Lift();

  const std::vector<std::string> lines = LinesOf(path);
  // The file holds the header, minute 0 and minute 6.
  ASSERT_EQ(lines.size(), 3u) << "the minutes that could not be written are not in the file";
  EXPECT_EQ(lines[2] + "\n", HistoryCsvLine(Minute(6), LocalUtcOffsetSeconds(Minute(6).wallMs)));
}

// Twenty bytes past the current size lets part of minute 1 be written. Once the limit is lifted,
// minute 2 begins on a new line because the partial line is ended first.
TEST_F(HistoryFileTest, APartlyWrittenLineIsEndedBeforeTheNext) {
  const std::string path = Path("h.csv");
  HistoryFile file(path);
  ASSERT_EQ(file.Append(Minute(0)), std::nullopt);
  FileSizeLimit limit;
  ASSERT_TRUE(limit.Set(static_cast<rlim_t>(ReadAll(path).size() + 20)));
  EXPECT_TRUE(file.Append(Minute(1)));
  limit.Lift();
  EXPECT_EQ(file.Append(Minute(2)), std::nullopt);
  const std::vector<std::string> lines = LinesOf(path);
  // The header, minute 0, the 20 bytes of minute 1, then minute 2.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2].size(), 20u) << "the part the disk took";
  EXPECT_EQ(lines[3] + "\n", HistoryCsvLine(Minute(2), LocalUtcOffsetSeconds(Minute(2).wallMs)));
}

// ---- Read back at the start ------------------------------------------------------------------

TEST_F(HistoryFileTest, TheTailGivesTheLastDaysMinutesInOrder) {
  const std::string path = Path("h.csv");
  const std::int64_t now = kWallMs;
  // Each line is written with its own local offset, as Append writes them.
  auto line = [](std::int64_t wallMs) {
    return HistoryCsvLine(MinuteOf(wallMs, {40, 41, 42}, {1, 2, 3}, {1, 2, 3}), LocalUtcOffsetSeconds(wallMs));
  };
  {
    std::ofstream out(path);
    // Lines are kept only when within the last day, not in the future, well formed and ended.
    // Their order in the file does not matter: the result is sorted by time.
    out << HistoryCsvHeader() << line(now - 25LL * 3600 * 1000)  // older than a day
        << line(now - 3 * kMinuteMs) << "garbage,1,2\n" << line(now - 2 * kMinuteMs)
        << line(now - 10 * kMinuteMs)  // the clock was set back
        << line(now + kMinuteMs)          // from the future
        << line(now - kMinuteMs).substr(0, 60);  // cut: no line end
  }
  const std::vector<HistoryStore::Sample> minutes = ReadHistoryTail(path, now);
  ASSERT_EQ(minutes.size(), 3u);
  EXPECT_EQ(minutes[0].wallMs, now - 10 * kMinuteMs);
  EXPECT_EQ(minutes[1].wallMs, now - 3 * kMinuteMs);
  EXPECT_EQ(minutes[2].wallMs, now - 2 * kMinuteMs);
  // V5M is a voltage, so it takes the {1, 2, 3} triple and its highest value is 3.
  EXPECT_EQ(minutes[2].values[IndexOf(ReadingId::V5M)].highest, 3.f);

  // Only the file's end is read: the line it starts within is not taken.
  const std::size_t lastTwo = line(now - 3 * kMinuteMs).size() + line(now - 2 * kMinuteMs).size();
  std::ofstream(path) << HistoryCsvHeader() << line(now - 4 * kMinuteMs) << line(now - 3 * kMinuteMs)
                      << line(now - 2 * kMinuteMs);
  // Five bytes more starts the read inside the line for four minutes ago, which is dropped,
  // leaving two minutes; five bytes fewer starts inside the line for three minutes ago, leaving
  // one.
  EXPECT_EQ(ReadHistoryTail(path, now, lastTwo + 5).size(), 2u);
  EXPECT_EQ(ReadHistoryTail(path, now, lastTwo - 5).size(), 1u);
  // A missing file and a folder both give no minutes rather than an error.
  EXPECT_TRUE(ReadHistoryTail(Path("none.csv"), now).empty());
  EXPECT_TRUE(ReadHistoryTail(dir_.path().toStdString(), now).empty()) << "a folder";
}

// The past minutes lie 25 h, 3 min, 2 min and 15 s before now and 1 min after it. Only the 3 and 2
// minute ones survive; 15 s ago falls inside this run's open minute, which began 30 s ago.
TEST(HistoryStorePast, MinutesGoBeforeTheRunsOwnAndNoFurtherBackThanADay) {
  HistoryStore store;
  const std::int64_t nowSteady = 5'000'000, nowWall = kWallMs;
  Readings readings;
  readings.chipPresent = true;
  readings.Set(ReadingId::CpuTemp, 60.0);
  store.Add(readings, nowSteady - 30'000, nowWall - 30'000, HistoryStore::SlotFor(1000));  // this run's open minute
  std::vector<HistoryStore::Sample> past;
  for (const std::int64_t ago : {std::int64_t{25} * 3600 * 1000, 3 * kMinuteMs, 2 * kMinuteMs, kMinuteMs / 4, -kMinuteMs})
    past.push_back(MinuteOf(nowWall - ago, {40, 41, 42}, {1, 2, 3}, {1, 2, 3}));
  // The wall time each past minute lay before now is subtracted from nowSteady. For example, 3
  // minutes back gives 5'000'000 - 180'000 = 4'820'000.
  store.AddPastMinutes(past, nowSteady, nowWall);
  const std::vector<HistoryStore::Sample> minutes = store.Minutes();
  ASSERT_EQ(minutes.size(), 3u) << "older than a day, within this run's minute, and from the future are left out";
  EXPECT_EQ(minutes[0].steadyMs, nowSteady - 3 * kMinuteMs);
  EXPECT_EQ(minutes[0].wallMs, nowWall - 3 * kMinuteMs);
  EXPECT_EQ(minutes[1].steadyMs, nowSteady - 2 * kMinuteMs);
  EXPECT_EQ(minutes[1].values[IndexOf(ReadingId::CpuTemp)].average, 41.f);
  EXPECT_EQ(minutes[2].values[IndexOf(ReadingId::CpuTemp)].average, 60.f) << "this run's minute stays last";
}

// ---- The monitoring thread writes it ---------------------------------------------------------

// The same readings every cycle: the CPU at 50 (before TempAdj), the CPU fan without a value.
class SteadySource final : public ReadingSource {
 public:
  // Every voltage reads 3.3 and every other reading 50. FanCpu is then cleared, so its columns
  // must come out empty.
  Readings Read() override {
    Readings r;
    r.chipPresent = true;
    for (const ReadingInfo& info : kReadingTable) r.Set(info.id, info.kind == ReadingKind::Voltage ? 3.3 : 50.0);
    r[ReadingId::FanCpu] = {};
    return r;
  }
  std::string Describe() const override { return "steady"; }
};

// A clock that moves one second on at each reading of the monotonic time.
struct TestClock {
  // The counter is atomic because the monitoring thread advances it while the test may read or
  // move it.
  std::atomic<std::int64_t> steady{0};
  TLMThread::Clock Clock() {
    // The first function advances 1000 ms and returns the new value, so the first reading is 1000.
    // The wall clock is kWallMs plus the current count without advancing it, so wall and monotonic
    // time move together.
    return {[this] { return steady.fetch_add(1000) + 1000; }, [this] { return kWallMs + steady.load(); }};
  }
};

class HistoryFileThreadTest : public ::testing::Test {
 protected:
  // TempAdj 3 is expected to lift the CPU's 50 to 53.0 in the file. Settings is shared
  // process-wide, so TearDown puts both fields back to zero.
  void SetUp() override {
    Settings.TempAdj = 3;
    Settings.Update = 0;
  }
  void TearDown() override {
    Settings.TempAdj = 0;
    Settings.Update = 0;
  }
  // The settings file is placed in the temporary folder, so a relative HistoryFile value resolves
  // there. The text uses CRLF line ends.
  TAsciiIniFile Ini(const std::string& historyFile) const {
    return TAsciiIniFile::FromText(dir_.filePath(QStringLiteral("VARNO.INI")).toStdString(),
                                   "[Settings]\r\nHistoryFile=" + historyFile + "\r\n");
  }
  std::string Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }

  QTemporaryDir dir_;
  TestClock clock_;
  std::mutex mutex_;
  std::vector<std::string> told_;
  // The report callback can run on the monitoring thread, so told_ is guarded by mutex_.
  AlarmTargets Reporting() {
    AlarmTargets targets;
    targets.report = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      told_.push_back(line);
    };
    return targets;
  }
};

TEST_F(HistoryFileThreadTest, EachClosedMinuteIsALineBesideTheSettingsFile) {
  TLMThread thread(std::make_unique<SteadySource>(), PassHandoff(nullptr), Reporting(), /*createSuspended=*/true);
  thread.UseClock(clock_.Clock());
  thread.KeepHistoryFile(Ini("history.csv"));
  // Each cycle is one second on the test clock. After 150 cycles the minutes ending at 60 s and
  // 120 s are closed and the third is still open.
  for (int cycle = 0; cycle < 150; ++cycle) thread.RunCycle();  // 150 s: two minutes closed

  const std::vector<std::string> lines = LinesOf(Path("history.csv"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0] + "\n", HistoryCsvHeader());
  for (const std::string& line : {lines[1], lines[2]}) {
    const std::vector<std::string> fields = FieldsOf(line + "\n");
    ASSERT_EQ(fields.size(), 1 + 3 * kReadingCount);
    // Field 1 is the CPU minimum and field 4 the MB minimum, which gets no TempAdj.
    EXPECT_EQ(fields[1], "53.0") << "the CPU temperature with TempAdj, in °C whatever MesUnits says";
    EXPECT_EQ(fields[4], "50.0");
    EXPECT_EQ(fields[1 + 3 * IndexOf(ReadingId::FanCpu)], "");
    // Fans are written as whole numbers; voltages get three decimals.
    EXPECT_EQ(fields[1 + 3 * IndexOf(ReadingId::FanPower)], "50");
    EXPECT_EQ(fields[1 + 3 * IndexOf(ReadingId::V5M) + 2], "3.300");
  }
  EXPECT_TRUE(told_.empty());
}

TEST_F(HistoryFileThreadTest, TheNextRunStartsWithTheMinutesOfTheLast) {
  std::vector<HistoryStore::Sample> written;
  {
    TLMThread first(std::make_unique<SteadySource>(), PassHandoff(nullptr), Reporting(), /*createSuspended=*/true);
    first.UseClock(clock_.Clock());
    first.KeepHistoryFile(Ini("history.csv"));
    // 200 seconds close three minutes and leave a fourth open.
    for (int cycle = 0; cycle < 200; ++cycle) first.RunCycle();  // three minutes closed
    written = first.History()->Minutes();
    written.pop_back();  // the open minute is not in the file
  }
  ASSERT_EQ(written.size(), 3u);
  // The gap moves both clocks, since the wall time follows the monotonic count.
  clock_.steady += 10 * kMinuteMs;  // the program was not running for ten minutes

  TLMThread second(std::make_unique<SteadySource>(), PassHandoff(nullptr), Reporting(), /*createSuspended=*/true);
  second.UseClock(clock_.Clock());
  // Keeping the file reads its last day back, so the second store starts with the first run's
  // three minutes before any cycle.
  second.KeepHistoryFile(Ini("history.csv"));
  const std::vector<HistoryStore::Sample> read = second.History()->Minutes();
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    // The file keeps whole seconds, so the written times are cut to seconds before comparing.
    EXPECT_EQ(read[i].wallMs, written[i].wallMs / 1000 * 1000);
    // The wall clock and the test's monotonic clock go together here, so the minutes land where
    // they were (to the second).
    EXPECT_NEAR(static_cast<double>(read[i].steadyMs), static_cast<double>(written[i].steadyMs), 1000.0);
    EXPECT_EQ(HistoryCsvLine(read[i], 0), HistoryCsvLine(written[i], 0)) << "the values as the file keeps them";
  }
  // Seventy seconds close one new minute and open another: five minutes in the store, with the
  // open one not yet in the file.
  for (int cycle = 0; cycle < 70; ++cycle) second.RunCycle();
  EXPECT_EQ(second.History()->Minutes().size(), 5u);
  const std::vector<std::string> lines = LinesOf(Path("history.csv"));
  EXPECT_EQ(lines.size(), 5u) << "one header, three minutes, then the new run's first";
  EXPECT_TRUE(told_.empty());
}

TEST_F(HistoryFileThreadTest, NoKeyNoFile) {
  TLMThread thread(std::make_unique<SteadySource>(), PassHandoff(nullptr), Reporting(), /*createSuspended=*/true);
  thread.UseClock(clock_.Clock());
  // No HistoryFile key at all: nothing may be created in the folder and nothing reported.
  thread.KeepHistoryFile(TAsciiIniFile::FromText(Path("VARNO.INI"), "[Settings]\r\nUpdate=1000\r\n"));
  for (int cycle = 0; cycle < 130; ++cycle) thread.RunCycle();
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  EXPECT_TRUE(told_.empty());
}

TEST_F(HistoryFileThreadTest, AFileThatCannotBeWrittenIsToldOnceAndTheThreadRunsOn) {
  TLMThread thread(std::make_unique<SteadySource>(), PassHandoff(nullptr), Reporting(), /*createSuspended=*/true);
  thread.UseClock(clock_.Clock());
  thread.KeepHistoryFile(Ini("missing/history.csv"));
  // Unlike the other tests, the thread really runs here, with cycles back to back on the test
  // clock.
  thread.Start();
  // Back to back on the test clock: each cycle is a second, so minutes close in a moment.
  QElapsedTimer waited;
  waited.start();
  while (thread.CyclesCompleted() < 600 && waited.elapsed() < 20000) QThread::msleep(5);
  thread.Terminate();
  thread.WaitFor();
  EXPECT_GE(thread.CyclesCompleted(), 600u) << "ten minutes of cycles despite the file";
  std::lock_guard lock(mutex_);
  ASSERT_EQ(told_.size(), 1u);
  // The report carries the program's prefix, unlike the text HistoryFile returns.
  EXPECT_EQ(told_[0], "varno: History file not written: " + Path("missing/history.csv") + ": No such file or directory");
}

TEST_F(HistoryFileThreadTest, TheFileCanBeGivenToARunningThread) {
  // As the main window does: the thread runs before the file is kept (clean under ThreadSanitizer).
  TLMThread thread(std::make_unique<SteadySource>(), PassHandoff(nullptr), Reporting(), /*createSuspended=*/true);
  thread.UseClock(clock_.Clock());
  thread.Start();
  while (thread.CyclesCompleted() < 30) QThread::msleep(1);
  thread.KeepHistoryFile(Ini("history.csv"));
  // The cycle count at hand-over; 200 more cycles must close at least two minutes.
  const std::uint64_t kept = thread.CyclesCompleted();
  QElapsedTimer waited;
  waited.start();
  while (thread.CyclesCompleted() < kept + 200 && waited.elapsed() < 20000) QThread::msleep(5);
  thread.Terminate();
  thread.WaitFor();
  EXPECT_GE(LinesOf(Path("history.csv")).size(), 3u) << "the header and at least two minutes";
  EXPECT_TRUE(told_.empty());
}

TEST_F(HistoryFileThreadTest, ATildeWithoutHomeIsTold) {
  // The value is copied so it can be restored after unsetenv invalidates the pointer.
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  ::unsetenv("HOME");
  {
    TLMThread thread(std::make_unique<SteadySource>(), PassHandoff(nullptr), Reporting(), /*createSuspended=*/true);
    // No clock and no cycle are needed: resolving the tilde fails as the file is kept, and that
    // alone is reported.
    thread.KeepHistoryFile(Ini("~/h.csv"));
  }
  // $HOME is restored only when it was set at the start.
  if (home) ::setenv("HOME", saved.c_str(), 1);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_NE(told_[0].find("History file not written: ~/h.csv: no home folder"), std::string::npos) << told_[0];
}

// ---- In the windows: the status line tells it ------------------------------------------------

TEST_F(HistoryFileThreadTest, TheMainWindowsStatusLineTellsItOnce) {
  // The mini window is created alongside the main window and passed to StartMonitor.
  auto main = std::make_unique<TForm1>();
  auto mini = std::make_unique<TForm3>();
  // Without this, showing the window would start its own monitor next to the one the test builds.
  QObject::disconnect(main.get(), &TForm::SetupShow, nullptr, nullptr);  // the test makes the thread
  main->CreateWindowHandle();
  ActiveMonitorForm = main.get();
  main->Show();
  {
    std::unique_ptr<TLMThread> thread = StartMonitor(*main, mini.get(), std::make_unique<SteadySource>(),
                                                     QStringLiteral("credit line"), /*createSuspended=*/true);
    thread->UseClock(clock_.Clock());
    thread->KeepHistoryFile(Ini("missing/history.csv"));
    thread->RunCycle();
    // The report reaches the status line through the event queue, so events are processed before
    // checking.
    QCoreApplication::processEvents();
    const QString expected = QStringLiteral("History file not written: %1: No such file or directory")
                                 .arg(QString::fromStdString(Path("missing/history.csv")));
    EXPECT_EQ(main->StatusBar1->SimpleText(), expected);
    // Clearing the text shows whether any of the next 200 cycles reports the failure again.
    main->StatusBar1->setSimpleText(QStringLiteral("cleared"));
    for (int cycle = 0; cycle < 200; ++cycle) thread->RunCycle();
    QCoreApplication::processEvents();
    EXPECT_NE(main->StatusBar1->SimpleText(), expected) << "told once, not each minute";
  }
  // The thread is gone by now; pending events are handled before the global form pointer is
  // cleared.
  QCoreApplication::processEvents();
  ActiveMonitorForm = nullptr;
}

}  // namespace
