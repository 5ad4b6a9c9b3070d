// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's hardware-monitor sensors: chips and inputs as a scan found them, and the read of one sysfs value.
#include "HwmonScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace hwmon {
namespace {

// Largest value file we expect: a signed 64-bit number and a newline fit with room to spare.
constexpr std::size_t kValueBufferSize = 32;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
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

}  // namespace hwmon
