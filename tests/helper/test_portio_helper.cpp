// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "SmbusHost.h"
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

constexpr std::uint8_t kRead = sensors::kReadPortFunction;
constexpr std::uint8_t kWrite = sensors::kWritePortFunction;

// A port device as a 64 KiB array: what the requests that got through left in it, and the
// accesses in order. Writes to failingPort fail with EIO and change nothing.
class ArrayBackend final : public portio::PortBackend {
 public:
  ArrayBackend() { bytes.fill(0); }
  int Read(std::uint16_t port, std::uint8_t& value) override {
    accesses.push_back({false, port, 0});
    value = bytes[port];
    return 0;
  }
  int Write(std::uint16_t port, std::uint8_t value) override {
    accesses.push_back({true, port, value});
    if (port == failingPort) return EIO;
    bytes[port] = value;
    return 0;
  }
  std::array<std::uint8_t, 0x10000> bytes{};
  std::vector<portio::PortRequest> accesses;
  std::optional<std::uint16_t> failingPort;
};

// One request of a sequence and whether the helper must carry it out.
struct Step {
  std::uint8_t function;
  std::uint16_t port;
  std::uint8_t value;
  bool allowed;
};

constexpr Step Rd(std::uint16_t port, bool allowed = true) { return {kRead, port, 0, allowed}; }
constexpr Step Wr(std::uint16_t port, std::uint8_t value, bool allowed = true) {
  return {kWrite, port, value, allowed};
}

// What the monitor sends for one LM75 read (see SmbusHost.cpp), the host idle with the last
// run's completion flag set.
const std::vector<Step> kLM75Read = {
    Rd(0xE800),        // status
    Wr(0xE800, 0x02),  // clear the completion flag
    Wr(0xE803, 0x00),  // command: temperature register
    Wr(0xE804, 0x93),  // address: 0x49, read
    Rd(0xE802),        // control
    Wr(0xE802, 0x0C),  // word data
    Wr(0xE802, 0x4C),  // start
    Rd(0xE800),        // until done
    Rd(0xE805),        // data 0
};

std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  std::uint8_t staleAddress = 0;  // what 0xE804 holds before the connection starts
};

// Single accesses on a fresh connection, then sequences.
const SequenceCase kSequenceCases[] = {
    {"LM78IndexAndData", {Wr(0x295, 0x00), Wr(0x295, 0x7F), Rd(0x295), Rd(0x296)}},
    {"LM78IndexBeyondTheChip", {Wr(0x295, 0x80, false), Wr(0x295, 0xFF, false)}},
    {"LM78DataPortIsReadOnly", {Wr(0x296, 0x01, false)}},
    {"PortsBesideTheLM78", {Rd(0x294, false), Rd(0x297, false), Wr(0x294, 0x00, false)}},
    {"OtherDevices",
     {Wr(0x64, 0xFE, false), Wr(0xCF8, 0x80, false), Rd(0x70, false), Wr(0x70, 0x00, false),
      Rd(0xE7FF, false), Wr(0xE808, 0x00, false), Rd(0xE808, false)}},
    {"SmbusReadsTheMonitorMakesOnly",
     {Rd(0xE800), Rd(0xE802), Rd(0xE805), Rd(0xE801, false), Rd(0xE803, false), Rd(0xE804, false),
      Rd(0xE806, false), Rd(0xE807, false)}},
    {"SmbusRegistersTheMonitorNeverWrites",
     {Wr(0xE801, 0x00, false), Wr(0xE801, 0xFF, false), Wr(0xE805, 0x00, false),
      Wr(0xE806, 0x00, false), Wr(0xE807, 0x00, false)}},
    {"StatusTakesFlagBitsOnly",
     {Wr(0xE800, 0x1E), Wr(0xE800, 0x10), Wr(0xE800, 0x00, false), Wr(0xE800, 0x01, false),
      Wr(0xE800, 0x20, false), Wr(0xE800, 0x40, false), Wr(0xE800, 0x80, false),
      Wr(0xE800, 0xFF, false)}},
    {"CommandIsTheTemperatureRegisterOnly",
     {Wr(0xE803, 0x00), Wr(0xE803, 0x01, false), Wr(0xE803, 0x03, false), Wr(0xE803, 0xFF, false)}},
    {"AddressIsTheLM75ReadOnly",
     {Wr(0xE804, 0x93), Wr(0xE804, 0x92, false), Wr(0xE804, 0xA0, false), Wr(0xE804, 0xA1, false),
      Wr(0xE804, 0x00, false)}},
    {"ControlIsWordDataOnly",
     {Wr(0xE802, 0x0C), Wr(0xE802, 0xAC), Wr(0xE802, 0x00, false), Wr(0xE802, 0x08, false),
      Wr(0xE802, 0x14, false), Wr(0xE802, 0x0D, false), Wr(0xE802, 0x0E, false),
      Wr(0xE802, 0x02, false)}},
    {"AStartAloneIsRefused", {Wr(0xE802, 0x4C, false)}},
    {"TheMonitorsRead", kLM75Read},
    {"TheMonitorsReadTwice", Join({kLM75Read, kLM75Read})},
    {"TheMonitorsReadWithTheHostsOwnControlBits",  // bits 5 and 7 kept from the read
     {Wr(0xE803, 0x00), Wr(0xE804, 0x93), Wr(0xE802, 0xAC), Wr(0xE802, 0xEC)}},
    {"TheMonitorsReadBetweenLM78Reads",
     Join({{Wr(0x295, 0x27), Rd(0x296)}, kLM75Read, {Wr(0x295, 0x28), Rd(0x296)}})},
    // Another master (the kernel's SMBus driver, the firmware) left an EEPROM's address.
    {"StaleAddressCannotBeStarted",
     {Wr(0xE803, 0x00), Wr(0xE805, 0x12, false), Wr(0xE802, 0x0C), Wr(0xE802, 0x4C, false)},
     0xA0},
    {"AStartAfterACompletedReadNeedsTheAddressAgain",
     Join({kLM75Read, {Wr(0xE803, 0x00), Wr(0xE802, 0x0C), Wr(0xE802, 0x4C, false)}})},
    {"AStartAfterACompletedReadNeedsTheCommandAgain",
     Join({kLM75Read, {Wr(0xE804, 0x93), Wr(0xE802, 0x0C), Wr(0xE802, 0x4C, false)}})},
    {"AStartAfterACompletedReadNeedsTheProtocolAgain",
     Join({kLM75Read, {Wr(0xE803, 0x00), Wr(0xE804, 0x93), Wr(0xE802, 0x4C, false)}})},
    {"AStartWithoutTheCommand", {Wr(0xE804, 0x93), Wr(0xE802, 0x0C), Wr(0xE802, 0x4C, false)}},
    {"AStartWithoutTheProtocol", {Wr(0xE803, 0x00), Wr(0xE804, 0x93), Wr(0xE802, 0x4C, false)}},
    {"AStartOfAnotherProtocol",
     {Wr(0xE803, 0x00), Wr(0xE804, 0x93), Wr(0xE802, 0x0C), Wr(0xE802, 0x48, false),
      Wr(0xE802, 0x44, false), Wr(0xE802, 0x4C)}},
    {"ARefusedAddressDoesNotCount",
     {Wr(0xE803, 0x00), Wr(0xE804, 0xA1, false), Wr(0xE802, 0x0C), Wr(0xE802, 0x4C, false)},
     0xA0},
    {"ARefusedAddressLeavesTheLM75sInPlace",
     {Wr(0xE803, 0x00), Wr(0xE804, 0x93), Wr(0xE804, 0xA1, false), Wr(0xE802, 0x0C),
      Wr(0xE802, 0x4C)}},
    {"TheStartBitInTheFirstControlWrite",  // no word-data write of its own before it
     {Wr(0xE803, 0x00), Wr(0xE804, 0x93), Wr(0xE802, 0x4C, false), Wr(0xE802, 0x0C),
      Wr(0xE802, 0x4C)}},
};

// Test lists and failures show the case's name.
void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

// Runs steps through the helper's request loop on a socket, as one connection. Each reply is
// checked against the step; the backend must see exactly the allowed steps.
void RunThroughTheLoop(const std::vector<Step>& steps, ArrayBackend& backend) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  std::thread loop([&] { portio::ServePortRequests(ends[1], backend); });
  // Closing the test's end ends the loop, also when a failed assertion returns early.
  struct Stop {
    int* ends;
    std::thread& loop;
    ~Stop() {
      ::close(ends[0]);
      loop.join();
      ::close(ends[1]);
    }
  } stop{ends, loop};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const auto message = RequestMessage(step.function, step.port, step.value);
    const std::size_t before = backend.accesses.size();
    const std::array<std::uint8_t, 0x10000> device = backend.bytes;
    ASSERT_EQ(::send(ends[0], message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
    portio::Reply reply{0xFF, 0xFF};
    ASSERT_EQ(::recv(ends[0], reply.data(), reply.size(), 0), 2);
    const auto what = ::testing::Message() << "step " << i << ": " << (step.function == kWrite ? "write " : "read ")
                                           << std::hex << "0x" << step.port << " 0x" << int{step.value};
    if (step.allowed) {
      EXPECT_EQ(reply[0], 0) << what;
      ASSERT_EQ(backend.accesses.size(), before + 1) << what;
      EXPECT_EQ(backend.accesses.back(), (portio::PortRequest{step.function == kWrite, step.port, step.value}))
          << what;
    } else {
      EXPECT_EQ(reply[0], EPERM) << what;
      EXPECT_EQ(backend.accesses.size(), before) << what;
      EXPECT_TRUE(backend.bytes == device) << what << ": the device changed";
    }
  }
}

class HelperSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(HelperSequence, CarriesOutTheAllowedStepsAndRefusesTheRestWithoutTouchingTheDevice) {
  ArrayBackend backend;
  backend.bytes[0xE804] = GetParam().staleAddress;
  RunThroughTheLoop(GetParam().steps, backend);
  if (GetParam().staleAddress != 0) {
    EXPECT_EQ(backend.bytes[0xE804], GetParam().staleAddress);  // no transaction to that slave
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, HelperSequence, ::testing::ValuesIn(kSequenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelperConnections, EachConnectionKeepsItsOwnTransaction) {
  // The address, command and protocol written on one connection do not let another start.
  ArrayBackend backend;
  RunThroughTheLoop({Wr(0xE803, 0x00), Wr(0xE804, 0x93), Wr(0xE802, 0x0C)}, backend);
  RunThroughTheLoop({Wr(0xE802, 0x4C, false)}, backend);
  EXPECT_EQ(backend.bytes[0xE804], 0x93);
}

TEST(HelperConnections, AWriteTheDeviceDidNotTakeDoesNotCount) {
  for (const std::uint16_t failing : {0xE803, 0xE804, 0xE802}) {
    ArrayBackend backend;
    backend.failingPort = failing;
    portio::RequestPolicy policy;
    for (const Step& step : {Wr(0xE803, 0x00), Wr(0xE804, 0x93), Wr(0xE802, 0x0C)}) {
      const portio::Reply reply = portio::AnswerRequest(RequestMessage(step.function, step.port, step.value),
                                                        policy, backend);
      EXPECT_EQ(reply[0], step.port == failing ? EIO : 0) << std::hex << step.port;
    }
    backend.failingPort.reset();
    const std::size_t before = backend.accesses.size();
    EXPECT_EQ(portio::AnswerRequest(RequestMessage(kWrite, 0xE802, 0x4C), policy, backend)[0], EPERM)
        << std::hex << failing;
    EXPECT_EQ(backend.accesses.size(), before);
  }
}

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
    portio::RequestPolicy policy;
    EXPECT_EQ(portio::AnswerRequest(c.message, policy, backend)[0], EINVAL) << c.what;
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

TEST_F(StandInHelper, TheMonitorsSmbusReadGoesThroughAndAStaleAddressIsNeverStarted) {
  // Another master left an EEPROM's address (0x50, read) in the slave address register.
  {
    const int fd = ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::uint8_t stale = 0xA1;
    ASSERT_EQ(::pwrite(fd, &stale, 1, 0xE804), 1);
    ::close(fd);
  }
  std::error_code error;
  auto driver = sensors::HelperPortDriver::Start(VARNO_PORTIO_STANDIN, &error, {device_});
  ASSERT_NE(driver, nullptr) << error.message();
  ASSERT_TRUE(sensors::OpenPortDriver(std::move(driver)));
  struct Close {
    ~Close() { sensors::ClosePortDriver(); }
  } close;

  // Someone with the socket tries the stale address: command, protocol, start.
  EXPECT_TRUE(sensors::WritePortByte(0xE803, 0x00));
  EXPECT_TRUE(sensors::WritePortByte(0xE802, 0x0C));
  EXPECT_FALSE(sensors::WritePortByte(0xE802, 0x4C));
  EXPECT_FALSE(sensors::WritePortByte(0xE805, 0x12));
  EXPECT_EQ(FileByte(0xE804), 0xA1);
  EXPECT_EQ(FileByte(0xE802), 0x0C);  // no start reached the device
  EXPECT_EQ(FileByte(0xE805), 0x00);

  // The monitor's own read, twice: its address replaces the stale one and each start is taken.
  for (int read = 0; read < 2; ++read) {
    sensors::SmbusReadTemperature();
    EXPECT_EQ(FileByte(0xE804), 0x93) << read;
    EXPECT_EQ(FileByte(0xE802), 0x4C) << read;  // the start went through
    // The file keeps the start bit, which a host controller reads back as 0.
    ASSERT_TRUE(sensors::WritePortByte(0xE802, 0x0C));
  }
  // After the last transaction, a start without the address again is refused.
  EXPECT_FALSE(sensors::WritePortByte(0xE802, 0x4C));
  EXPECT_EQ(FileByte(0xE802), 0x0C);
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
