// SPDX-License-Identifier: GPL-3.0-or-later
// PortIO: the request each port call builds, the driver's open and close, and failed requests.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PortIO.h"
#include "RecordingPortDriver.h"

namespace sensors {
namespace {

using testing::PortAccess;
using testing::RecordedBoardTest;
using testing::RecordingPortDriver;

// A driver that only counts how often it was closed; every request succeeds and reads 0x5A.
class CountingDriver final : public PortDriver {
 public:
  // Tests the global port layer: ReadPortByte and WritePortByte, which fail while no driver is
  // open, and OpenPortDriver, ClosePortDriver and PortDriverSession, which hold one installed
  // driver at a time. CountingDriver counts its own destruction, so a test can see exactly when
  // the layer lets go of a driver. With the recording fixture, each call is checked to send one
  // request of category 0x80, using function 0x42 for a write and 0x41 for a read, with a six-byte
  // little-endian parameter packet and one data byte. Failed requests are neither retried nor
  // allowed to change the caller's byte, and CheckPortRequest is checked to refuse malformed
  // requests and decode a good one.
  explicit CountingDriver(int& closes) : closes_(closes) {}
  // Closing is observed only through this count, so a close or a refused open shows up here only
  // if the layer destroys the driver.
  ~CountingDriver() override { ++closes_; }
  int Request(std::uint8_t, std::uint8_t, std::span<const std::uint8_t>,
              std::span<std::uint8_t> data) override {
    // Every request, read or write, puts 0x5A in the first data byte and succeeds.
    data[0] = 0x5A;
    return 0;
  }

 private:
  int& closes_;
};

// --- With no driver -----------------------------------------------------------------------------

TEST(PortIoWithoutDriver, EveryCallFailsAndLeavesTheByteAlone) {
  // This relies on no earlier test leaving a driver open.
  ASSERT_FALSE(PortDriverIsOpen());
  std::uint8_t value = 0x3C;
  EXPECT_FALSE(ReadPortByte(0x295, value));
  EXPECT_EQ(value, 0x3C);
  EXPECT_FALSE(WritePortByte(0x295, 0x20));
}

TEST(PortIoWithoutDriver, AFailedOpenLeavesNothingOpenAndNothingToClose) {
  // A null driver is refused and leaves the layer closed.
  EXPECT_FALSE(OpenPortDriver(nullptr));
  EXPECT_FALSE(PortDriverIsOpen());
  std::uint8_t value = 0x11;
  EXPECT_FALSE(ReadPortByte(0xE800, value));
  EXPECT_EQ(value, 0x11);
  ClosePortDriver();  // nothing open: nothing happens
  EXPECT_FALSE(PortDriverIsOpen());
}

// --- Open and close -----------------------------------------------------------------------------

TEST(PortIoLifecycle, TheDriverIsClosedExactlyOnce) {
  int closes = 0;
  ASSERT_TRUE(OpenPortDriver(std::make_unique<CountingDriver>(closes)));
  std::uint8_t value = 0;
  EXPECT_TRUE(ReadPortByte(0x296, value));
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(closes, 0);
  ClosePortDriver();
  EXPECT_EQ(closes, 1);
  // A second close finds nothing open and destroys nothing again.
  ClosePortDriver();
  EXPECT_EQ(closes, 1);
  // After the close, reads fail just as they do with no driver.
  EXPECT_FALSE(ReadPortByte(0x296, value));
}

TEST(PortIoLifecycle, ASecondOpenIsRefusedAndKeepsTheFirstDriver) {
  int firstCloses = 0;
  int secondCloses = 0;
  ASSERT_TRUE(OpenPortDriver(std::make_unique<CountingDriver>(firstCloses)));
  EXPECT_FALSE(OpenPortDriver(std::make_unique<CountingDriver>(secondCloses)));
  EXPECT_EQ(secondCloses, 1);  // the refused driver is closed at once
  EXPECT_EQ(firstCloses, 0);
  EXPECT_TRUE(PortDriverIsOpen());
  ClosePortDriver();
  EXPECT_EQ(firstCloses, 1);
  EXPECT_EQ(secondCloses, 1);
}

TEST(PortIoLifecycle, ASessionClosesItsDriverWhenTheScopeEnds) {
  int closes = 0;
  {
    // The session opens its driver on construction and closes it at the end of the scope. A
    // session built from null reports opened() false and leaves nothing open.
    PortDriverSession session(std::make_unique<CountingDriver>(closes));
    EXPECT_TRUE(session.opened());
    EXPECT_TRUE(PortDriverIsOpen());
  }
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(PortDriverIsOpen());
  {
    PortDriverSession failed(nullptr);
    EXPECT_FALSE(failed.opened());
  }
  EXPECT_FALSE(PortDriverIsOpen());
}

// --- The request of each call -------------------------------------------------------------------

struct RequestCase {
  const char* name;
  bool write;
  std::uint16_t port;
  std::uint8_t value;  // the byte written; ignored for a read
  std::uint8_t function;
  // Six bytes: the port low byte and high byte, the width 1 as a 16-bit little-endian word, then
  // the value as a 16-bit word. Port 0xE804 with value 0x93 gives 04 E8 01 00 93 00.
  std::vector<std::uint8_t> parameterPacket;
};

// Test lists show the case's name.
void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

class PortRequestTest : public RecordedBoardTest,
                        public ::testing::WithParamInterface<RequestCase> {};

TEST_P(PortRequestTest, OneCallIsOneRequestWithLittleEndianPackets) {
  const RequestCase& c = GetParam();
  std::uint8_t read = 0;
  const bool ok = c.write ? WritePortByte(c.port, c.value) : ReadPortByte(c.port, read);
  EXPECT_TRUE(ok);
  ASSERT_EQ(recorder().Requests().size(), 1u);
  const auto& request = recorder().Requests()[0];
  // The category is 0x80 for every port call; only the function tells a write (0x42) from a read
  // (0x41).
  EXPECT_EQ(request.category, 0x80);
  EXPECT_EQ(request.function, c.function);
  EXPECT_EQ(request.parameterPacket, c.parameterPacket);
  ASSERT_EQ(request.dataPacket.size(), 1u);
  if (c.write) {
    EXPECT_EQ(request.dataPacket[0], c.value);
  } else {
    EXPECT_EQ(request.dataPacket[0], read);  // the byte the driver delivered reached the caller
  }
}

// Reads carry 0 in the value field, and port 0xFFFF puts both port bytes at their top value.
INSTANTIATE_TEST_SUITE_P(
    Packets, PortRequestTest,
    ::testing::Values(
        RequestCase{"WriteFF", true, 0x295, 0xFF, 0x42, {0x95, 0x02, 0x01, 0x00, 0xFF, 0x00}},
        RequestCase{
            "WriteSmbusAddress", true, 0xE804, 0x93, 0x42, {0x04, 0xE8, 0x01, 0x00, 0x93, 0x00}},
        RequestCase{"WriteZero", true, 0xE803, 0x00, 0x42, {0x03, 0xE8, 0x01, 0x00, 0x00, 0x00}},
        RequestCase{"ReadLM78Data", false, 0x296, 0, 0x41, {0x96, 0x02, 0x01, 0x00, 0x00, 0x00}},
        RequestCase{"ReadHighPort", false, 0xFFFF, 0, 0x41, {0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Failed requests ----------------------------------------------------------------------------

using PortIoFailureTest = RecordedBoardTest;

TEST_F(PortIoFailureTest, AFailedReadLeavesTheByteAsItWasEvenIfTheDriverScribbled) {
  recorder().FailEverything();
  // The driver writes kScribble into the data byte before failing, and the caller's 0x3C must
  // survive it.
  recorder().ScribbleOnFailure(true);
  std::uint8_t value = 0x3C;
  EXPECT_FALSE(ReadPortByte(0x296, value));
  EXPECT_EQ(value, 0x3C);
  ASSERT_EQ(recorder().Requests().size(), 1u);  // no retry
  // The request really carried the scribble, so the untouched value shows that ReadPortByte does
  // not pass on the byte of a failed request.
  EXPECT_EQ(recorder().Requests()[0].dataPacket[0], RecordingPortDriver::kScribble);
}

TEST_F(PortIoFailureTest, AFailedWriteReportsFalseWithoutRetry) {
  recorder().FailEverything();
  EXPECT_FALSE(WritePortByte(0x295, 0x20));
  EXPECT_EQ(recorder().Requests().size(), 1u);
}

TEST_F(PortIoFailureTest, NothingIsCachedEveryCallAsksTheDriver) {
  board().SetLM78Register(0x27, 40);
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  WritePortByte(0x295, 0x27);
  ReadPortByte(0x296, first);
  board().SetLM78Register(0x27, 41);
  ReadPortByte(0x296, second);
  EXPECT_EQ(first, 40);
  EXPECT_EQ(second, 41);
  // The register changes between two reads and the second result follows it. The log shows a
  // second data read with no new index write, so each read goes to the driver and the board keeps
  // the index.
  EXPECT_EQ(recorder().Accesses(),
            (std::vector<PortAccess>{PortAccess::Write(0x295, 0x27), PortAccess::Read(0x296, 40),
                                     PortAccess::Read(0x296, 41)}));
}

// --- What a driver accepts ----------------------------------------------------------------------

struct MalformedRequest {
  const char* name;
  std::uint8_t category;
  std::uint8_t function;
  std::vector<std::uint8_t> parameterPacket;
  // The number of data bytes; a port request takes exactly one.
  std::size_t dataSize;
};

void PrintTo(const MalformedRequest& c, std::ostream* out) { *out << c.name; }

class CheckPortRequestTest : public ::testing::TestWithParam<MalformedRequest> {};

TEST_P(CheckPortRequestTest, IsRefused) {
  const MalformedRequest& c = GetParam();
  std::vector<std::uint8_t> data(c.dataSize);
  // Refusal is an empty result; a good request returns its decoded parameters.
  EXPECT_FALSE(CheckPortRequest(c.category, c.function, c.parameterPacket, data));
}

// Port 0x295, width 1 and value 0x20, each as a little-endian 16-bit word.
const std::vector<std::uint8_t> kGoodParameters{0x95, 0x02, 0x01, 0x00, 0x20, 0x00};

INSTANTIATE_TEST_SUITE_P(
    Malformed, CheckPortRequestTest,
    ::testing::Values(
        MalformedRequest{"OtherCategory", 0x81, 0x42, kGoodParameters, 1},
        MalformedRequest{"OtherFunction", 0x80, 0x43, kGoodParameters, 1},
        MalformedRequest{"WordWidth", 0x80, 0x42, {0x95, 0x02, 0x02, 0x00, 0x20, 0x00}, 1},
        MalformedRequest{"ShortParameters", 0x80, 0x42, {0x95, 0x02, 0x01, 0x00, 0x20}, 1},
        MalformedRequest{"NoData", 0x80, 0x41, kGoodParameters, 0},
        MalformedRequest{"TwoDataBytes", 0x80, 0x41, kGoodParameters, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckPortRequest, DecodesAWellFormedRequest) {
  std::vector<std::uint8_t> data(1);
  const auto parameters = CheckPortRequest(0x80, 0x42, kGoodParameters, data);
  ASSERT_TRUE(parameters);
  // Decoding and encoding round-trip: the decoded parameters encode back to the same six bytes.
  EXPECT_EQ(*parameters, (PortParameters{0x295, 1, 0x20}));
  EXPECT_EQ(EncodePortParameters(*parameters),
            (PortParameterPacket{0x95, 0x02, 0x01, 0x00, 0x20, 0x00}));
}

}  // namespace
}  // namespace sensors
