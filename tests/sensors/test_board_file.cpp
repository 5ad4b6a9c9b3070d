// SPDX-License-Identifier: GPL-3.0-or-later
// Board files: each setting as the program sees it at the ports, malformed lines, and a file
// that changes or vanishes while the board runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "BoardFile.h"
#include "LM78Access.h"
#include "PortIO.h"
#include "SimulatedBoard.h"
#include "SmbusHost.h"
#include "TempDir.h"

namespace sensors {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// A board on a file in a private directory, opened as the port driver, refreshed on every
// register selection unless a test drives the clock.
class BoardFileTest : public ::testing::Test {
 protected:
  void Open(const std::string& text, std::chrono::milliseconds interval = 0ms) {
    path_ = dir_.Write("board.txt", text);
    SimulatedBoardOptions options;
    options.refreshInterval = interval;
    options.diagnostics = &diagnostics_;
    // The lambda captures this, so the board must not outlive the fixture; TearDown closes the
    // driver before the fixture's members are destroyed. Time moves only when a test changes now_.
    options.clock = [this] { return now_; };
    ASSERT_TRUE(OpenPortDriver(SimulatedBoard::FromFile(path_, options)));
  }
  void TearDown() override { ClosePortDriver(); }

  void Rewrite(const std::string& text) { dir_.Write("board.txt", text); }

  TempDir dir_;
  std::string path_;
  std::ostringstream diagnostics_;
  // Starts one hour after the clock's zero point, and tests advance it by hand.
  SimulatedBoard::Clock::time_point now_ = SimulatedBoard::Clock::time_point{} + 1h;
};

// --- Each setting, seen through the real access code --------------------------------------------

struct SettingCase {
  const char* name;
  const char* text;
  // Runs once the board is open and asserts through the real access functions rather than on the
  // parsed state.
  std::function<void()> check;
};

// Test lists show the case's name.
void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }

class BoardFileSettingTest : public BoardFileTest,
                             public ::testing::WithParamInterface<SettingCase> {};

TEST_P(BoardFileSettingTest, TakesEffectAtThePorts) {
  Open(GetParam().text);
  GetParam().check();
  // Every case also requires empty diagnostics, so a setting that took effect but drew a complaint
  // still fails.
  EXPECT_EQ(diagnostics_.str(), "");
}

// The last argument names each generated test after its case, so case names must be unique and
// usable as test names.
INSTANTIATE_TEST_SUITE_P(
    Settings, BoardFileSettingTest,
    ::testing::Values(
        SettingCase{"Absent", "lm78 = absent\n", [] { EXPECT_FALSE(DetectLM78()); }},
        SettingCase{"Present", "lm78 = absent\nlm78 = present\n",
                    [] { EXPECT_TRUE(DetectLM78()); }},
        SettingCase{"Busy", "lm78.busy = yes\n",
                    [] {
                      // A busy chip is not detected, yet its address port still answers a plain
                      // read; the test pins the byte it returns.
                      EXPECT_FALSE(DetectLM78());
                      std::uint8_t address = 0;
                      ReadPortByte(kLM78AddressPort, address);
                      EXPECT_EQ(address, 0xA0);
                    }},
        SettingCase{"NotBusy", "lm78.busy = no\n", [] { EXPECT_TRUE(DetectLM78()); }},
        SettingCase{"RegisterDecimal", "reg.27 = 40\n",
                    [] { EXPECT_EQ(ReadLM78Register(kLM78RegTemperature), 40); }},
        SettingCase{"RegisterHex", "reg.47 = 0x50\n",
                    [] {
                      // One register value sets both fan divisors, and 0x50 makes each read as 2.
                      EXPECT_EQ(Fan1Divisor(), 2);
                      EXPECT_EQ(Fan2Divisor(), 2);
                    }},
        SettingCase{"RegisterUpperCaseDigits", "REG.2A = 135\n",
                    [] { EXPECT_EQ(FanSpeed(ReadLM78Register(kLM78RegFan3Count), 2), 5000u); }},
        SettingCase{"Voltage", "reg.22 = 206\n", [] { EXPECT_EQ(ReadVoltage(ReadingId::V3_3), 3.296); }},
        SettingCase{"LM75", "lm75 = 45\n",
                    [] { EXPECT_EQ(SmbusReadTemperature().temperature, 45); }},
        SettingCase{"LM75Negative", "lm75 = -5\n",
                    [] { EXPECT_EQ(SmbusReadTemperature().temperature, 0xFB); }},
        SettingCase{"SmbusBusyNine", "smbus.busy = 9\n",
                    [] { EXPECT_FALSE(SmbusReadTemperature().timedOut()); }},
        SettingCase{"SmbusBusyTen", "smbus.busy = 10\n",
                    [] {
                      // Ten busy polls are enough for both timeouts to be reported, while nine
                      // (the case above) give none, so the limit lies between them.
                      const auto reading = SmbusReadTemperature();
                      EXPECT_TRUE(reading.timedOutBeforeStart);
                      EXPECT_TRUE(reading.timedOutAfterStart);
                    }},
        SettingCase{"SmbusError", "smbus.error = 0x08\n",
                    [] { EXPECT_EQ(SmbusReadTemperature().errorBits, kSmbusStatusBusCollision); }},
        SettingCase{"SmbusErrors", "smbus.error = 0x14\n",
                    [] { EXPECT_EQ(SmbusReadTemperature().errorBits, 0x14); }},
        SettingCase{"CommentsBlanksAndSpacing",
                    "# a quiet board\n\n   reg.27=41   # board temperature\n\treg.28\t=\t0x80\n",
                    [] {
                      // Trailing comments, blank lines, no spaces around '=' and tabs are all
                      // accepted on one file.
                      EXPECT_EQ(ReadLM78Register(0x27), 41);
                      EXPECT_EQ(ReadLM78Register(0x28), 0x80);
                    }},
        SettingCase{"EmptyFile", "",
                    [] {
                      // An empty file changes nothing, so the board is the default one: the chip
                      // is detected and registers keep their default values.
                      EXPECT_TRUE(DetectLM78());
                      EXPECT_EQ(ReadLM78Register(kLM78RegTemperature),
                                DefaultBoardState().lm78Registers[kLM78RegTemperature]);
                    }},
        SettingCase{"LeftOutSettingsKeepTheDefaultBoard", "reg.27 = 40\n",
                    [] {
                      // Settings are applied on top of DefaultBoardState, so register 0x2A and the
                      // SMBus state stay at their defaults when only reg.27 is given.
                      EXPECT_EQ(ReadLM78Register(kLM78RegFan2Count),
                                DefaultBoardState().lm78Registers[kLM78RegFan2Count]);
                      EXPECT_TRUE(SmbusReadTemperature().ok());
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Malformed lines ----------------------------------------------------------------------------

TEST(ApplyBoardFile, ReportsEachMalformedLineWithItsNumberAndAppliesTheRest) {
  const std::string text =
      "# test board\n"
      "reg.27 = 40\n"
      "lm78 = maybe\n"
      "\n"
      "reg.80 = 1\n"
      "reg.28 = 300\n"
      "this is no setting\n"
      "lm75 = 50\n"
      "fan9 = 1\n";
  BoardState state = DefaultBoardState();
  std::ostringstream diagnostics;
  EXPECT_EQ(ApplyBoardFile(text, state, diagnostics, "board.txt"), 5);
  EXPECT_EQ(diagnostics.str(),
            "board.txt:3: lm78 is 'present' or 'absent' (line ignored)\n"
            "board.txt:5: 'reg.80' is not an LM78 register (reg.00 to reg.7F) (line ignored)\n"
            "board.txt:6: a register value is a number from 0 to 255 (line ignored)\n"
            "board.txt:7: expected 'setting = value' (line ignored)\n"
            "board.txt:9: unknown setting 'fan9' (line ignored)\n");
  // The whole state is compared, so any partial effect of a bad line would show as a difference
  // beyond the two valid settings.
  BoardState expected = DefaultBoardState();
  expected.lm78Registers[0x27] = 40;
  expected.lm75Temperature = 50;
  EXPECT_EQ(state, expected);
}

class MalformedLineTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedLineTest, IsReportedAndChangesNothing) {
  BoardState state = DefaultBoardState();
  std::ostringstream diagnostics;
  // Each bad line is placed after a blank first line, so its report must begin "b:2: ", which also
  // proves blank lines are numbered.
  EXPECT_EQ(ApplyBoardFile(std::string("\n") + GetParam() + "\n", state, diagnostics, "b"), 1);
  // rfind from position 0 acts as a starts-with test.
  EXPECT_EQ(diagnostics.str().rfind("b:2: ", 0), 0u) << diagnostics.str();
  EXPECT_EQ(state, DefaultBoardState());
}

// Register keys need exactly two hex digits (reg.2 and reg.277 fail). Numbers refuse trailing text
// ("12abc", "4 0"), a bare "0x", a missing value and a leading '+'. Out-of-range values fail for
// each setting.
INSTANTIATE_TEST_SUITE_P(Lines, MalformedLineTest,
                         ::testing::Values("lm78 = yes", "lm78.busy = 1", "reg.2 = 1",
                                           "reg.277 = 1", "reg.2g = 1", "reg.27 = 256",
                                           "reg.27 = -1", "reg.27 = 12abc", "reg.27 = 0x",
                                           "reg.27 =", "reg.27 = 4 0", "lm75 = -129",
                                           "lm75 = 0x100", "smbus.busy = -1", "smbus.busy = many",
                                           "smbus.error = 0x02", "smbus.error = 0x20", "= 5",
                                           "reg.27", "lm75 = +5"));

// A 0X prefix and mixed-case hex digits are accepted, and a minus sign may precede a hex number.
TEST(ApplyBoardFile, NumbersAreDecimalOrHexInEitherCase) {
  BoardState state = DefaultBoardState();
  std::ostringstream diagnostics;
  ApplyBoardFile("reg.20 = 0XfF\nreg.21 = 010\nlm75 = -0x80\nsmbus.busy = 0x0A\n", state,
                 diagnostics, "b");
  EXPECT_EQ(diagnostics.str(), "");
  EXPECT_EQ(state.lm78Registers[0x20], 0xFF);
  EXPECT_EQ(state.lm78Registers[0x21], 10);  // a leading zero is still decimal
  // -0x80 is -128, kept as its two's-complement byte 0x80, just as -5 read back as 0xFB in the
  // LM75Negative case.
  EXPECT_EQ(state.lm75Temperature, 0x80);
  EXPECT_EQ(state.smbusBusyPolls, 10u);
}

// --- A file that changes or vanishes ------------------------------------------------------------

TEST_F(BoardFileTest, AChangedFileIsReadAgainEvenWithinTheSameClockTick) {
  Open("reg.27 = 40\n");
  EXPECT_EQ(ReadLM78Register(0x27), 40);
  dir_.Overwrite("board.txt", "reg.27 = 41\n");  // same file, same size: the stamp may not tell
  // The new value is read with the clock still at the same instant, so the change was noticed
  // without any refresh interval passing.
  EXPECT_EQ(ReadLM78Register(0x27), 41);
  dir_.Overwrite("board.txt", "reg.27 = 39\n");
  EXPECT_EQ(ReadLM78Register(0x27), 39);
  // A rewrite of a different length is also taken up, and the lm78 setting shows at detection, not
  // only at register reads.
  Rewrite("reg.27 = 42\nlm78 = absent\n");
  EXPECT_FALSE(DetectLM78());
}

TEST_F(BoardFileTest, ChangesAreTakenUpOncePerRefreshInterval) {
  // With a 200 ms interval the board keeps its last load until the clock has moved the full
  // interval.
  Open("reg.27 = 40\n", 200ms);
  EXPECT_EQ(ReadLM78Register(0x27), 40);
  Rewrite("reg.27 = 50\n");
  now_ += 199ms;
  EXPECT_EQ(ReadLM78Register(0x27), 40);
  now_ += 1ms;
  // Exactly 200 ms after the last load the file is read again, so the boundary is inclusive.
  EXPECT_EQ(ReadLM78Register(0x27), 50);
}

TEST_F(BoardFileTest, AMalformedLineIsReportedOncePerChangeNotAtEveryRefresh) {
  Open("reg.27 = 40\nreg.28 = lots\n");
  // Interval 0 refreshes on every access, but the unchanged file is not reported again, so the
  // message appears only once.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadLM78Register(0x27), 40);
  EXPECT_EQ(diagnostics_.str(),
            path_ + ":2: a register value is a number from 0 to 255 (line ignored)\n");
}

TEST_F(BoardFileTest, AVanishedFileLeavesTheLastValuesUntilItComesBack) {
  Open("reg.27 = 40\nlm75 = 44\n");
  EXPECT_EQ(ReadLM78Register(0x27), 40);
  std::filesystem::remove(path_);
  for (int i = 0; i < 3; ++i) {
    // Both the LM78 register and the LM75 value keep what the file last gave, not the default
    // board's values.
    EXPECT_EQ(ReadLM78Register(0x27), 40);
    EXPECT_EQ(SmbusReadTemperature().temperature, 44);
  }
  EXPECT_EQ(diagnostics_.str(), path_ +
                                    ": No such file or directory; the simulated board keeps its "
                                    "last readings\n");  // once, not at every refresh
  // Once a file is back at the path, the next access picks it up without any move of the clock.
  Rewrite("reg.27 = 43\n");
  EXPECT_EQ(ReadLM78Register(0x27), 43);
}

TEST_F(BoardFileTest, AnUnreadableFileLeavesTheLastValues) {
  Open("reg.27 = 40\n");
  std::filesystem::remove(path_);
  // A directory at the path gets the same "not a regular file" message that devices and FIFOs get
  // below.
  std::filesystem::create_directory(path_);  // there, but not a file one can read
  EXPECT_EQ(ReadLM78Register(0x27), 40);
  EXPECT_EQ(diagnostics_.str(),
            path_ + ": not a regular file; the simulated board keeps its last readings\n");
}

// --- Files that are no board files ---------------------------------------------------------------

// Each is refused before a byte is read: no endless read of a device, no wait on a FIFO nobody
// writes, no 1 MiB+ file in memory. The board keeps its built-in values.
struct HostileFile {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // the file's path
  // The middle of the expected message, between the path and the fixed "keeps its last readings"
  // tail.
  const char* reason;
};

void PrintTo(const HostileFile& c, std::ostream* out) { *out << c.name; }

class HostileBoardFile : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileBoardFile, IsRefusedAtOnceWithAClearMessage) {
  TempDir dir;
  const std::string path = GetParam().make(dir);
  std::ostringstream diagnostics;
  SimulatedBoardOptions options;
  options.diagnostics = &diagnostics;
  // The driver opens even though the file is refused, and reads fall back to the default board.
  ASSERT_TRUE(OpenPortDriver(SimulatedBoard::FromFile(path, options)));
  EXPECT_EQ(ReadLM78Register(kLM78RegTemperature), DefaultBoardState().lm78Registers[kLM78RegTemperature]);
  // The driver is closed before the diagnostics are compared, so anything written up to the close
  // is in the checked text.
  ClosePortDriver();
  EXPECT_EQ(diagnostics.str(),
            path + ": " + GetParam().reason + "; the simulated board keeps its last readings\n");
}

std::string MakeFifo(const TempDir& dir) {
  const std::string path = dir.File("fifo");
  // The FIFO has no writer, and opening it for reading would block, so a board that tried to read
  // it would hang the test.
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}

// The first line is valid, yet the size alone refuses the file, so register 0x27 keeps its default
// rather than 99.
std::string MakeLargeFile(const TempDir& dir) {
  const std::string path = dir.Write("large.txt", "reg.27 = 99\n");
  std::filesystem::resize_file(path, 1024 * 1024 + 1);  // a valid start, then zeros
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileBoardFile,
    ::testing::Values(HostileFile{"DevZero", [](const TempDir&) { return std::string("/dev/zero"); },
                                  "not a regular file"},
                      HostileFile{"DevUrandom", [](const TempDir&) { return std::string("/dev/urandom"); },
                                  "not a regular file"},
                      HostileFile{"Fifo", MakeFifo, "not a regular file"},
                      HostileFile{"LargerThan1MiB", MakeLargeFile, "larger than 1 MiB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardFileTest, AFileReplacedByAFifoWhileRunningIsRefusedWithoutWaiting) {
  Open("reg.27 = 40\n");
  std::filesystem::remove(path_);
  // After a good start, the path is swapped for a FIFO. The next refresh must refuse it without
  // blocking and keep the value 40.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(ReadLM78Register(0x27), 40);
  EXPECT_EQ(diagnostics_.str(),
            path_ + ": not a regular file; the simulated board keeps its last readings\n");
}

TEST(ApplyBoardFile, MessagesQuoteNoMoreOfALineThanItsKey) {
  const std::string secret = "s3cr3t-VALUE";
  const std::string text = "root:$6$" + secret + ":19000:0:99999:7:::\n"
                           "password = " + secret + "\n"
                           "lm75 = " + secret + "\n"
                           "key-" + std::string(200, 'k') + " = " + secret + "\n"
                           "\x1b]0;title\x07 = 1\n";  // a terminal escape
  BoardState state = DefaultBoardState();
  std::ostringstream diagnostics;
  EXPECT_EQ(ApplyBoardFile(text, state, diagnostics, "b"), 5);
  const std::string report = diagnostics.str();
  EXPECT_EQ(report.find(secret), std::string::npos) << report;
  EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
  EXPECT_NE(report.find("b:2: unknown setting 'password'"), std::string::npos) << report;
  // A long key is cut after 24 characters ("key-" plus twenty k's) and followed by "...".
  EXPECT_NE(report.find("b:4: unknown setting 'key-kkkkkkkkkkkkkkkkkkkk...'"), std::string::npos) << report;
}

// A file of bad lines (a log named by mistake) gets 20 lines of diagnostics and a count of the
// rest, however long it is; its name is printed with control characters escaped.
TEST(ApplyBoardFile, DiagnosticsStopAfter20LinesWithACountOfTheRest) {
  const struct {
    int badLines;
    std::size_t reportLines;
    const char* last;
  } cases[] = {{20, 20, "b\\x1b[2J:20: expected 'setting = value' (line ignored)"},
               {21, 21, "b\\x1b[2J: 1 more malformed lines ignored"},
               {500000, 21, "b\\x1b[2J: 499980 more malformed lines ignored"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.badLines);
    std::string text;
    for (int i = 0; i < c.badLines; ++i) text += "garbage\n";
    text += "lm75 = 33\n";  // the good line after them still counts
    BoardState state = DefaultBoardState();
    std::ostringstream diagnostics;
    // The file name carries an escape sequence, which must appear in the report as the text \x1b.
    EXPECT_EQ(ApplyBoardFile(text, state, diagnostics, "b\x1b[2J"), c.badLines);
    EXPECT_EQ(state.lm75Temperature, 33);
    const std::string report = diagnostics.str();
    EXPECT_EQ(static_cast<std::size_t>(std::count(report.begin(), report.end(), '\n')), c.reportLines);
    EXPECT_EQ(report.find('\x1b'), std::string::npos);
    // Searching back from the second-to-last character skips the final newline and finds the start
    // of the last report line; npos means the report has one line.
    const std::size_t lastStart = report.rfind('\n', report.size() - 2);
    EXPECT_EQ(report.substr(lastStart == std::string::npos ? 0 : lastStart + 1), std::string(c.last) + "\n");
  }
}

// The built-in board's readings vary, so only ranges are checked, not exact values.
TEST(MakeSimulatedBoard, WithoutAFileIsTheMovingBuiltInBoard) {
  PortDriverSession session(MakeSimulatedBoard(std::nullopt));
  ASSERT_TRUE(session.opened());
  EXPECT_TRUE(DetectLM78());
  const std::uint8_t temperature = ReadLM78Register(kLM78RegTemperature);
  EXPECT_GE(temperature, 35);
  EXPECT_LE(temperature, 50);
  const auto rpm = FanSpeed(ReadLM78Register(kLM78RegFan2Count), Fan2Divisor());
  // FanSpeed may give no value, so presence is asserted before the value is used.
  ASSERT_TRUE(rpm);
  EXPECT_GE(*rpm, 2000u);
  EXPECT_LE(*rpm, 5000u);
  EXPECT_NEAR(ReadVoltage(ReadingId::V12), 12.0, 0.3);
  EXPECT_TRUE(SmbusReadTemperature().ok());
}

TEST(MakeSimulatedBoard, WithAFileIsThatFilesBoard) {
  TempDir dir;
  const std::string path = dir.Write("board.txt", "reg.27 = 33\nlm75 = 66\n");
  PortDriverSession session(MakeSimulatedBoard(path));
  // A failed open stops the test here, before any read could reach a missing driver.
  ASSERT_TRUE(session.opened());
  EXPECT_EQ(ReadLM78Register(kLM78RegTemperature), 33);
  EXPECT_EQ(SmbusReadTemperature().temperature, 66);
}

}  // namespace
}  // namespace sensors
