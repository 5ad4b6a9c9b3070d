// SPDX-License-Identifier: GPL-3.0-or-later
// The read of the LM75 temperature over the SMBus host controller, one port access at a time.
#include "SmbusHost.h"

#include "PortIO.h"

namespace sensors {
namespace {

std::uint8_t ReadPortOrFloatingBus(std::uint16_t port) {
  std::uint8_t value = 0xFF;  // what an ISA read returns when nothing drives the bus
  ReadPortByte(port, value);
  return value;
}

// Reads the status until the host is no longer busy or the re-read limit is reached.
// Returns the last status read; timedOut tells whether the limit was reached.
std::uint8_t WaitWhileHostBusy(bool& timedOut) {
  std::uint8_t status = ReadPortOrFloatingBus(kSmbusHostStatusPort);
  int rereads = 0;
  while ((status & kSmbusStatusHostBusy) != 0 && rereads < kSmbusBusyPollLimit) {
    status = ReadPortOrFloatingBus(kSmbusHostStatusPort);
    ++rereads;
  }
  timedOut = rereads == kSmbusBusyPollLimit;
  return status;
}

}  // namespace

SmbusTemperatureReading SmbusReadTemperature() {
  SmbusTemperatureReading reading;

  const std::uint8_t status = WaitWhileHostBusy(reading.timedOutBeforeStart);
  // Only the flags go back: the busy bit is read-only, and bits 5-7 are the host's own (on
  // later controllers a 1 there releases the semaphore another driver holds).
  const std::uint8_t flags = status & kSmbusStatusFlags;
  if (flags != 0) WritePortByte(kSmbusHostStatusPort, flags);

  WritePortByte(kSmbusHostCommandPort, kLM75RegTemperature);
  WritePortByte(kSmbusHostAddressPort, SmbusReadAddress(kLM75SmbusAddress));

  std::uint8_t control = ReadPortOrFloatingBus(kSmbusHostControlPort);
  control = static_cast<std::uint8_t>((control & kSmbusControlKeptBits) |
                                      (kSmbusProtocolWordData << kSmbusControlProtocolShift));
  WritePortByte(kSmbusHostControlPort, control);
  WritePortByte(kSmbusHostControlPort, static_cast<std::uint8_t>(control | kSmbusControlStart));

  const std::uint8_t finalStatus = WaitWhileHostBusy(reading.timedOutAfterStart);
  reading.errorBits = finalStatus & kSmbusStatusErrors;
  reading.temperature = ReadPortOrFloatingBus(kSmbusHostData0Port);
  return reading;
}

}  // namespace sensors
