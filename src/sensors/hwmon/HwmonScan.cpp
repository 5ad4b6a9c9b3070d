// The kernel's hardware-monitor sensors as sysfs lays them out: the directory scan and the file reads.
#include "HwmonScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace hwmon {
namespace {

namespace fs = std::filesystem;

// Largest value file we expect: a signed 64-bit number and a newline fit with room to spare.
constexpr std::size_t kValueBufferSize = 32;
// Names and labels are short; a longer file is cut here.
constexpr std::size_t kTextBufferSize = 256;

constexpr std::string_view kInputSuffix = "_input";
constexpr std::string_view kLabelSuffix = "_label";
constexpr std::string_view kHwmonPrefix = "hwmon";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Parses the decimal digits after prefix in text ("hwmon12" -> 12); nullopt if anything else.
std::optional<int> NumberAfter(std::string_view text, std::string_view prefix) {
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view digits = text.substr(prefix.size());
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number < 0) return std::nullopt;
  return number;
}

// "temp3_input" -> Temp, 3. The file name decides; the label comes from its neighbour.
std::optional<HwmonSensor> SensorFromFileName(std::string_view fileName) {
  if (fileName.size() <= kInputSuffix.size() ||
      fileName.substr(fileName.size() - kInputSuffix.size()) != kInputSuffix) {
    return std::nullopt;
  }
  const std::string_view stem = fileName.substr(0, fileName.size() - kInputSuffix.size());
  for (SensorKind kind : {SensorKind::Temp, SensorKind::Fan, SensorKind::Voltage}) {
    if (const std::optional<int> index = NumberAfter(stem, KindPrefix(kind))) {
      HwmonSensor sensor;
      sensor.kind = kind;
      sensor.index = *index;
      sensor.name = std::string(stem);
      return sensor;
    }
  }
  return std::nullopt;
}

std::optional<HwmonChip> ScanChip(const fs::path& entry, int hwmonIndex) {
  std::error_code error;
  // Attributes live in hwmonN, or for older drivers in the device directory beside the name.
  fs::path attributes = entry;
  std::optional<std::string> name = ReadSysfsText((entry / "name").string());
  if (!name) {
    attributes = entry / "device";
    name = ReadSysfsText((attributes / "name").string());
  }
  if (!name || name->empty()) return std::nullopt;

  HwmonChip chip;
  chip.hwmonIndex = hwmonIndex;
  chip.dirName = entry.filename().string();
  chip.name = std::move(*name);
  const fs::path device = fs::canonical(entry / "device", error);
  if (!error) chip.device = device.filename().string();

  for (fs::directory_iterator it(attributes, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;  // a file that cannot be examined is skipped, the listing goes on
    if (it->is_directory(typeError) || typeError) continue;
    std::optional<HwmonSensor> sensor = SensorFromFileName(it->path().filename().string());
    if (!sensor) continue;
    sensor->inputPath = it->path().string();
    const fs::path labelPath = attributes / (sensor->name + std::string(kLabelSuffix));
    sensor->label = ReadSysfsText(labelPath.string()).value_or(std::string());
    chip.sensors.push_back(std::move(*sensor));
  }
  std::sort(chip.sensors.begin(), chip.sensors.end(), [](const HwmonSensor& a, const HwmonSensor& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.index < b.index;
  });
  return chip;
}

}  // namespace

std::string_view KindPrefix(SensorKind kind) {
  switch (kind) {
    case SensorKind::Temp:
      return "temp";
    case SensorKind::Fan:
      return "fan";
    case SensorKind::Voltage:
      return "in";
  }
  return "";
}

const HwmonSensor* HwmonChip::Find(std::string_view sensorName) const {
  for (const HwmonSensor& sensor : sensors)
    if (sensor.name == sensorName) return &sensor;
  return nullptr;
}

std::vector<HwmonChip> ScanHwmon(const std::string& root) {
  std::vector<HwmonChip> chips;
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::optional<int> index = NumberAfter(it->path().filename().string(), kHwmonPrefix);
    if (!index) continue;
    if (std::optional<HwmonChip> chip = ScanChip(it->path(), *index)) chips.push_back(std::move(*chip));
  }
  std::sort(chips.begin(), chips.end(),
            [](const HwmonChip& a, const HwmonChip& b) { return a.hwmonIndex < b.hwmonIndex; });
  return chips;
}

// Opens a sysfs attribute for reading: non-blocking, and only when it is a regular file (as every
// sysfs attribute is), so a FIFO or a device planted in a tree never holds up the reader.
// Returns the descriptor, or -1 with errno set (EISDIR for a directory, EINVAL for anything else
// that is not a regular file).
static int OpenRegularFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  return fd;
}

ReadStatus ReadSysfsInteger(const char* path, long long& value) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    return (errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == ENODEV || errno == ENXIO)
               ? ReadStatus::Gone
               : ReadStatus::Failed;
  }
  char buffer[kValueBufferSize];
  ssize_t count;
  do {
    count = ::read(fd, buffer, sizeof buffer);
  } while (count < 0 && errno == EINTR);
  const int readError = count < 0 ? errno : 0;
  ::close(fd);
  if (count < 0) {
    // A directory where the file was, or a driver that went away while the file was open.
    return (readError == EISDIR || readError == ENODEV || readError == ENXIO) ? ReadStatus::Gone
                                                                              : ReadStatus::Failed;
  }
  const std::string_view text = Trim(std::string_view(buffer, static_cast<std::size_t>(count)));
  if (text.empty() || static_cast<std::size_t>(count) == sizeof buffer) return ReadStatus::Failed;
  long long parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return ReadStatus::Failed;
  value = parsed;
  return ReadStatus::Ok;
}

std::optional<std::string> ReadSysfsText(const std::string& path) {
  const int fd = OpenRegularFile(path.c_str());
  if (fd < 0) return std::nullopt;
  char buffer[kTextBufferSize];
  ssize_t count;
  do {
    count = ::read(fd, buffer, sizeof buffer);
  } while (count < 0 && errno == EINTR);
  ::close(fd);
  if (count < 0) return std::nullopt;
  std::string_view text(buffer, static_cast<std::size_t>(count));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace hwmon
