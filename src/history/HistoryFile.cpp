// SPDX-License-Identifier: GPL-3.0-or-later
// HistoryFile: every reading's history kept in a CSV file, one line a minute, so it outlives the run.
#include "HistoryFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "MessageText.h"
#include "OutsideFile.h"

namespace {

// Digits after the point per kind: whole degrees are read, the average has a fraction; a fan's
// fraction of an rpm means nothing; supplies are read in steps of 16 mV or finer.
int DecimalsOf(ReadingKind kind) {
  switch (kind) {
    case ReadingKind::Temperature:
      return 1;
    case ReadingKind::Fan:
      return 0;
    case ReadingKind::Voltage:
      return 3;
  }
  return 3;
}

// A number with a fixed count of decimals, a point whatever the locale; "-0.0" is written "0.0".
void AppendNumber(std::string& out, float value, int decimals) {
  if (!std::isfinite(value)) return;  // no value a reader could take
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                       std::chars_format::fixed, decimals);
  if (ec != std::errc()) return;
  std::string_view number(text, static_cast<std::size_t>(end - text));
  if (number.front() == '-' && number.find_first_not_of("-0.") == std::string_view::npos) number.remove_prefix(1);
  out += number;
}

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// "2026-12-13T09:41:07+01:00": seconds since the epoch shown at the given offset east of UTC.
std::string IsoTime(std::int64_t seconds, int utcOffsetSeconds) {
  const std::time_t shifted = static_cast<std::time_t>(seconds + utcOffsetSeconds);
  std::tm civil{};
  if (::gmtime_r(&shifted, &civil) == nullptr) return "";
  char text[40];
  const int year = civil.tm_year + 1900;
  if (year < 0 || year > 9999) return "";
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, civil.tm_mon + 1, civil.tm_mday,
                civil.tm_hour, civil.tm_min, civil.tm_sec);
  std::string out = text;
  const int offset = utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds;
  out += utcOffsetSeconds < 0 ? '-' : '+';
  AppendTwoDigits(out, offset / 3600);
  out += ':';
  AppendTwoDigits(out, offset / 60 % 60);
  return out;
}

std::string Reason(int error) { return std::strerror(error); }

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A run of exactly n digits at text[at], as a number; -1 when it is not one.
int Digits(std::string_view text, std::size_t at, std::size_t n) {
  if (at + n > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "2026-12-13T09:41:07+01:00" (or "...Z") as ms since the epoch.
std::optional<std::int64_t> ParseIsoTime(std::string_view text) {
  if (text.size() < 20) return std::nullopt;
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60)
    return std::nullopt;
  int offset = 0;
  const std::string_view zone = text.substr(19);
  if (zone != "Z") {
    const int oh = Digits(zone, 1, 2), om = Digits(zone, 4, 2);
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || oh < 0 || oh > 23 || om < 0 ||
        om > 59)
      return std::nullopt;
    offset = (zone[0] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
  }
  const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
  return seconds * 1000;
}

// A whole field as a finite number.
std::optional<float> ParseNumber(std::string_view field) {
  float value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::string HistoryCsvHeader() {
  std::string header = "time";
  for (const ReadingInfo& info : kReadingTable)
    for (const char* suffix : {"_min", "_avg", "_max"}) {
      header += ',';
      header += info.key;
      header += suffix;
    }
  header += '\n';
  return header;
}

std::string HistoryCsvLine(const HistoryStore::Sample& minute, int utcOffsetSeconds) {
  // Whole seconds, rounded down also before 1970.
  const std::int64_t seconds = minute.wallMs / 1000 - (minute.wallMs % 1000 < 0 ? 1 : 0);
  std::string line = IsoTime(seconds, utcOffsetSeconds);
  for (const ReadingInfo& info : kReadingTable) {
    const HistoryStore::Triple& v = minute.values[IndexOf(info.id)];
    const int decimals = DecimalsOf(info.kind);
    for (const float value : {v.lowest, v.average, v.highest}) {
      line += ',';
      if (v.has()) AppendNumber(line, value, decimals);
    }
  }
  line += '\n';
  return line;
}

std::optional<HistoryStore::Sample> ParseHistoryCsvLine(std::string_view line) {
  constexpr std::size_t kLongestLine = 4096;  // a written line is under 400 bytes
  if (line.size() > kLongestLine) return std::nullopt;
  constexpr std::size_t kFields = 1 + 3 * kReadingCount;
  std::string_view fields[kFields];
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    if (count == kFields) return std::nullopt;  // too many
    fields[count++] = line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (count != kFields) return std::nullopt;

  const std::optional<std::int64_t> wallMs = ParseIsoTime(fields[0]);
  if (!wallMs) return std::nullopt;
  HistoryStore::Sample minute;
  minute.wallMs = *wallMs;
  constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t i = 0; i < kReadingCount; ++i) {
    const std::string_view* triple = &fields[1 + 3 * i];
    if (triple[0].empty() && triple[1].empty() && triple[2].empty()) {
      minute.values[i] = {kNone, kNone, kNone};
      continue;
    }
    const auto lowest = ParseNumber(triple[0]), average = ParseNumber(triple[1]), highest = ParseNumber(triple[2]);
    if (!lowest || !average || !highest) return std::nullopt;
    minute.values[i] = {*lowest, *average, *highest};
  }
  return minute;
}

std::vector<HistoryStore::Sample> ReadHistoryTail(const std::string& path, std::int64_t nowWallMs,
                                                  std::size_t maxBytes) {
  std::vector<HistoryStore::Sample> minutes;
  // Looked at before it is opened: a device or a FIFO named here is never opened.
  const RegularFile file = RegularFile::Open(path, O_RDONLY);
  if (!file.IsOpen()) return minutes;
  const int fd = file.Descriptor();
  const struct stat& st = file.Status();
  std::string text;
  if (st.st_size > 0) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t from = size > maxBytes ? size - maxBytes : 0;
    text.resize(static_cast<std::size_t>(size - from));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(from + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // an error, or the file became shorter meanwhile
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    // Read from within the file: the first line is only the end of one.
    if (from > 0) {
      const std::size_t end = text.find('\n');
      text.erase(0, end == std::string::npos ? text.size() : end + 1);
    }
  }

  std::string_view rest(text);
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
    const std::string_view line = rest.substr(0, end);
    // The time first: most of a long file is older than a day, and its numbers are not needed.
    const std::optional<std::int64_t> wallMs = ParseIsoTime(line.substr(0, line.find(',')));
    if (!wallMs || *wallMs > nowWallMs || nowWallMs - *wallMs > HistoryStore::kCoarseSpanMs) continue;
    if (const std::optional<HistoryStore::Sample> minute = ParseHistoryCsvLine(line)) minutes.push_back(*minute);
  }
  // A clock set back while the file was written leaves its lines out of order.
  std::stable_sort(minutes.begin(), minutes.end(),
                   [](const HistoryStore::Sample& a, const HistoryStore::Sample& b) { return a.wallMs < b.wallMs; });
  return minutes;
}

int LocalUtcOffsetSeconds(std::int64_t wallMs) {
  const std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return 0;
  return static_cast<int>(local.tm_gmtoff);
}

std::optional<std::string> ResolveHistoryFilePath(std::string_view setting, std::string_view settingsFile,
                                                  const char* home, std::string& error) {
  if (setting.empty()) {
    error = "no file named";
    return std::nullopt;
  }
  std::string path;
  if (setting == "~" || setting.substr(0, 2) == "~/") {
    const std::string_view homeDir = home != nullptr ? std::string_view(home) : std::string_view();
    if (homeDir.empty() || homeDir.front() != '/') {
      error = "no home folder for '~' ($HOME is not an absolute path)";
      return std::nullopt;
    }
    path = homeDir;
    if (path.back() != '/') path += '/';
    path += setting.substr(setting.size() > 1 ? 2 : 1);
  } else if (setting.front() == '/') {
    path = setting;
  } else {
    // Beside the settings file; a settings file named without a folder is in the current one.
    const std::size_t slash = settingsFile.rfind('/');
    if (slash != std::string_view::npos) path = settingsFile.substr(0, slash + 1);
    path += setting;
  }
  if (path.size() >= PATH_MAX || path.find('\0') != std::string::npos) {
    error = "the name is not a usable path";
    return std::nullopt;
  }
  return path;
}

HistoryFile::HistoryFile(std::string path) : path_(std::move(path)) {}

HistoryFile::~HistoryFile() { Close(); }

void HistoryFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<std::string> HistoryFile::Trouble(const std::string& what) {
  if (told_) return std::nullopt;
  told_ = true;
  return "History file not written: " + TextForMessage(path_) + ": " + what;
}

std::optional<std::string> HistoryFile::EnsureOpen() {
  if (fd_ >= 0) {
    // Still the file of that name? One that was removed or renamed away is left for a new one.
    struct stat named {};
    struct stat held {};
    if (::stat(path_.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      return std::nullopt;
    Close();
  }
  // Something there that is not a regular file is not even opened (opening a device can act),
  // and what is opened is the file looked at.
  RegularFile file = RegularFile::Open(path_, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (!file.IsOpen()) return file.Error() == EINVAL || file.Error() == EISDIR ? "not a regular file" : file.Reason();
  const struct stat opened = file.Status();
  fd_ = file.Release();
  midLine_ = false;
  if (opened.st_size == 0) {
    const auto reason = Write(HistoryCsvHeader());
    if (reason) Close();  // the next minute looks again whether the file still wants its header
    return reason;
  }
  // A file that ends within a line gets its end first, so the next line is whole. The file is
  // held write-only: its last byte is read through a second look at the same file.
  const RegularFile reader = RegularFile::Open(path_, O_RDONLY);
  if (reader.IsOpen()) {
    const struct stat& seen = reader.Status();
    char last = '\n';
    if (seen.st_dev == opened.st_dev && seen.st_ino == opened.st_ino &&
        ::pread(reader.Descriptor(), &last, 1, opened.st_size - 1) == 1 && last != '\n')
      midLine_ = true;
  }
  return std::nullopt;
}

std::optional<std::string> HistoryFile::Write(const std::string& text) {
  const std::string data = midLine_ ? "\n" + text : text;
  ssize_t written;
  do {
    written = ::write(fd_, data.data(), data.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return Reason(errno);
  if (static_cast<std::size_t>(written) != data.size()) {
    midLine_ = true;
    return "the disk took only part of a line (full?)";
  }
  midLine_ = false;
  return std::nullopt;
}

std::optional<std::string> HistoryFile::Open() {
  if (const auto reason = EnsureOpen()) return Trouble(*reason);
  return std::nullopt;
}

std::optional<std::string> HistoryFile::Append(const HistoryStore::Sample& minute) {
  if (const auto reason = EnsureOpen()) return Trouble(*reason);
  if (const auto reason = Write(HistoryCsvLine(minute, LocalUtcOffsetSeconds(minute.wallMs))))
    return Trouble(*reason);
  told_ = false;  // written: the next trouble is news again
  return std::nullopt;
}
