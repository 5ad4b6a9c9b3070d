// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated mainboard: LM78, SMBus host controller and LM75 answering port requests.
#include "SimulatedBoard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <utility>

#include "BoardFile.h"
#include "MessageText.h"
#include "OutsideFile.h"
#include "SmbusHost.h"

namespace sensors {

namespace {

// Standard error as a C++ stream, made at its first use. Not std::cerr: <iostream>'s start-up
// object would set up the C++ library's streams and locales in every run of the program, simulated
// or not (a few hundred kB of its code kept in memory), for messages most runs never print.
class StandardErrorBuffer final : public std::streambuf {
 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    std::streamsize written = 0;
    while (written < count) {
      const ssize_t n = ::write(STDERR_FILENO, text + written, static_cast<std::size_t>(count - written));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += n;
    }
    return written;
  }
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
  }
};

// Where a board file's messages go: the caller's stream, else standard error.
std::ostream& Diagnostics(std::ostream* given) {
  if (given != nullptr) return *given;
  static StandardErrorBuffer buffer;
  static std::ostream standardError(&buffer);
  return standardError;
}

}  // namespace

// Where the readings come from between refreshes.
struct SimulatedBoard::Source {
  virtual ~Source() = default;
  // The readings as of now, or nullopt to keep the present ones.
  virtual std::optional<BoardState> Poll(Clock::time_point now, std::ostream* diagnostics) = 0;
};

namespace {

// Bytes of a port that nothing drives.
constexpr std::uint8_t kFloatingBus = 0xFF;

// Values the LM75 powers up with: hysteresis 75 C, overtemperature shutdown 80 C.
constexpr std::uint8_t kLM75PowerUpHysteresis = 75;
constexpr std::uint8_t kLM75PowerUpOvertemperature = 80;

class MovingSource final : public SimulatedBoard::Source {
 public:
  explicit MovingSource(SimulatedBoard::Clock::time_point start) : start_(start) {}

  std::optional<BoardState> Poll(SimulatedBoard::Clock::time_point now, std::ostream*) override {
    return BuiltInBoardState(now - start_);
  }

 private:
  SimulatedBoard::Clock::time_point start_;
};

// What identifies one version of a file without reading it.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

std::chrono::system_clock::time_point WallTime(const timespec& time) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

// A board file larger than this is refused: no board needs more than a few hundred bytes.
constexpr std::size_t kBoardFileLimit = 1024 * 1024;

// Reads the board file at path into text. Returns an empty string, or why the file cannot be
// read. Only a regular file is read (looked at before it is opened, so a FIFO or a device is
// never opened) and up to kBoardFileLimit bytes.
std::string ReadBoardFile(const std::string& path, std::string& text) {
  int error = 0;
  std::string problem;
  std::optional<std::string> read = ReadRegularFile(path, kBoardFileLimit, error, problem);
  text = read ? std::move(*read) : std::string();
  return problem;
}

class FileSource final : public SimulatedBoard::Source {
 public:
  explicit FileSource(std::string path) : path_(std::move(path)) {}

  std::optional<BoardState> Poll(SimulatedBoard::Clock::time_point,
                                 std::ostream* diagnostics) override {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
      ReportUnreadable(diagnostics, std::generic_category().message(errno));
      return std::nullopt;
    }
    const FileStamp stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    // A file written in the same clock tick as our last read may have changed without a new
    // stamp; only a stamp well older than that read proves the content unchanged.
    if (stamp == lastStamp_ && WallTime(stamp.modified) + kStampResolution < lastReadTime_) {
      return std::nullopt;
    }
    const auto readTime = std::chrono::system_clock::now();
    std::string text;
    if (const std::string problem = ReadBoardFile(path_, text); !problem.empty()) {
      ReportUnreadable(diagnostics, problem);
      return std::nullopt;
    }
    lastStamp_ = stamp;
    lastReadTime_ = readTime;
    unreadableReported_ = false;
    if (lastContent_ && text == *lastContent_) return std::nullopt;

    BoardState state = DefaultBoardState();
    ApplyBoardFile(text, state, Diagnostics(diagnostics), path_);
    lastContent_ = std::move(text);
    return state;
  }

 private:
  static constexpr std::chrono::seconds kStampResolution{1};

  void ReportUnreadable(std::ostream* diagnostics, const std::string& reason) {
    if (unreadableReported_) return;
    unreadableReported_ = true;
    std::ostream& out = Diagnostics(diagnostics);
    out << TextForMessage(path_) << ": " << reason << "; the simulated board keeps its last readings\n";
    out.flush();
  }

  std::string path_;
  FileStamp lastStamp_;
  std::chrono::system_clock::time_point lastReadTime_{};
  std::optional<std::string> lastContent_;
  bool unreadableReported_ = false;
};

}  // namespace

SimulatedBoard::SimulatedBoard(const BoardState& state) : SimulatedBoard(state, nullptr, {}) {}

SimulatedBoard::SimulatedBoard(const BoardState& state, std::unique_ptr<Source> source,
                               Options options)
    : state_(state),
      source_(std::move(source)),
      options_(std::move(options)),
      busyReadsLeft_(state.smbusBusyPolls) {
  if (!options_.clock) options_.clock = [] { return Clock::now(); };
}

SimulatedBoard::~SimulatedBoard() = default;

std::unique_ptr<SimulatedBoard> SimulatedBoard::Moving(Options options) {
  if (!options.clock) options.clock = [] { return Clock::now(); };
  const Clock::time_point start = options.clock();
  std::unique_ptr<SimulatedBoard> board(new SimulatedBoard(
      DefaultBoardState(), std::make_unique<MovingSource>(start), std::move(options)));
  board->RefreshNow();
  return board;
}

std::unique_ptr<SimulatedBoard> SimulatedBoard::FromFile(const std::string& path, Options options) {
  std::unique_ptr<SimulatedBoard> board(new SimulatedBoard(
      DefaultBoardState(), std::make_unique<FileSource>(path), std::move(options)));
  board->RefreshNow();
  return board;
}

int SimulatedBoard::Request(std::uint8_t category, std::uint8_t function,
                            std::span<const std::uint8_t> parameterPacket,
                            std::span<std::uint8_t> dataPacket) {
  const auto parameters = CheckPortRequest(category, function, parameterPacket, dataPacket);
  if (!parameters) return EINVAL;
  std::lock_guard lock(mutex_);
  if (function == kReadPortFunction) {
    dataPacket[0] = ReadPort(parameters->port);
  } else {
    WritePort(parameters->port, dataPacket[0]);
  }
  return 0;
}

BoardState SimulatedBoard::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void SimulatedBoard::SetState(const BoardState& state) {
  std::lock_guard lock(mutex_);
  ApplyState(state);
}

void SimulatedBoard::SetLM78Register(std::uint8_t index, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  state_.lm78Registers[index & kLM78IndexMask] = value;
}

void SimulatedBoard::RefreshNow() {
  std::lock_guard lock(mutex_);
  Refresh(options_.clock());
}

std::uint8_t SimulatedBoard::ReadPort(std::uint16_t port) {
  switch (port) {
    case kLM78AddressPort:
      if (!state_.lm78Present) return kFloatingBus;
      return static_cast<std::uint8_t>(lm78Index_ | (state_.lm78Busy ? kLM78BusyFlag : 0));
    case kLM78DataPort:
      if (!state_.lm78Present) return kFloatingBus;
      return state_.lm78Registers[lm78Index_];
    case kSmbusHostStatusPort:
      return ReadHostStatus();
    case kSmbusSlaveStatusPort:
      return 0;
    case kSmbusHostControlPort:
      return hostControl_;
    case kSmbusHostCommandPort:
      return hostCommand_;
    case kSmbusHostAddressPort:
      return hostAddress_;
    case kSmbusHostData0Port:
      return hostData0_;
    case kSmbusHostData1Port:
      return hostData1_;
    default:
      return kFloatingBus;
  }
}

void SimulatedBoard::WritePort(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kLM78AddressPort:
      // Every register selection is a chance to take up new readings (also while the chip is
      // absent, so a board file can bring it back).
      RefreshIfDue();
      if (state_.lm78Present) lm78Index_ = value & kLM78IndexMask;
      break;
    case kSmbusHostStatusPort:
      hostStatusFlags_ &= static_cast<std::uint8_t>(~(value & kSmbusStatusFlags));
      break;
    case kSmbusHostControlPort:
      hostControl_ = static_cast<std::uint8_t>(value & ~kSmbusControlStart);
      if ((value & kSmbusControlStart) != 0) StartTransaction();
      break;
    case kSmbusHostCommandPort:
      hostCommand_ = value;
      break;
    case kSmbusHostAddressPort:
      hostAddress_ = value;
      break;
    case kSmbusHostData0Port:
      hostData0_ = value;
      break;
    case kSmbusHostData1Port:
      hostData1_ = value;
      break;
    default:
      break;  // the LM78's measured registers and unused ports take no writes
  }
}

std::uint8_t SimulatedBoard::ReadHostStatus() {
  if (busyReadsLeft_ > 0) {
    --busyReadsLeft_;
    return static_cast<std::uint8_t>(hostStatusFlags_ | kSmbusStatusHostBusy);
  }
  if (transactionRunning_) FinishTransaction();
  return hostStatusFlags_;
}

void SimulatedBoard::StartTransaction() {
  if (transactionRunning_) return;  // the host ignores a start while it is working
  transactionRunning_ = true;
  busyReadsLeft_ = state_.smbusBusyPolls;
  if (busyReadsLeft_ == 0) FinishTransaction();
}

void SimulatedBoard::FinishTransaction() {
  transactionRunning_ = false;
  // Another master holds the bus as long before the next transaction may start.
  busyReadsLeft_ = state_.smbusBusyPolls;
  if (state_.smbusErrorBits != 0) {
    hostStatusFlags_ |= state_.smbusErrorBits & kSmbusStatusErrors;
    return;
  }
  if (hostAddress_ >> 1 != kLM75SmbusAddress) {
    hostStatusFlags_ |= kSmbusStatusDeviceError;  // nobody acknowledges the address
    return;
  }
  const bool read = (hostAddress_ & 1) != 0;
  const auto protocol = static_cast<std::uint8_t>((hostControl_ & kSmbusControlProtocolMask) >>
                                                  kSmbusControlProtocolShift);
  if (read) {
    // The LM75's registers are words, most significant byte first; two pointer bits.
    std::uint8_t high = 0;
    switch (hostCommand_ & 3) {
      case kLM75RegTemperature:
        high = state_.lm75Temperature;  // the low byte's half degree stays 0
        break;
      case kLM75RegConfiguration:
        high = 0;
        break;
      case kLM75RegHysteresis:
        high = kLM75PowerUpHysteresis;
        break;
      case kLM75RegOvertemperature:
        high = kLM75PowerUpOvertemperature;
        break;
    }
    if (protocol == kSmbusProtocolByte || protocol == kSmbusProtocolByteData) {
      hostData0_ = high;
    } else if (protocol == kSmbusProtocolWordData) {
      hostData0_ = high;
      hostData1_ = 0;
    }
  }
  hostStatusFlags_ |= kSmbusStatusCompleted;
}

void SimulatedBoard::ApplyState(const BoardState& state) {
  const bool busyChanged = state.smbusBusyPolls != state_.smbusBusyPolls;
  state_ = state;
  if (busyChanged && !transactionRunning_) busyReadsLeft_ = state_.smbusBusyPolls;
}

void SimulatedBoard::RefreshIfDue() {
  if (!source_) return;
  const Clock::time_point now = options_.clock();
  if (lastRefresh_ && now - *lastRefresh_ < options_.refreshInterval) return;
  Refresh(now);
}

void SimulatedBoard::Refresh(Clock::time_point now) {
  if (!source_) return;
  lastRefresh_ = now;
  if (auto state = source_->Poll(now, options_.diagnostics)) ApplyState(*state);
}

std::unique_ptr<PortDriver> MakeSimulatedBoard(const std::optional<std::string>& boardFile) {
  if (boardFile) return SimulatedBoard::FromFile(*boardFile);
  return SimulatedBoard::Moving();
}

}  // namespace sensors
