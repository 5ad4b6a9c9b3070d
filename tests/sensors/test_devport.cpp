// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux port device driver, with a plain file standing in for /dev/port, and its failed open.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DevPortDriver.h"
#include "LM78Access.h"
#include "PortIO.h"
#include "TempDir.h"

namespace sensors {
namespace {

using testing::TempDir;

// One byte for each 16-bit port number, 0x0000 through 0xFFFF.
constexpr std::size_t kPortSpace = 0x10000;

// Reads or writes single bytes of the stand-in file behind the driver's back.
class PortFile {
 public:
  // The file is created or truncated, then extended with zeros to size, so every port reads 0
  // until Set writes it.
  explicit PortFile(std::string path, std::size_t size = kPortSpace) : path_(std::move(path)) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
  }
  const std::string& path() const { return path_; }
  // At opens the file afresh on each call, so it sees bytes the driver wrote through its own
  // descriptor.
  std::uint8_t At(std::uint16_t offset) const {
    std::uint8_t byte = 0;
    const int fd = ::open(path_.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, &byte, 1, offset), 1);
    ::close(fd);
    return byte;
  }
  void Set(std::uint16_t offset, std::uint8_t byte) const {
    const int fd = ::open(path_.c_str(), O_WRONLY);
    EXPECT_EQ(::pwrite(fd, &byte, 1, offset), 1);
    ::close(fd);
  }
  std::vector<std::uint8_t> All() const {
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path_));
    const int fd = ::open(path_.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    return bytes;
  }

 private:
  std::string path_;
};

// The directory iterator holds a descriptor of its own while counting, but it does so on every
// call, so differences between two calls stay exact.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{}));
}

class DevPortTest : public ::testing::Test {
 protected:
  void TearDown() override { ClosePortDriver(); }
  TempDir dir_;
};

TEST_F(DevPortTest, AReadIsTheByteAtOffsetPort) {
  PortFile file(dir_.File("port"));
  file.Set(0x296, 0x42);
  file.Set(0xE805, 0x2D);
  ASSERT_TRUE(OpenPortDriver(DevPortDriver::Open(file.path())));
  std::uint8_t value = 0;
  EXPECT_TRUE(ReadPortByte(0x296, value));
  EXPECT_EQ(value, 0x42);
  EXPECT_TRUE(ReadPortByte(0xE805, value));
  EXPECT_EQ(value, 0x2D);
  // Port numbers map straight to file offsets, so an unset port reads back the file's zero.
  EXPECT_TRUE(ReadPortByte(0x0000, value));
  EXPECT_EQ(value, 0x00);
}

TEST_F(DevPortTest, AWriteChangesExactlyTheByteAtOffsetPort) {
  PortFile file(dir_.File("port"));
  ASSERT_TRUE(OpenPortDriver(DevPortDriver::Open(file.path())));
  EXPECT_TRUE(WritePortByte(0xE804, 0x93));
  // 0xFFFF is the last byte of a 0x10000-byte file, so writing it must not extend the file.
  EXPECT_TRUE(WritePortByte(0xFFFF, 0xFF));
  std::vector<std::uint8_t> expected(kPortSpace, 0);
  expected[0xE804] = 0x93;
  expected[0xFFFF] = 0xFF;
  EXPECT_EQ(file.All(), expected);  // same size, nothing else touched
}

TEST_F(DevPortTest, TheLM78ProtocolRunsOnTheStandIn) {
  PortFile file(dir_.File("port"));
  file.Set(0x296, 189);  // what the data register holds
  ASSERT_TRUE(OpenPortDriver(DevPortDriver::Open(file.path())));
  // The protocol writes the register index to the address port 0x295 and reads the value from the
  // data port 0x296.
  EXPECT_EQ(ReadVoltage(ReadingId::V5), 5.0085);
  EXPECT_EQ(file.At(0x295), 0x23);  // the index written to the address register
}

TEST_F(DevPortTest, AReadPastTheEndFailsAndLeavesTheByte) {
  PortFile file(dir_.File("short"), 0x100);
  ASSERT_TRUE(OpenPortDriver(DevPortDriver::Open(file.path())));
  std::uint8_t value = 0x3C;
  // 0xFF is the last byte of a 0x100-byte file, so it still reads.
  EXPECT_TRUE(ReadPortByte(0x00FF, value));
  value = 0x3C;
  EXPECT_FALSE(ReadPortByte(0x0295, value));
  EXPECT_EQ(value, 0x3C);
  // The data port lies past the end of the stand-in.
  EXPECT_EQ(ReadLM78Register(kLM78RegTemperature), kFailedReadByte);
}

// A second close must not release any other descriptor, since the driver is already gone.
TEST_F(DevPortTest, ClosingReleasesTheDeviceOnce) {
  PortFile file(dir_.File("port"));
  const std::size_t before = OpenDescriptors();
  ASSERT_TRUE(OpenPortDriver(DevPortDriver::Open(file.path())));
  EXPECT_EQ(OpenDescriptors(), before + 1);
  ClosePortDriver();
  EXPECT_EQ(OpenDescriptors(), before);
  ClosePortDriver();
  EXPECT_EQ(OpenDescriptors(), before);
}

// Unlike the O_CREAT open that PortFile uses, the driver's open must leave a missing path missing.
TEST_F(DevPortTest, TheDeviceIsNeverCreated) {
  const std::string path = dir_.File("no-such-device");
  std::error_code error;
  EXPECT_EQ(DevPortDriver::Open(path, &error), nullptr);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(std::filesystem::exists(path));
}

struct FailedOpenCase {
  const char* name;
  std::errc expected;
  // Makes the path that cannot be opened; returns it.
  std::string (*arrange)(const TempDir& dir);
};

// Test lists show the case's name.
void PrintTo(const FailedOpenCase& c, std::ostream* out) { *out << c.name; }

class DevPortFailedOpenTest : public DevPortTest,
                              public ::testing::WithParamInterface<FailedOpenCase> {};

// A null driver is not installed. Port reads then fail without touching their output, detection
// fails, and a close has nothing to release.
TEST_P(DevPortFailedOpenTest, GivesNoDriverAndTheProgramRunsOnWithout) {
  const std::string path = GetParam().arrange(dir_);
  std::error_code error;
  std::unique_ptr<DevPortDriver> driver = DevPortDriver::Open(path, &error);
  EXPECT_EQ(driver, nullptr);
  EXPECT_EQ(error, GetParam().expected) << error.message();
  EXPECT_FALSE(OpenPortDriver(std::move(driver)));
  std::uint8_t value = 0x3C;
  EXPECT_FALSE(ReadPortByte(0x295, value));
  EXPECT_EQ(value, 0x3C);
  EXPECT_FALSE(DetectLM78());
  ClosePortDriver();  // nothing to close
  EXPECT_FALSE(PortDriverIsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DevPortFailedOpenTest,
    ::testing::Values(FailedOpenCase{"Nonexistent", std::errc::no_such_file_or_directory,
                                     [](const TempDir& dir) { return dir.File("missing"); }},
                      FailedOpenCase{"Directory", std::errc::is_a_directory,
                                     [](const TempDir& dir) { return dir.path().string(); }},
                      FailedOpenCase{"MissingDirectory", std::errc::no_such_file_or_directory,
                                     [](const TempDir& dir) { return dir.File("nowhere/port"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the right to the device (as an ordinary user meets /dev/port) the open is refused.
// Root may open anything, so the check runs in a child process that gives up root first.
TEST_F(DevPortTest, APathWithoutPermissionIsRefused) {
  PortFile file(dir_.File("port"));
  ASSERT_EQ(::chmod(file.path().c_str(), 0), 0);
  // The directory is made searchable by others, so the refusal comes from the file's own mode 0.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string path = file.path();
  EXPECT_EXIT(
      {
        if (::geteuid() == 0) {
          constexpr uid_t kNobody = 65534;
          // Supplementary groups are dropped first, then the group, then the user, because after
          // setuid the process can no longer change groups. Exit code 2 marks a failed drop, apart
          // from 1 for an open that was not refused.
          if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            std::_Exit(2);
          }
        }
        std::error_code error;
        const bool refused =
            DevPortDriver::Open(path, &error) == nullptr && error == std::errc::permission_denied;
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sensors
