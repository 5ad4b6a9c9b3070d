// SPDX-License-Identifier: GPL-3.0-or-later
// Test port drivers: a recording, fault-injecting wrapper around another driver, and a fixture
// that opens it as the process's port driver over a simulated board.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "PortIO.h"
#include "SimulatedBoard.h"

namespace sensors::testing {

// One port access as the program sees it: a read of a port that returned value, or a write.
struct PortAccess {
  enum class Kind { Read, Write };
  Kind kind;
  std::uint16_t port;
  std::uint8_t value;

  static PortAccess Read(std::uint16_t port, std::uint8_t value) {
    return {Kind::Read, port, value};
  }
  static PortAccess Write(std::uint16_t port, std::uint8_t value) {
    return {Kind::Write, port, value};
  }
  bool operator==(const PortAccess&) const = default;

  friend void PrintTo(const PortAccess& access, std::ostream* out) {
    *out << (access.kind == Kind::Read ? "read 0x" : "write 0x") << std::hex << access.port
         << " (0x" << int{access.value} << ")" << std::dec;
  }
};

// Everything a driver was handed for one request, and what it answered.
struct RecordedRequest {
  std::uint8_t category = 0;
  std::uint8_t function = 0;
  std::vector<std::uint8_t> parameterPacket;
  std::vector<std::uint8_t> dataPacket;  // as the request left it
  int result = 0;
  bool injectedFault = false;

  std::uint16_t port() const {
    return parameterPacket.size() >= 2
               ? static_cast<std::uint16_t>(parameterPacket[0] | parameterPacket[1] << 8)
               : 0;
  }
  bool isRead() const { return function == kReadPortFunction; }
};

// Forwards every request to an inner driver and records it. Chosen requests can be made to fail
// without reaching the inner driver; a failing read may scribble on the data packet first, as a
// careless driver might, to show that the caller's byte is still safe.
class RecordingPortDriver final : public PortDriver {
 public:
  // Decides, from the request about to be made and its number (from 0), whether it fails.
  using FaultRule = std::function<bool(const RecordedRequest& request, std::size_t number)>;

  explicit RecordingPortDriver(std::unique_ptr<PortDriver> inner) : inner_(std::move(inner)) {}

  int Request(std::uint8_t category, std::uint8_t function,
              std::span<const std::uint8_t> parameterPacket,
              std::span<std::uint8_t> dataPacket) override {
    RecordedRequest request;
    request.category = category;
    request.function = function;
    request.parameterPacket.assign(parameterPacket.begin(), parameterPacket.end());
    request.dataPacket.assign(dataPacket.begin(), dataPacket.end());
    if (faultRule_ && faultRule_(request, requests_.size())) {
      if (scribbleOnFailure_ && function == kReadPortFunction && !dataPacket.empty()) {
        dataPacket[0] = kScribble;
      }
      request.injectedFault = true;
      request.result = EIO;
    } else {
      request.result =
          inner_ ? inner_->Request(category, function, parameterPacket, dataPacket) : ENODEV;
    }
    request.dataPacket.assign(dataPacket.begin(), dataPacket.end());
    requests_.push_back(std::move(request));
    return requests_.back().result;
  }

  void FailWhen(FaultRule rule) { faultRule_ = std::move(rule); }
  void FailReadsOf(std::uint16_t port) {
    FailWhen(
        [port](const RecordedRequest& r, std::size_t) { return r.isRead() && r.port() == port; });
  }
  void FailEverything() {
    FailWhen([](const RecordedRequest&, std::size_t) { return true; });
  }
  void ScribbleOnFailure(bool scribble) { scribbleOnFailure_ = scribble; }

  const std::vector<RecordedRequest>& Requests() const { return requests_; }

  // The successful and failed accesses in order; a failed read shows the byte it left behind.
  std::vector<PortAccess> Accesses() const {
    std::vector<PortAccess> accesses;
    for (const RecordedRequest& r : requests_) {
      const std::uint8_t value = r.dataPacket.empty() ? 0 : r.dataPacket[0];
      accesses.push_back(r.isRead() ? PortAccess::Read(r.port(), value)
                                    : PortAccess::Write(r.port(), value));
    }
    return accesses;
  }

  void Clear() { requests_.clear(); }

  static constexpr std::uint8_t kScribble = 0xEE;

 private:
  std::unique_ptr<PortDriver> inner_;
  FaultRule faultRule_;
  bool scribbleOnFailure_ = false;
  std::vector<RecordedRequest> requests_;
};

// Opens a recording driver over a fixed simulated board as the process's port driver for the
// length of a test, and closes it afterwards.
class RecordedBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto board = std::make_unique<SimulatedBoard>(InitialBoard());
    board_ = board.get();
    auto recorder = std::make_unique<RecordingPortDriver>(std::move(board));
    recorder_ = recorder.get();
    ASSERT_TRUE(OpenPortDriver(std::move(recorder)));
  }
  void TearDown() override { ClosePortDriver(); }

  virtual BoardState InitialBoard() const { return DefaultBoardState(); }

  SimulatedBoard& board() { return *board_; }
  RecordingPortDriver& recorder() { return *recorder_; }

 private:
  SimulatedBoard* board_ = nullptr;          // owned by the recorder while the driver is open
  RecordingPortDriver* recorder_ = nullptr;  // owned by PortIO while the driver is open
};

}  // namespace sensors::testing
