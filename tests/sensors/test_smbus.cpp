// SPDX-License-Identifier: GPL-3.0-or-later
// SmbusReadTemperature on the simulated board: the port sequence, busy waits and error flags,
// and the host controller behaving as a PIIX4-style controller does.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PortIO.h"
#include "RecordingPortDriver.h"
#include "SmbusHost.h"

namespace sensors {
namespace {

using testing::PortAccess;
using testing::RecordedBoardTest;

// SetBoard rewrites the host's busy count, error bits and LM75 byte while keeping the rest of the
// board state. StatusReads counts only the recorded reads of the host status port.
class SmbusTest : public RecordedBoardTest {
 protected:
  // busyPolls is how many status reads show busy before the host reports done, as
  // TheHostIsBusyForTheGivenStatusReadsAfterTheStart traces for 3.
  void SetBoard(unsigned busyPolls, std::uint8_t errorBits, std::uint8_t lm75 = 45) {
    BoardState state = board().State();
    state.smbusBusyPolls = busyPolls;
    state.smbusErrorBits = errorBits;
    state.lm75Temperature = lm75;
    board().SetState(state);
  }
  std::uint8_t ReadPort(std::uint16_t port) {
    std::uint8_t value = 0;
    EXPECT_TRUE(ReadPortByte(port, value));
    return value;
  }
  // Only reads are counted, because the status port is also written to clear flags.
  std::size_t StatusReads() {
    const auto accesses = recorder().Accesses();
    return static_cast<std::size_t>(std::count_if(accesses.begin(), accesses.end(), [](auto& a) {
      return a.kind == PortAccess::Kind::Read && a.port == kSmbusHostStatusPort;
    }));
  }
};

// An idle host with no flags takes exactly eight accesses: a status read, command, address, a
// control read, the protocol write, the start, one status read showing done, and the data byte.
TEST_F(SmbusTest, AnIdleHostGivesTheTemperatureInExactlyTheseAccesses) {
  SetBoard(0, 0, 45);
  const SmbusTemperatureReading reading = SmbusReadTemperature();
  EXPECT_TRUE(reading.ok());
  EXPECT_EQ(reading.temperature, 45);
  EXPECT_EQ(recorder().Accesses(),
            (std::vector<PortAccess>{
                PortAccess::Read(0xE800, 0x00),   // idle, no flags: nothing written back
                PortAccess::Write(0xE803, 0x00),  // LM75 temperature register
                PortAccess::Write(0xE804, 0x93),  // 0x49, read
                PortAccess::Read(0xE802, 0x00),   //
                PortAccess::Write(0xE802, 0x0C),  // word data
                PortAccess::Write(0xE802, 0x4C),  // start
                PortAccess::Read(0xE800, 0x02),   // done
                PortAccess::Read(0xE805, 45)}));
}

// The first read leaves completion flag 0x02 set. The next read sees it and writes it back, which
// clears it, so afterwards the status holds only the new run's flag.
TEST_F(SmbusTest, TheNextReadClearsTheCompletionFlagByWritingTheStatusBack) {
  SetBoard(0, 0, 45);
  SmbusReadTemperature();
  recorder().Clear();
  EXPECT_TRUE(SmbusReadTemperature().ok());
  const auto accesses = recorder().Accesses();
  ASSERT_GE(accesses.size(), 2u);
  EXPECT_EQ(accesses[0], PortAccess::Read(0xE800, 0x02));
  EXPECT_EQ(accesses[1], PortAccess::Write(0xE800, 0x02));
  EXPECT_EQ(ReadPort(kSmbusHostStatusPort), kSmbusStatusCompleted);  // only this run's flag
}

// With the control preset to 0xA3, the read keeps 0xA0, clears bits 0 and 1 and sets protocol 3 in
// bits 2 to 4, giving 0xAC. Adding the start bit 0x40 then gives 0xEC.
TEST_F(SmbusTest, SettingTheProtocolKeepsBitsFiveToSevenAndClearsBitsZeroAndOne) {
  SetBoard(0, 0);
  ASSERT_TRUE(WritePortByte(kSmbusHostControlPort, 0xA3));
  recorder().Clear();
  SmbusReadTemperature();
  const auto accesses = recorder().Accesses();
  EXPECT_NE(std::find(accesses.begin(), accesses.end(), PortAccess::Write(0xE802, 0xAC)),
            accesses.end());
  EXPECT_NE(std::find(accesses.begin(), accesses.end(), PortAccess::Write(0xE802, 0xEC)),
            accesses.end());
}

// The first read leaves flag 0x02. A hand-written start with 25 busy polls then keeps the status
// at 0x03 throughout the next read's wait, so that wait times out before the flag is written back.
TEST_F(SmbusTest, AHostStillBusyWithAFlagSetGetsOnlyTheFlagWrittenBack) {
  SetBoard(0, 0, 45);
  SmbusReadTemperature();  // leaves the completion flag
  SetBoard(25, 0, 45);
  ASSERT_TRUE(WritePortByte(kSmbusHostControlPort, 0x4C));  // a transaction that outlasts the wait
  recorder().Clear();
  const SmbusTemperatureReading reading = SmbusReadTemperature();
  EXPECT_TRUE(reading.timedOutBeforeStart);
  const auto accesses = recorder().Accesses();
  // A timed-out wait makes eleven status reads, at indices 0 to 10. The write-back therefore comes
  // only after the last of them, at index 11.
  ASSERT_GE(accesses.size(), 12u);
  EXPECT_EQ(accesses[10], PortAccess::Read(0xE800, 0x03));  // busy, and the flag from before
  // The busy bit is read-only and the port helper takes flag bits only.
  EXPECT_EQ(accesses[11], PortAccess::Write(0xE800, 0x02));
}

// busyPolls is the busy status reads each wait sees, timesOut is whether both waits give up, and
// statusReadsEachWait is how many status reads each wait makes.
struct BusyCase {
  unsigned busyPolls;
  bool timesOut;
  std::size_t statusReadsEachWait;
};

// Test lists show the case's name or its values.
void PrintTo(const BusyCase& c, std::ostream* out) { *out << "busyPolls=" << c.busyPolls; }

class SmbusBusyTest : public SmbusTest, public ::testing::WithParamInterface<BusyCase> {};

// Both waits, the one before the start and the one after it, see busyPolls busy reads. Up to 9
// polls they end in busyPolls + 1 reads; from 10 polls each stops at 11 reads and reports a
// timeout.
TEST_P(SmbusBusyTest, TenReReadsOfABusyHostTimeOutAndTheReadGoesOn) {
  const BusyCase& c = GetParam();
  SetBoard(c.busyPolls, 0, 52);
  const SmbusTemperatureReading reading = SmbusReadTemperature();
  EXPECT_EQ(reading.timedOutBeforeStart, c.timesOut);
  EXPECT_EQ(reading.timedOutAfterStart, c.timesOut);
  EXPECT_EQ(reading.ok(), !c.timesOut);
  // Two waits, each making statusReadsEachWait reads.
  EXPECT_EQ(StatusReads(), 2 * c.statusReadsEachWait);
  // The start is written and the data byte read whether or not the wait timed out.
  const auto accesses = recorder().Accesses();
  EXPECT_NE(std::find(accesses.begin(), accesses.end(), PortAccess::Write(0xE802, 0x4C)),
            accesses.end());
  EXPECT_EQ(accesses.back().port, kSmbusHostData0Port);
  // With 10 polls the eleventh status read is the first that is not busy, so the transaction
  // finished and the data byte holds 52. With 25 no such claim is made.
  if (c.busyPolls <= 10) {
    EXPECT_EQ(reading.temperature, 52);  // the transaction got to its end
  }
}

// The cases straddle the limit: 9 polls still succeed in 10 reads per wait, while 10 and 25 both
// stop at 11.
INSTANTIATE_TEST_SUITE_P(Polls, SmbusBusyTest,
                         ::testing::Values(BusyCase{0, false, 1}, BusyCase{1, false, 2},
                                           BusyCase{9, false, 10}, BusyCase{10, true, 11},
                                           BusyCase{25, true, 11}));

class SmbusErrorTest : public SmbusTest, public ::testing::WithParamInterface<std::uint8_t> {};

// Each error bit, or combination of bits, comes back in errorBits, is not a timeout, and stays in
// the status without the completion flag. The next read writes exactly those bits back, right
// after its first status read.
TEST_P(SmbusErrorTest, EachErrorBitIsReportedAndClearedByTheNextRead) {
  const std::uint8_t bits = GetParam();
  SetBoard(0, bits, 45);
  const SmbusTemperatureReading failed = SmbusReadTemperature();
  EXPECT_EQ(failed.errorBits, bits);
  EXPECT_FALSE(failed.timedOut());
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(ReadPort(kSmbusHostStatusPort), bits);  // no completion flag on a failed transaction

  // 46 differs from 45, so the next read shows that it fetched a fresh byte.
  SetBoard(0, 0, 46);
  recorder().Clear();
  const SmbusTemperatureReading next = SmbusReadTemperature();
  EXPECT_TRUE(next.ok());
  EXPECT_EQ(next.temperature, 46);
  EXPECT_EQ(recorder().Accesses()[1], PortAccess::Write(0xE800, bits));
}

// The last value combines two bits, to show that they are written back together in one write.
INSTANTIATE_TEST_SUITE_P(Bits, SmbusErrorTest,
                         ::testing::Values(kSmbusStatusDeviceError, kSmbusStatusBusCollision,
                                           kSmbusStatusFailed,
                                           kSmbusStatusDeviceError | kSmbusStatusFailed));

// The failed read returns the 45 left from before, not 60, so temperature alone does not reveal a
// failure; ok() does.
TEST_F(SmbusTest, AFailedTransactionLeavesTheDataRegisterAsItWas) {
  SetBoard(0, 0, 45);
  SmbusReadTemperature();
  SetBoard(0, kSmbusStatusDeviceError, 60);
  EXPECT_EQ(SmbusReadTemperature().temperature, 45);
}

// The LM75 byte is passed on unconverted: 0xFB is -5 in two's complement.
TEST_F(SmbusTest, NegativeTemperaturesArriveAsTheirTwosComplementByte) {
  SetBoard(0, 0, 0xFB);  // -5 C
  EXPECT_EQ(SmbusReadTemperature().temperature, 0xFB);
}

// Every port access failing is expected to look like a host stuck busy, with all error bits set
// and a data byte of 0xFF.
TEST_F(SmbusTest, WithFailingPortsTheHostLooksBusyAndFaulty) {
  recorder().FailEverything();
  const SmbusTemperatureReading reading = SmbusReadTemperature();
  EXPECT_TRUE(reading.timedOutBeforeStart);
  EXPECT_TRUE(reading.timedOutAfterStart);
  EXPECT_EQ(reading.errorBits, kSmbusStatusErrors);
  EXPECT_EQ(reading.temperature, 0xFF);
}

// --- The host controller itself -----------------------------------------------------------------

TEST_F(SmbusTest, FlagsClearOnlyWhereOnesAreWrittenAndTheBusyBitIsReadOnly) {
  // Device error 0x04 and bus collision 0x08 leave the status at 0x0C. Writing 0x05 clears only
  // 0x04, because bit 0, busy, cannot be cleared, which leaves 0x08. Writing 0xFF then clears the
  // rest.
  SetBoard(0, kSmbusStatusDeviceError | kSmbusStatusBusCollision);
  SmbusReadTemperature();
  ASSERT_EQ(ReadPort(kSmbusHostStatusPort), 0x0C);
  WritePortByte(kSmbusHostStatusPort, 0x00);  // zeros change nothing
  EXPECT_EQ(ReadPort(kSmbusHostStatusPort), 0x0C);
  WritePortByte(kSmbusHostStatusPort, 0x05);  // busy bit and device error
  EXPECT_EQ(ReadPort(kSmbusHostStatusPort), 0x08);
  WritePortByte(kSmbusHostStatusPort, 0xFF);
  EXPECT_EQ(ReadPort(kSmbusHostStatusPort), 0x00);
}

// Writing 0x4C, the start bit plus protocol 3, reads back as 0x0C: the start bit is not stored.
TEST_F(SmbusTest, TheStartBitReadsBackAsZeroAndTheProtocolStays) {
  SetBoard(3, 0);
  WritePortByte(kSmbusHostControlPort, 0x4C);
  EXPECT_EQ(ReadPort(kSmbusHostControlPort), 0x0C);
}

// With 3 busy polls, the first three status reads after the start show busy (0x01) and the fourth
// shows done (0x02).
TEST_F(SmbusTest, TheHostIsBusyForTheGivenStatusReadsAfterTheStart) {
  SetBoard(3, 0, 41);
  for (int i = 0; i < 3; ++i) ReadPort(kSmbusHostStatusPort);  // the wait before the start
  WritePortByte(kSmbusHostCommandPort, 0);
  WritePortByte(kSmbusHostAddressPort, 0x93);
  WritePortByte(kSmbusHostControlPort, 0x4C);
  std::vector<std::uint8_t> statuses;
  for (int i = 0; i < 4; ++i) statuses.push_back(ReadPort(kSmbusHostStatusPort));
  EXPECT_EQ(statuses, (std::vector<std::uint8_t>{0x01, 0x01, 0x01, 0x02}));
  EXPECT_EQ(ReadPort(kSmbusHostData0Port), 41);
  EXPECT_EQ(ReadPort(kSmbusHostData1Port), 0);  // no half degree
}

// address is the byte for the address port, so 0x93 is 0x49 with the read bit set. protocol lands
// in control bits 2 to 4, and status and data0 are what must read back afterwards.
struct AddressCase {
  const char* name;
  std::uint8_t address;
  std::uint8_t command;
  std::uint8_t protocol;
  std::uint8_t status;
  std::uint8_t data0;
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

class SmbusAddressTest : public SmbusTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(SmbusAddressTest, OnlyTheLM75AnswersAndItsRegistersAreWords) {
  const AddressCase& c = GetParam();
  SetBoard(0, 0, 47);
  // 0xAA marks the data register, so a transaction with no reply can be seen leaving it untouched.
  WritePortByte(kSmbusHostData0Port, 0xAA);  // what a transaction without reply leaves
  WritePortByte(kSmbusHostCommandPort, c.command);
  WritePortByte(kSmbusHostAddressPort, c.address);
  // protocol << 2 puts it in bits 2 to 4: for 3 that is 0x0C, and with the start bit 0x40 the
  // control byte becomes 0x4C.
  WritePortByte(kSmbusHostControlPort,
                static_cast<std::uint8_t>(kSmbusControlStart | c.protocol << 2));
  EXPECT_EQ(ReadPort(kSmbusHostStatusPort), c.status);
  EXPECT_EQ(ReadPort(kSmbusHostData0Port), c.data0);
}

// Only 0x93 returns data: command 0 gives the reading, while 2 and 3 give 75 and 80. 0x92, the
// write direction, completes but leaves 0xAA. Addresses 0x91 and 0x5B, which are 0x48 and 0x2D,
// get status 0x04 with the data untouched.
INSTANTIATE_TEST_SUITE_P(Devices, SmbusAddressTest,
                         ::testing::Values(AddressCase{"Temperature", 0x93, 0, 3, 0x02, 47},
                                           AddressCase{"TemperatureByteData", 0x93, 0, 2, 0x02, 47},
                                           AddressCase{"Hysteresis", 0x93, 2, 3, 0x02, 75},
                                           AddressCase{"Overtemperature", 0x93, 3, 3, 0x02, 80},
                                           AddressCase{"WriteDirection", 0x92, 0, 3, 0x02, 0xAA},
                                           AddressCase{"NobodyAt0x48", 0x91, 0, 3, 0x04, 0xAA},
                                           AddressCase{"NobodyAt0x2D", 0x5B, 0, 3, 0x04, 0xAA}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sensors
