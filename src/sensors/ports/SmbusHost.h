// SPDX-License-Identifier: GPL-3.0-or-later
// The SMBus host controller (PIIX4 style) at 0xE800 and the read of the LM75 temperature over it.
#pragma once

#include <cstdint>

namespace sensors {

// --- Host controller ports (byte-wide) ----------------------------------------------------------
inline constexpr std::uint16_t kSmbusHostStatusPort = 0xE800;
inline constexpr std::uint16_t kSmbusSlaveStatusPort = 0xE801;
inline constexpr std::uint16_t kSmbusHostControlPort = 0xE802;
inline constexpr std::uint16_t kSmbusHostCommandPort = 0xE803;  // the device register to read
inline constexpr std::uint16_t kSmbusHostAddressPort = 0xE804;  // 7-bit address << 1 | read bit
inline constexpr std::uint16_t kSmbusHostData0Port = 0xE805;    // first byte of the reply
inline constexpr std::uint16_t kSmbusHostData1Port = 0xE806;    // second byte of a word reply

// Host status bits. Bit 0 is read-only; bits 1-4 stay set until written back as 1s.
inline constexpr std::uint8_t kSmbusStatusHostBusy = 0x01;
inline constexpr std::uint8_t kSmbusStatusCompleted = 0x02;     // interrupt: transaction done
inline constexpr std::uint8_t kSmbusStatusDeviceError = 0x04;   // no device acknowledged
inline constexpr std::uint8_t kSmbusStatusBusCollision = 0x08;  // lost arbitration
inline constexpr std::uint8_t kSmbusStatusFailed = 0x10;        // transaction killed or failed
inline constexpr std::uint8_t kSmbusStatusFlags = 0x1E;         // completion and error flags
inline constexpr std::uint8_t kSmbusStatusErrors = 0x1C;

// Host control: bits 2-4 select the protocol, bit 6 starts the transaction (reads back as 0).
// Setting the protocol keeps bits 5-7 and clears bits 0-1.
inline constexpr std::uint8_t kSmbusControlStart = 0x40;
inline constexpr std::uint8_t kSmbusControlProtocolMask = 0x1C;
inline constexpr std::uint8_t kSmbusControlKeptBits = 0xE0;
inline constexpr int kSmbusControlProtocolShift = 2;
inline constexpr std::uint8_t kSmbusProtocolQuick = 0;
inline constexpr std::uint8_t kSmbusProtocolByte = 1;
inline constexpr std::uint8_t kSmbusProtocolByteData = 2;
inline constexpr std::uint8_t kSmbusProtocolWordData = 3;

// Re-reads of the status port before a busy wait gives up; the waits never sleep.
inline constexpr int kSmbusBusyPollLimit = 10;

constexpr std::uint8_t SmbusReadAddress(std::uint8_t address) {
  return static_cast<std::uint8_t>((address << 1) | 1);
}

// --- The LM75-type CPU temperature sensor on the SMBus ------------------------------------------
inline constexpr std::uint8_t kLM75SmbusAddress = 0x49;
// Word registers, most significant byte first. Temperature: whole degrees Celsius, then 0.5 C in
// bit 7 of the second byte.
inline constexpr std::uint8_t kLM75RegTemperature = 0;
inline constexpr std::uint8_t kLM75RegConfiguration = 1;
inline constexpr std::uint8_t kLM75RegHysteresis = 2;
inline constexpr std::uint8_t kLM75RegOvertemperature = 3;

struct SmbusTemperatureReading {
  std::uint8_t temperature = 0xFF;   // host data 0 as read: the LM75's whole degrees Celsius
  bool timedOutBeforeStart = false;  // still busy after kSmbusBusyPollLimit re-reads
  bool timedOutAfterStart = false;
  std::uint8_t errorBits = 0;  // kSmbusStatusErrors bits of the last status read

  bool timedOut() const { return timedOutBeforeStart || timedOutAfterStart; }
  bool ok() const { return !timedOut() && errorBits == 0; }
};

// One word-data read of the LM75's temperature register, as the monitoring cycle makes it:
//  1. read the status; while busy, re-read it, at most kSmbusBusyPollLimit times;
//  2. if any completion or error flag is set, write those flags (and no other bit) back once,
//     which clears them;
//  3. write the register (0) to the command port and 0x93 (0x49, read) to the address port;
//  4. read the control byte c, write (c & 0xE0) | 0x0C (word data), then that with the start bit;
//  5. wait for the end as in 1;
//  6. read host data 0.
// The transaction goes on after a timeout; the data byte is returned whatever the flags say.
// A failed port read counts as 0xFF (busy, all errors).
SmbusTemperatureReading SmbusReadTemperature();

}  // namespace sensors
