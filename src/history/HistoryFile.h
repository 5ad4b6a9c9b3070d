// SPDX-License-Identifier: GPL-3.0-or-later
// HistoryFile: every reading's history kept in a CSV file, one line a minute, so it outlives the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HistoryStore.h"

// The settings key in [Settings] that names the file; empty or missing: no file (the default).
inline constexpr const char* kHistoryFileKey = "HistoryFile";

// The file's lines. Units are fixed whatever MesUnits says, so a file never mixes them:
// temperatures in °C (the CPU's with TempAdj, as the windows show it), fans in rpm, supplies in
// volts. Numbers are written without regard to the locale: a point, no grouping.
//
// The first line of a new (empty) file: "time" and, for each reading in the table's order,
// <key>_min, <key>_avg, <key>_max ("time,cpu_temp_min,cpu_temp_avg,cpu_temp_max,...").
std::string HistoryCsvHeader();

// One minute as one line ending in "\n": the minute's start as local time with its UTC offset
// ("2026-12-13T09:41:07+01:00"; utcOffsetSeconds east of UTC), then the lowest, average and
// highest of each reading in the table's order: temperatures with one decimal, fans without
// one, supplies with three; three empty fields for a reading without a value in the minute.
std::string HistoryCsvLine(const HistoryStore::Sample& minute, int utcOffsetSeconds);

// A line of the file (without its "\n") back as a minute, its values as written and steadyMs 0;
// nullopt for a line that is not one: the header, a line cut short, a number that is not one,
// a reading with one or two of its three fields empty, too many or too few fields.
std::optional<HistoryStore::Sample> ParseHistoryCsvLine(std::string_view line);

// How much of the file's end the start reads back: a day of lines is some 350 KB.
inline constexpr std::size_t kHistoryTailBytes = 2 * 1024 * 1024;

// The minutes of the 24 hours before nowWallMs in the file at path, oldest first, from its last
// maxBytes only: lines that do not parse, and a last line without its end, are skipped. Empty
// when there is no regular file there that can be read.
std::vector<HistoryStore::Sample> ReadHistoryTail(const std::string& path, std::int64_t nowWallMs,
                                                  std::size_t maxBytes = kHistoryTailBytes);

// The offset from UTC of this process's local time at wallMs (ms since the epoch), in seconds.
int LocalUtcOffsetSeconds(std::int64_t wallMs);

// The file that the setting names. "~/" at the start stands for home (which must then be an
// absolute path); any other relative name is taken in the folder of settingsFile (the settings
// file as SettingsFilePath() names it). nullopt, with the reason in error, for an empty
// setting, a "~" without a usable home, or a name too long for a path.
std::optional<std::string> ResolveHistoryFilePath(std::string_view setting, std::string_view settingsFile,
                                                  const char* home, std::string& error);

// The file itself, written by one thread. Appends only: it is opened write-only for appending
// (created with mode 0600), and anything that is not a regular file (a directory, a FIFO, a
// device) is refused. Each line is one write(2).
//
// Trouble (the file cannot be opened, is refused, a write fails or falls short) is told once:
// the call that meets it returns the message, and further calls stay silent until a line is
// written again. While there is trouble each minute tries again (one open or one write a
// minute, no more); the minutes meanwhile are not in the file. A file that was removed or
// replaced under the program (renamed away by a log rotation, say) is opened anew by its name.
class HistoryFile {
 public:
  explicit HistoryFile(std::string path);
  ~HistoryFile();  // closes the file
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;

  // Opens the file now (the header goes into an empty one), so that trouble shows at the start.
  std::optional<std::string> Open();

  // Appends minute's line, opening the file first when it is not open.
  std::optional<std::string> Append(const HistoryStore::Sample& minute);

  const std::string& Path() const { return path_; }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  // Opens when not open (or reopens a file replaced under us); the reason when it cannot.
  std::optional<std::string> EnsureOpen();
  std::optional<std::string> Write(const std::string& text);
  void Close();
  // A reason to tell, unless one was told and nothing was written since.
  std::optional<std::string> Trouble(const std::string& what);

  std::string path_;
  int fd_ = -1;
  bool told_ = false;
  bool midLine_ = false;  // the file ends within a line (a write that fell short, a crash)
};
