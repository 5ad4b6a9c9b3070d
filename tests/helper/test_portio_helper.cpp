// The port helper: which requests it answers, what it keeps of its privileges, and the reading
// cycle through its socket compared with the simulated board in the program's own process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CycleText.h"
#include "HelperPortDriver.h"
#include "PortIO.h"
#include "PortSource.h"
#include "PortioPolicy.h"
#include "PortioProtocol.h"
#include "PortioSandbox.h"
#include "PortioServer.h"
#include "SimulatedBoard.h"
#include "TempDir.h"

namespace {

using sensors::testing::TempDir;

std::vector<std::uint8_t> RequestMessage(std::uint8_t function, std::uint16_t port, std::uint8_t value,
                                         std::uint8_t category = 0x80, std::uint16_t width = 1) {
  const auto p = sensors::EncodePortParameters({port, width, value});
  return {category, function, p[0], p[1], p[2], p[3], p[4], p[5], value};
}

// Records what reaches it; every read answers 0xA5.
class RecordingBackend final : public portio::PortBackend {
 public:
  int Read(std::uint16_t port, std::uint8_t& value) override {
    accesses.push_back({false, port, 0});
    value = 0xA5;
    return 0;
  }
  int Write(std::uint16_t port, std::uint8_t value) override {
    accesses.push_back({true, port, value});
    return 0;
  }
  std::vector<portio::PortRequest> accesses;
};

struct ListCase {
  const char* what;
  std::uint8_t function;
  std::uint16_t port;
  std::uint8_t value;
  bool allowed;
};

constexpr std::uint8_t kRead = sensors::kReadPortFunction;
constexpr std::uint8_t kWrite = sensors::kWritePortFunction;

constexpr ListCase kListCases[] = {
    {"LM78 index 0x00", kWrite, 0x295, 0x00, true},
    {"LM78 index 0x7F", kWrite, 0x295, 0x7F, true},
    {"LM78 index 0x80", kWrite, 0x295, 0x80, false},
    {"LM78 index 0xFF", kWrite, 0x295, 0xFF, false},
    {"read LM78 address port", kRead, 0x295, 0, true},
    {"read LM78 data port", kRead, 0x296, 0, true},
    {"write LM78 data port", kWrite, 0x296, 0x01, false},
    {"read 0x294", kRead, 0x294, 0, false},
    {"read 0x297", kRead, 0x297, 0, false},
    {"read SMBus status", kRead, 0xE800, 0, true},
    {"clear SMBus status", kWrite, 0xE800, 0x1E, true},
    {"SMBus control start", kWrite, 0xE802, 0x4C, true},
    {"SMBus command", kWrite, 0xE803, 0x00, true},
    {"SMBus address LM75 read", kWrite, 0xE804, 0x93, true},
    {"SMBus address LM75 write", kWrite, 0xE804, 0x92, false},
    {"SMBus address other chip", kWrite, 0xE804, 0xA1, false},
    {"read SMBus address", kRead, 0xE804, 0, true},
    {"read SMBus data 1", kRead, 0xE806, 0, true},
    {"SMBus 0xE807", kWrite, 0xE807, 0x00, true},
    {"below SMBus", kRead, 0xE7FF, 0, false},
    {"above SMBus", kWrite, 0xE808, 0x00, false},
    {"keyboard controller", kWrite, 0x64, 0xFE, false},
    {"PCI config address", kWrite, 0xCF8, 0x80, false},
    {"CMOS index", kRead, 0x70, 0, false},
};

class HelperList : public ::testing::TestWithParam<ListCase> {};

TEST_P(HelperList, AnswersTheListedAccessesAndRefusesTheRestWithoutTouchingThePort) {
  const ListCase& c = GetParam();
  RecordingBackend backend;
  const portio::Reply reply = portio::AnswerRequest(RequestMessage(c.function, c.port, c.value), backend);
  if (c.allowed) {
    EXPECT_EQ(reply[0], 0);
    ASSERT_EQ(backend.accesses.size(), 1u);
    EXPECT_EQ(backend.accesses[0], (portio::PortRequest{c.function == kWrite, c.port, c.value}));
    EXPECT_EQ(reply[1], c.function == kRead ? 0xA5 : c.value);
  } else {
    EXPECT_EQ(reply[0], EPERM);
    EXPECT_TRUE(backend.accesses.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, HelperList, ::testing::ValuesIn(kListCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(HelperRequests, MalformedRequestsAreRefusedBeforeTheList) {
  struct Malformed {
    const char* what;
    std::vector<std::uint8_t> message;
  };
  auto longer = RequestMessage(kRead, 0x295, 0);
  longer.push_back(0);
  auto shorter = RequestMessage(kRead, 0x295, 0);
  shorter.pop_back();
  auto twoBytes = RequestMessage(kWrite, 0x295, 0x10);
  twoBytes[portio::kRequestData] = 0x11;  // the packets disagree on the byte to write
  const Malformed cases[] = {
      {"one byte more", longer},
      {"one byte less", shorter},
      {"a single byte", {0x80}},
      {"wrong category", RequestMessage(kRead, 0x295, 0, 0x81)},
      {"unknown function", RequestMessage(0x43, 0x295, 0)},
      {"word transfer", RequestMessage(kRead, 0x295, 0, 0x80, 2)},
      {"two bytes to write", twoBytes},
  };
  for (const Malformed& c : cases) {
    RecordingBackend backend;
    EXPECT_EQ(portio::AnswerRequest(c.message, backend)[0], EINVAL) << c.what;
    EXPECT_TRUE(backend.accesses.empty()) << c.what;
  }
}

// A request loop on a thread, its socket's other end in the test.
class ServedSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends_), 0);
    server_ = std::thread([this] { served_ = portio::ServePortRequests(ends_[1], backend_); });
  }
  void TearDown() override {
    if (ends_[0] >= 0) ::close(ends_[0]);
    if (server_.joinable()) server_.join();
    ::close(ends_[1]);
  }
  portio::Reply Exchange(const std::vector<std::uint8_t>& message) {
    EXPECT_EQ(::send(ends_[0], message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
    portio::Reply reply{0xFF, 0xFF};
    EXPECT_EQ(::recv(ends_[0], reply.data(), reply.size(), 0), 2);
    return reply;
  }

  int ends_[2] = {-1, -1};
  RecordingBackend backend_;
  std::thread server_;
  int served_ = -1;
};

TEST_F(ServedSocket, BadSizesGetARefusalAndTheLoopAnswersTheNextRequest) {
  for (std::size_t size : {1u, 8u, 10u, 64u, 65u, 4096u}) {
    std::vector<std::uint8_t> message(size, 0);
    const auto valid = RequestMessage(kRead, 0x296, 0);
    std::copy(valid.begin(), valid.begin() + static_cast<long>(std::min(size, valid.size())), message.begin());
    EXPECT_EQ(Exchange(message)[0], EINVAL) << size << " bytes";
  }
  EXPECT_EQ(Exchange(RequestMessage(kRead, 0x296, 0)), (portio::Reply{0, 0xA5}));
  ASSERT_EQ(backend_.accesses.size(), 1u);
}

TEST_F(ServedSocket, TheLoopEndsWhenTheSocketCloses) {
  EXPECT_EQ(Exchange(RequestMessage(kWrite, 0x295, 0x2B))[0], 0);
  ::close(ends_[0]);
  ends_[0] = -1;
  server_.join();
  EXPECT_EQ(served_, 0);
}

// The simulated board as the backend behind the helper's socket.
class BoardBackend final : public portio::PortBackend {
 public:
  explicit BoardBackend(sensors::PortDriver& board) : board_(board) {}
  int Read(std::uint16_t port, std::uint8_t& value) override {
    const auto p = sensors::EncodePortParameters({port, 1, 0});
    std::uint8_t data[1] = {0};
    const int status = board_.Request(sensors::kPortIoCategory, sensors::kReadPortFunction, p, data);
    value = data[0];
    return status;
  }
  int Write(std::uint16_t port, std::uint8_t value) override {
    const auto p = sensors::EncodePortParameters({port, 1, value});
    std::uint8_t data[1] = {value};
    return board_.Request(sensors::kPortIoCategory, sensors::kWritePortFunction, p, data);
  }

 private:
  sensors::PortDriver& board_;
};

// The texts the windows show for one reading pass.
std::vector<std::string> PassTexts() {
  const Readings readings = PortSource().Read();
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    const ReadingValue& v = readings.values[i];
    if (v.state == ReadingState::Timeout) {
      texts.emplace_back(cycletext::kTimeout);
    } else if (!v.ok()) {
      texts.emplace_back(cycletext::kNotAvailable);
    } else if (i <= static_cast<std::size_t>(ReadingId::MbTemp)) {
      texts.push_back(cycletext::TemperatureText(static_cast<int>(*v.Whole()), true).toStdString());
    } else if (i <= static_cast<std::size_t>(ReadingId::FanPower)) {
      texts.push_back(cycletext::IntegerText(*v.Whole()).toStdString());
    } else {
      texts.push_back(cycletext::VoltageText(v.value).toStdString());
    }
  }
  return texts;
}

struct BoardCase {
  const char* name;
  const char* text;
  bool detected = true;
};

class CycleThroughHelper : public ::testing::TestWithParam<BoardCase> {};

TEST_P(CycleThroughHelper, GivesTheSameTextsAsTheBoardInProcess) {
  TempDir dir;
  const std::string file = dir.Overwrite("board.txt", GetParam().text);

  ASSERT_TRUE(sensors::OpenPortDriver(sensors::MakeSimulatedBoard(file)));
  const std::vector<std::string> inProcess = PassTexts();
  sensors::ClosePortDriver();

  auto board = sensors::MakeSimulatedBoard(file);
  BoardBackend backend(*board);
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  std::thread helper([&] { portio::ServePortRequests(ends[1], backend); });
  ASSERT_TRUE(sensors::OpenPortDriver(sensors::HelperPortDriver::Connect(ends[0])));
  const std::vector<std::string> throughHelper = PassTexts();
  sensors::ClosePortDriver();  // closes the socket: the helper's loop ends
  helper.join();
  ::close(ends[1]);

  EXPECT_EQ(throughHelper, inProcess);
  // The comparison means something only where the pass read values.
  const auto values = std::count_if(inProcess.begin(), inProcess.end(),
                                    [](const std::string& t) { return t != cycletext::kNotAvailable; });
  EXPECT_EQ(values > 0, GetParam().detected);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, CycleThroughHelper,
    ::testing::Values(
        BoardCase{"Healthy", "reg.27 = 41\nreg.28 = 120\nreg.29 = 200\nreg.2A = 0\nlm75 = 48\n"
                             "reg.20 = 112\nreg.21 = 208\nreg.22 = 190\nreg.23 = 190\n"},
        BoardCase{"StalledFansAndNegative", "reg.27 = 0xFB\nreg.28 = 255\nreg.29 = 0\nlm75 = -3\n"},
        BoardCase{"SmbusError", "smbus.error = 0x04\nreg.27 = 30\n"},
        BoardCase{"SmbusBusy", "smbus.busy = 50\n"},
        BoardCase{"NoChip", "lm78 = absent\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The real helper, built to open a stand-in file instead of the port device.
class StandInHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = dir_.File("port");
    const int fd = ::open(device_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 0x10000), 0);
    const std::uint8_t byte = 0x3C;
    ASSERT_EQ(::pwrite(fd, &byte, 1, 0x296), 1);
    ::close(fd);
  }
  std::uint8_t FileByte(off_t offset) const {
    const int fd = ::open(device_.c_str(), O_RDONLY | O_CLOEXEC);
    std::uint8_t byte = 0;
    EXPECT_EQ(::pread(fd, &byte, 1, offset), 1);
    ::close(fd);
    return byte;
  }
  static std::map<std::string, std::string> Status(pid_t process) {
    std::ifstream in("/proc/" + std::to_string(process) + "/status");
    std::map<std::string, std::string> fields;
    std::string line;
    while (std::getline(in, line)) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      const auto value = line.find_first_not_of(" \t", colon + 1);
      fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
  }

  TempDir dir_;
  std::string device_;
};

TEST_F(StandInHelper, AnswersListedRequestsOnTheDeviceAndKeepsNoPrivilege) {
  std::error_code error;
  auto driver = sensors::HelperPortDriver::Start(VARNO_PORTIO_STANDIN, &error, {device_});
  ASSERT_NE(driver, nullptr) << error.message();
  ASSERT_TRUE(sensors::OpenPortDriver(std::move(driver)));
  struct Close {
    ~Close() { sensors::ClosePortDriver(); }
  } close;

  std::uint8_t value = 0;
  EXPECT_TRUE(sensors::ReadPortByte(0x296, value));
  EXPECT_EQ(value, 0x3C);
  EXPECT_TRUE(sensors::WritePortByte(0x295, 0x2B));
  EXPECT_EQ(FileByte(0x295), 0x2B);
  EXPECT_FALSE(sensors::WritePortByte(0x295, 0x80));  // refused: the file keeps 0x2B
  EXPECT_FALSE(sensors::WritePortByte(0x70, 0x00));
  EXPECT_EQ(FileByte(0x295), 0x2B);
  EXPECT_EQ(FileByte(0x70), 0x00);
}

TEST_F(StandInHelper, HasNoCapabilityNoNewPrivilegesAndItsFilterAfterTheOpen) {
  // As root (CI) the helper starts with every capability; it must end with none.
  if (::geteuid() == 0) {
    ASSERT_NE(Status(::getpid())["CapEff"], "0000000000000000");
  }
  std::error_code error;
  auto driver = sensors::HelperPortDriver::Start(VARNO_PORTIO_STANDIN, &error, {device_});
  ASSERT_NE(driver, nullptr) << error.message();
  auto status = Status(driver->helperProcess());
  EXPECT_EQ(status["CapEff"], "0000000000000000");
  EXPECT_EQ(status["CapPrm"], "0000000000000000");
  EXPECT_EQ(status["CapInh"], "0000000000000000");
  EXPECT_EQ(status["CapAmb"], "0000000000000000");
  if (::geteuid() == 0) {
    EXPECT_EQ(status["CapBnd"], "0000000000000000");
  }
  EXPECT_EQ(status["NoNewPrivs"], "1");
  EXPECT_EQ(status["Seccomp"], "2");
}

TEST_F(StandInHelper, EndsWhenItsSocketCloses) {
  auto driver = sensors::HelperPortDriver::Start(VARNO_PORTIO_STANDIN, nullptr, {device_});
  ASSERT_NE(driver, nullptr);
  const pid_t process = driver->helperProcess();
  driver.reset();  // closes the socket and reaps the helper
  EXPECT_EQ(::kill(process, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(StandInHelper, ADeviceThatCannotBeOpenedIsReportedWithItsError) {
  std::error_code error;
  auto driver = sensors::HelperPortDriver::Start(VARNO_PORTIO_STANDIN, &error, {dir_.File("none")});
  EXPECT_EQ(driver, nullptr);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(InstalledHelper, ShowsItsVersionAndRefusesToRunWithoutItsSocket) {
  EXPECT_EQ(std::system(VARNO_PORTIO " --version | grep -q '^varno-portio '"), 0);
  // Arguments name no device: the installed helper only ever opens the one compiled in, and
  // without its socket it does not even try.
  const int status = std::system(VARNO_PORTIO " /tmp/anything 3</dev/null 2>/dev/null");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// The helper's filter in a child process that then makes one system call: the exit status, or
// the signal that ended it.
struct SyscallCase {
  const char* what;
  long number;
  bool allowed;
};

TEST(HelperSandbox, TheFilterKillsTheProcessOnACallOutsideItsList) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's runtime makes system calls of its own in the child (the helper itself is
  // built without one for that reason); the builds without a sanitizer run this test.
  GTEST_SKIP() << "the filter cannot run inside a sanitizer's runtime";
#endif
  const SyscallCase cases[] = {
      {"read", SYS_read, true},          {"sendto", SYS_sendto, true},
      {"pread64", SYS_pread64, true},    {"getpid", SYS_getpid, false},
      {"openat", SYS_openat, false},     {"execve", SYS_execve, false},
      {"socket", SYS_socket, false},     {"mmap", SYS_mmap, false},
  };
  for (const SyscallCase& c : cases) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
      if (portio::InstallSyscallFilter() != 0) ::_exit(3);
      // Harmless arguments: an invalid descriptor or path, so an allowed call just fails.
      ::syscall(c.number, -1, nullptr, 0, 0, 0, 0);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.allowed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.what;
      EXPECT_EQ(WTERMSIG(status), SIGSYS) << c.what;
    }
  }
}

}  // namespace
