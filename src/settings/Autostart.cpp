// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the program at login: the user's XDG autostart entry for it.
#include "Autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "OutsideFile.h"
#include "SettingsPath.h"

namespace {

// Larger entries are not read, and ReadAutostart treats them as off.
constexpr std::size_t kLargestEntry = 64 * 1024;

// Carriage returns are trimmed as well, so entries saved with CRLF line ends still match keys and
// group names.
std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// One argument of an Exec line: quoted when it holds a character the line gives a meaning.
std::string QuotedArgument(const std::string& argument) {
  // These are the characters that get the argument quoted.
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  // An empty argument is written as "" so that it still counts as an argument.
  const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  if (quote) out += '"';
  for (const char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    // Every percent sign is doubled: "50%" becomes "50%%".
    if (c == '%') out += '%';  // a field code otherwise
    out += c;
  }
  if (quote) out += '"';
  // The entry's own escape for a backslash in a string value.
  std::string escaped;
  // Every backslash is doubled, including those added above. A program path a"b becomes "a\"b"
  // after quoting, then "a\\"b" in the entry.
  for (const char c : out) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return escaped;
}

// Always returns false, so callers can return its result directly; the message uses the given
// code, not the errno of the moment.
bool Fail(std::string& error, const std::string& what, const std::string& path, int code) {
  error = what + " " + path + ": " + std::strerror(code);
  return false;
}

// Makes the folder and its parents that are missing, readable by the user only.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return true;
  struct stat st {};
  // When the path exists but is not a folder, the comma expression sets errno to ENOTDIR, so the
  // caller's Fail reports that.
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
  const auto slash = folder.rfind('/');
  // Parents are made first through the recursion. slash > 0 stops at a path such as "/x", whose
  // parent is the root.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
  // EEXIST is accepted in case the folder appeared between the stat and the mkdir.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string AutostartFilePath(std::string_view appId) {
  const std::string config = UserConfigFolder();
  // An empty path is what WriteAutostart reports as having no home folder.
  if (config.empty()) return {};
  return config + "/autostart/" + std::string(appId) + ".desktop";
}

AutostartChoice ReadAutostart(const std::string& path) {
  int error = 0;
  std::string reason;
  const std::optional<std::string> text = ReadRegularFile(path, kLargestEntry, error, reason);
  // A missing or unreadable entry means autostart is off.
  if (!text) return AutostartChoice::Off;
  // Split by hand, not with a string stream: that would set up the C++ library's locales, whose
  // code would then stay in memory for the rest of the run, for one small file.
  std::string_view rest = *text;
  bool inEntry = false;
  std::string exec;
  bool off = false;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // The last line is handled even when it has no newline at the end.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (trimmed.front() == '[') {
      // Only keys in the [Desktop Entry] group count; keys in any other group are ignored.
      inEntry = trimmed == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const auto equals = trimmed.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trimmed(std::string_view(trimmed).substr(0, equals));
    const std::string value = Trimmed(std::string_view(trimmed).substr(equals + 1));
    // Once either key switches the entry off it stays off. A later Exec line replaces an earlier
    // one.
    if (key == "Hidden" && value == "true") off = true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") off = true;
    if (key == "Exec") exec = value;
  }
  if (off || exec.empty()) return AutostartChoice::Off;
  // The mode is read from the last blank-separated word, compared without regard to case.
  // "/usr/bin/varno MINI" gives MiniWindow; an Exec with no blank has no last word and gives
  // MainWindow.
  const auto last = exec.find_last_of(" \t");
  const std::string lastWord = last == std::string::npos ? std::string() : exec.substr(last + 1);
  return EqualsNoCase(lastWord, "MINI") ? AutostartChoice::MiniWindow : AutostartChoice::MainWindow;
}

std::string AutostartExec(const std::string& program, AutostartChoice choice) {
  // This writes the " MINI" word that ReadAutostart looks for at the end of the Exec line.
  return QuotedArgument(program) + (choice == AutostartChoice::MiniWindow ? " MINI" : "");
}

bool WriteAutostart(const std::string& path, AutostartChoice choice, const std::string& program,
                    std::string_view appId, std::string& error) {
  if (path.empty()) {
    error = "No home folder to keep the autostart entry in";
    return false;
  }
  if (choice == AutostartChoice::Off) {
    // A missing entry already means off, so ENOENT counts as success.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(error, "Cannot remove", path, errno);
    return true;
  }
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!MakeFolders(folder)) return Fail(error, "Cannot make the folder", folder, errno);

  std::string text = "[Desktop Entry]\nType=Application\nName=VARNO\n"
                     "Comment=Watch the mainboard's temperatures, fans and voltages\n";
  text += "Exec=" + AutostartExec(program, choice) + "\n";
  text += "Icon=" + std::string(appId) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";

  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());  // a leftover of an earlier attempt, or a link: never written through
  // With O_EXCL and O_NOFOLLOW, a file or link that appears at the temporary name makes the open
  // fail instead of being written through.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(error, "Cannot write", temporary, errno);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    // An interrupted write is retried. A write of zero bytes is reported as EIO so the loop cannot
    // spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temporary.c_str());
      return Fail(error, "Cannot write", temporary, code);
    }
    written += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so the name never points at an entry whose contents are
  // not yet on disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return Fail(error, "Cannot write", temporary, code);
  }
  // The rename swaps in the new entry in one step, so a reader sees either the old entry or the
  // whole new one.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return Fail(error, "Cannot write", path, code);
  }
  return true;
}
