// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated mainboard: LM78, SMBus host controller and LM75 answering port requests.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "BoardState.h"
#include "PortIO.h"

namespace sensors {

struct SimulatedBoardOptions {
  using Clock = std::chrono::steady_clock;

  // How often the readings are brought up to date (the moving board's time, the board file's
  // changes): at most once per interval, when the program selects an LM78 register.
  std::chrono::milliseconds refreshInterval{200};
  // Where board-file problems are reported; nullptr means standard error.
  std::ostream* diagnostics = nullptr;
  // The board's clock; the steady clock unless a test drives it.
  std::function<Clock::time_point()> clock;
};

// A port driver that behaves like the mainboard at the port level, so the real PortIO,
// LM78Access and SMBus code run on it unchanged:
//  - the LM78 at 0x295/0x296: the address register reads back the selected index (7 bits) with
//    the busy flag in bit 7, the data register reads the selected register; an absent chip reads
//    0xFF on both ports and ignores writes;
//  - a PIIX4-style SMBus host controller at 0xE800-0xE806 (see SmbusHost.h): the status stays busy
//    for smbusBusyPolls status reads before a transaction may start and again after the start;
//    a transaction ends with the completion flag, or with smbusErrorBits instead; flags stay set
//    until written back as 1s; the start bit reads back as 0;
//  - the LM75 at SMBus address 0x49: register 0 answers the temperature byte (data 0) and 0
//    (data 1); any other address ends the transaction with a device error.
// Every other port reads 0xFF, like an ISA bus nobody drives, and ignores writes.
//
// Every member function may be called from any thread (one lock guards the board), so a test can
// change the readings while the monitoring thread makes requests.
class SimulatedBoard final : public PortDriver {
 public:
  using Clock = SimulatedBoardOptions::Clock;
  using Options = SimulatedBoardOptions;

  // A board that answers state until it is told otherwise.
  explicit SimulatedBoard(const BoardState& state = DefaultBoardState());

  // The built-in board whose readings drift gently over time (BuiltInBoardState).
  static std::unique_ptr<SimulatedBoard> Moving(Options options = {});

  // A board whose readings come from a board file (BoardFile.h), read now and again whenever it
  // changes. Settings the file leaves out keep their DefaultBoardState values. A file that cannot
  // be read, now or later, leaves the last good values in force and is reported once.
  static std::unique_ptr<SimulatedBoard> FromFile(const std::string& path, Options options = {});

  ~SimulatedBoard() override;

  int Request(std::uint8_t category, std::uint8_t function,
              std::span<const std::uint8_t> parameterPacket,
              std::span<std::uint8_t> dataPacket) override;

  // The readings now. What SetState sets lasts on a moving board until the next refresh, on a
  // file board until the file changes.
  BoardState State() const;
  void SetState(const BoardState& state);
  void SetLM78Register(std::uint8_t index, std::uint8_t value);

  // Brings the readings up to date at once, whatever the refresh interval.
  void RefreshNow();

  // Where the readings come from between refreshes (the moving board, a board file).
  struct Source;

 private:
  SimulatedBoard(const BoardState& state, std::unique_ptr<Source> source, Options options);

  std::uint8_t ReadPort(std::uint16_t port);
  void WritePort(std::uint16_t port, std::uint8_t value);
  std::uint8_t ReadHostStatus();
  void StartTransaction();
  void FinishTransaction();
  void ApplyState(const BoardState& state);
  void RefreshIfDue();
  void Refresh(Clock::time_point now);

  mutable std::mutex mutex_;
  BoardState state_;
  std::unique_ptr<Source> source_;
  Options options_;
  std::optional<Clock::time_point> lastRefresh_;

  // LM78
  std::uint8_t lm78Index_ = 0;

  // SMBus host controller registers and transaction
  std::uint8_t hostStatusFlags_ = 0;  // bits 1-4
  std::uint8_t hostControl_ = 0;
  std::uint8_t hostCommand_ = 0;
  std::uint8_t hostAddress_ = 0;
  std::uint8_t hostData0_ = 0;
  std::uint8_t hostData1_ = 0;
  bool transactionRunning_ = false;
  unsigned busyReadsLeft_ = 0;
};

// The board behind --simulate[=FILE]: the moving built-in board without a file, otherwise the
// board described by the file.
std::unique_ptr<PortDriver> MakeSimulatedBoard(const std::optional<std::string>& boardFile);

}  // namespace sensors
