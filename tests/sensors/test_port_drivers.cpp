// SPDX-License-Identifier: GPL-3.0-or-later
// What every port driver does alike, run against the simulated board and the port-device driver
// on a plain file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DevPortDriver.h"
#include "LM78Access.h"
#include "PortIO.h"
#include "RecordingPortDriver.h"
#include "SimulatedBoard.h"
#include "SmbusHost.h"
#include "TempDir.h"

namespace sensors {
namespace {

using testing::PortAccess;
using testing::RecordingPortDriver;
using testing::TempDir;

// Runs one contract against two PortDriver implementations: the simulated board, and DevPortDriver
// opened on a temporary file. Each DriverKind makes a fresh driver in SetUp. The helpers build a
// one-byte port request with EncodePortParameters, send it straight to Request and return its
// status. The tests check that the host-controller registers and the LM78 address register read
// back what was written, that malformed requests return EINVAL and change nothing, and that global
// PortIO calls reach a driver installed through a session as one request each.
struct DriverKind {
  const char* name;
  std::function<std::unique_ptr<PortDriver>(const TempDir&)> make;
};

// Test lists show the driver's name.
void PrintTo(const DriverKind& kind, std::ostream* out) { *out << kind.name; }

// Creates a zero-filled file with as many bytes (0x10000) as there are 16-bit port numbers, then
// opens it with DevPortDriver. EXPECT is used instead of ASSERT because a function returning a
// value cannot use ASSERT; a resulting null driver is caught in SetUp.
std::unique_ptr<PortDriver> MakeFileBackedDevice(const TempDir& dir) {
  const std::string path = dir.File("port");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, 0x10000), 0);
  ::close(fd);
  return DevPortDriver::Open(path);
}

class PortDriverContract : public ::testing::TestWithParam<DriverKind> {
 protected:
  void SetUp() override {
    driver_ = GetParam().make(dir_);
    ASSERT_NE(driver_, nullptr);
  }

  int Write(std::uint16_t port, std::uint8_t value) {
    const PortParameterPacket parameters = EncodePortParameters({port, 1, value});
    std::uint8_t data[1] = {value};
    return driver_->Request(kPortIoCategory, kWritePortFunction, parameters, data);
  }
  std::uint8_t Read(std::uint16_t port) {
    const PortParameterPacket parameters = EncodePortParameters({port, 1, 0});
    // 0x5A is preset so that a driver which delivers nothing shows 0x5A instead of the expected
    // value.
    std::uint8_t data[1] = {0x5A};
    EXPECT_EQ(driver_->Request(kPortIoCategory, kReadPortFunction, parameters, data), 0);
    return data[0];
  }

  TempDir dir_;
  std::unique_ptr<PortDriver> driver_;
};

TEST_P(PortDriverContract, TheHostControllersPlainRegistersReadBackWhatWasWritten) {
  for (std::uint16_t port :
       {kSmbusHostCommandPort, kSmbusHostAddressPort, kSmbusHostData0Port, kSmbusHostData1Port}) {
    // Writes 0x00, 0x93 and 0xFF in turn, so a register stuck at zero or at all ones fails.
    for (std::uint8_t value : {0x00, 0x93, 0xFF}) {
      ASSERT_EQ(Write(port, value), 0);
      EXPECT_EQ(Read(port), value) << "port 0x" << std::hex << port;
    }
  }
}

TEST_P(PortDriverContract, TheLM78AddressRegisterReadsBackTheIndex) {
  ASSERT_EQ(Write(kLM78AddressPort, 0x27), 0);
  EXPECT_EQ(Read(kLM78AddressPort), 0x27);
}

TEST_P(PortDriverContract, MalformedRequestsAreRefusedAndChangeNothing) {
  ASSERT_EQ(Write(kSmbusHostCommandPort, 0x11), 0);
  const PortParameterPacket good = EncodePortParameters({kSmbusHostCommandPort, 1, 0x22});
  const PortParameterPacket wide = EncodePortParameters({kSmbusHostCommandPort, 2, 0x22});
  std::uint8_t data[2] = {0x22, 0x22};
  const std::span<std::uint8_t> one(data, 1);
  // Each refused request breaks one thing: the category, the function, a width of 2, a parameter
  // packet cut to five bytes, or two data bytes for a one-byte write.
  EXPECT_EQ(driver_->Request(0x81, kWritePortFunction, good, one), EINVAL);
  EXPECT_EQ(driver_->Request(kPortIoCategory, 0x43, good, one), EINVAL);
  EXPECT_EQ(driver_->Request(kPortIoCategory, kWritePortFunction, wide, one), EINVAL);
  EXPECT_EQ(driver_->Request(kPortIoCategory, kWritePortFunction,
                             std::span<const std::uint8_t>(good).first(5), one),
            EINVAL);
  EXPECT_EQ(driver_->Request(kPortIoCategory, kWritePortFunction, good, std::span(data, 2)),
            EINVAL);
  // The command register still holds 0x11, so none of the refused writes of 0x22 reached it.
  EXPECT_EQ(Read(kSmbusHostCommandPort), 0x11);
}

TEST_P(PortDriverContract, EveryPortCallReachesTheDriverAsOneRequest) {
  // driver_ is moved into the recorder and then into the session, which installs it for the global
  // calls; the fixture's own pointer is left empty.
  auto recorder = std::make_unique<RecordingPortDriver>(std::move(driver_));
  RecordingPortDriver* recorded = recorder.get();
  PortDriverSession session(std::move(recorder));
  ASSERT_TRUE(session.opened());
  std::uint8_t value = 0;
  EXPECT_TRUE(WritePortByte(kSmbusHostData0Port, 0x2D));
  EXPECT_TRUE(ReadPortByte(kSmbusHostData0Port, value));
  EXPECT_EQ(value, 0x2D);
  ReadLM78Register(kLM78RegTemperature);
  // The write and the read are one request each and the register read is two (index write, then
  // data read), making four; index 2 is the first access of the register read.
  EXPECT_EQ(recorded->Requests().size(), 4u);
  EXPECT_EQ(recorded->Accesses()[2], PortAccess::Write(kLM78AddressPort, kLM78RegTemperature));
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, PortDriverContract,
    ::testing::Values(DriverKind{"SimulatedBoard",
                                 [](const TempDir&) -> std::unique_ptr<PortDriver> {
                                   return std::make_unique<SimulatedBoard>();
                                 }},
                      DriverKind{"DevPortOnAFile", MakeFileBackedDevice}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sensors
