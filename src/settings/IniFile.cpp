// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file store: reading the text format, lookups, the whole-file write-back.
#include "IniFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "FileTrust.h"
#include "MessageText.h"
#include "OutsideFile.h"

namespace {

constexpr const char* kCannotOpen = "Cannot open ini-file.";
constexpr const char* kLineEnd = "\r\n";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Blanks are the space character only; tabs and other characters stay.
std::string_view TrimBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

// A key that the next read would take for a comment or a section header.
bool NeedsLeadingBlank(std::string_view key) {
  if (key.empty()) return false;
  const char c = key.front();
  return c == ';' || c == '#' || c == '%' || c == '[';
}

std::string OsReason(int err) { return std::system_category().message(err); }

[[noreturn]] void ThrowWriteError(const std::string& fileName, int err) {
  throw EInOutError("Cannot write ini-file " + TextForMessage(fileName) + ": " + OsReason(err) + ".");
}

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result (a delayed write error can surface here).
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// The file's bytes, looked at before it is opened (a FIFO or a device in its place is never
// opened); a missing file reads as empty. opened receives what the descriptor showed.
std::string ReadWholeFile(const std::string& fileName, struct stat& opened) {
  opened = {};
  RegularFile file = RegularFile::Open(fileName, O_RDONLY);
  if (!file.IsOpen()) {
    if (file.Error() == ENOENT || file.Error() == ENOTDIR) return {};
    throw EInOutError(kCannotOpen);
  }
  std::optional<std::string> text = file.ReadAll(static_cast<std::size_t>(-1));
  if (!text) throw EInOutError(kCannotOpen);
  opened = file.Status();
  return std::move(*text);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path the write-back replaces: a symbolic link is followed (also one whose target does
// not exist yet), so the link stays a link and its target gets the new text. Only links of the
// user's own (or root's) are followed: a link another user put in a shared folder must not
// make the write-back overwrite a file of the user's that it names.
std::string ReplacementTarget(const std::string& fileName) {
  std::string path = fileName;
  // The kernel's own limit on links followed in one lookup.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (!MayFollowLink(st, ::geteuid())) {
      throw EInOutError("Cannot write ini-file " + TextForMessage(fileName) + ": " +
                        (path == fileName ? std::string("it") : TextForMessage(path)) +
                        " is a symbolic link that belongs to another user (uid " + std::to_string(st.st_uid) + ").");
    }
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return path;
    std::string link(buffer, static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return path;
}

// Creates a new, unique file beside target; returns its descriptor and fills tempName.
int CreateTemporaryBeside(const std::string& target, mode_t mode, std::string& tempName) {
  static std::atomic<unsigned> counter{0};
  const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  unsigned long long seed = ticks ^ (static_cast<unsigned long long>(::getpid()) << 32);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL + counter.fetch_add(1);
    std::string suffix;
    unsigned long long bits = seed >> 16;
    for (int i = 0; i < 6; ++i) {
      suffix += kLetters[bits % (sizeof kLetters - 1)];
      bits /= sizeof kLetters - 1;
    }
    tempName = target + ".tmp-" + suffix;
    const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes text into the existing file itself, for a directory where no temporary file can be
// made. Nothing is changed unless the file opens for writing; room for the new text is taken
// before the old text is overwritten, and the file is cut to the new length only afterwards.
void WriteInPlace(const std::string& fileName, const std::string& target, const std::string& text) {
  // O_NOFOLLOW: target is the end of the links already followed; a link put there since is not.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) ThrowWriteError(fileName, errno);
  FileDescriptor file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowWriteError(fileName, errno);
  if (!S_ISREG(st.st_mode)) ThrowWriteError(fileName, EINVAL);
  if (!text.empty()) {
    const int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(text.size()));
    // A file system without preallocation still takes the write below.
    if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL) {
      // A failed preallocation may have grown the file; give it back its old length.
      if (::ftruncate(fd, st.st_size) != 0) { /* the old text is still whole */ }
      ThrowWriteError(fileName, rc);
    }
  }
  const char* p = text.data();
  std::size_t left = text.size();
  off_t offset = 0;
  while (left > 0) {
    const ssize_t n = ::pwrite(fd, p, left, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowWriteError(fileName, errno);
    }
    if (n == 0) ThrowWriteError(fileName, EIO);
    p += n;
    offset += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0) ThrowWriteError(fileName, errno);
  if (::fsync(fd) != 0) ThrowWriteError(fileName, errno);
  if (file.close() != 0) ThrowWriteError(fileName, errno);
}

// True for the names CreateTemporaryBeside gives: base + ".tmp-" + six letters or digits.
bool IsTemporaryName(std::string_view name, std::string_view base) {
  constexpr std::string_view kMark = ".tmp-";
  if (name.size() != base.size() + kMark.size() + 6) return false;
  if (name.substr(0, base.size()) != base || name.substr(base.size(), kMark.size()) != kMark) return false;
  for (const char c : name.substr(base.size() + kMark.size())) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

// Removes temporary files that an earlier write-back left beside target when it was cut off
// (a crash, a power loss). One touched within the last minute may belong to a write-back of
// another copy of the program that is still running, and is left alone.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string dirName = DirectoryOf(target);
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const int dirFd = ::open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return;
  }
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!IsTemporaryName(name, base)) continue;
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_uid != ::geteuid() || now - st.st_mtime < 60) continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// Makes the missing folders on the way to target, each readable by its owner only (as the XDG
// base directory rules ask for a config folder made on first write); existing ones stay as
// they are. Returns 0 or the errno of the first folder that could not be made.
int MakeMissingFolders(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string::npos || slash == 0) return 0;
  const std::string folder = target.substr(0, slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (const int err = MakeMissingFolders(folder)) return err;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

// Replaces fileName with text so that, whatever fails, either the old or the new file is
// there whole: temporary file, flush to disk, rename. Where no temporary file can be made
// beside it (a directory the user may not write, holding a file they may), the file is
// written in place instead.
void ReplaceFileContents(const std::string& fileName, const std::string& text) {
  // No name: the file here was refused and there is no home folder for the settings.
  if (fileName.empty()) throw EInOutError("Cannot write ini-file: there is no settings file that may be used.");
  const std::string target = ReplacementTarget(fileName);

  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) ThrowWriteError(fileName, errno);
  if (exists) {
    if (S_ISDIR(old.st_mode)) ThrowWriteError(fileName, EISDIR);
    if (!S_ISREG(old.st_mode)) ThrowWriteError(fileName, EINVAL);
    // The rename would replace even a write-protected file; a file we may not write is an
    // error, as it would be if we wrote into it directly.
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (probe < 0) ThrowWriteError(fileName, errno);
    ::close(probe);
  }

  if (!exists) {
    if (const int err = MakeMissingFolders(target)) ThrowWriteError(fileName, err);
  }
  std::string tempName;
  const int fd = CreateTemporaryBeside(target, exists ? (old.st_mode & 0777) : 0666, tempName);
  if (fd < 0) {
    const int err = errno;
    if (!exists) ThrowWriteError(fileName, err);
    WriteInPlace(fileName, target, text);
    return;
  }
  FileDescriptor temp(fd);
  auto abandon = [&](int err) {
    if (temp.get() >= 0) temp.close();
    ::unlink(tempName.c_str());
    ThrowWriteError(fileName, err);
  };

  if (exists) {
    // Keep owner and permissions of the old file where we may (the umask may have cut them).
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* not ours to give away: keep ours */ }
    }
    if (::fchmod(fd, old.st_mode & 0777) != 0) abandon(errno);
  }

  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    if (n == 0) abandon(EIO);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) abandon(errno);
  if (temp.close() != 0) abandon(errno);
  if (::rename(tempName.c_str(), target.c_str()) != 0) abandon(errno);

  // Make the rename itself durable; a directory that cannot be flushed changes nothing now.
  const int dirFd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  RemoveStaleTemporaries(target);
}

}  // namespace


TAsciiIniFile::TAsciiIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  struct stat examined {};
  distrust_ = fileName_.empty() ? std::optional<std::string>("there is no settings file")
                                : DistrustOf(fileName_, ::geteuid(), &examined);
  struct stat opened {};
  parse(ReadWholeFile(fileName_, opened));
  // The file read must be the one examined (not one put in its place in between).
  const bool read = opened.st_ino != 0;
  if (!distrust_ && read && (examined.st_ino != opened.st_ino || examined.st_dev != opened.st_dev))
    distrust_ = "it was replaced while it was read";
}

TAsciiIniFile::TAsciiIniFile(FromTextTag, std::string fileName, std::string_view text)
    : fileName_(std::move(fileName)) {
  parse(text);
}

TAsciiIniFile TAsciiIniFile::FromText(std::string fileName, std::string_view text,
                                      std::optional<std::string> distrust) {
  TAsciiIniFile ini(FromTextTag{}, std::move(fileName), text);
  ini.distrust_ = std::move(distrust);
  return ini;
}

void TAsciiIniFile::parse(std::string_view text) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t current = kNone;  // index into sections_; kNone before the first line that needs one
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (line.empty()) continue;
    const char first = line.front();
    if (first == ';' || first == '#' || first == '%') continue;

    if (first == '[') {
      std::string_view name = line.substr(1);
      const std::size_t close = name.find(']');
      if (close != std::string_view::npos) name = name.substr(0, close);
      const auto found = sectionIndex_.find(LowerAscii(name));
      if (found != sectionIndex_.end()) {
        current = found->second;
      } else {
        addSection(std::string(name));
        current = sections_.size() - 1;
      }
      continue;
    }

    const std::size_t eq = line.find('=');
    const std::string_view key = TrimBlanks(line.substr(0, eq));
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : TrimBlanks(line.substr(eq + 1));
    if (current == kNone) {
      // Only reachable before the first header, so the leading block is (or becomes) the first.
      if (sections_.empty()) sections_.push_back(Section{std::string(), false, {}});
      current = 0;
    }
    sections_[current].entries.push_back(Entry{std::string(key), std::string(value)});
  }
}

TAsciiIniFile::Section& TAsciiIniFile::addSection(std::string name) {
  sectionIndex_.emplace(LowerAscii(name), sections_.size());
  sections_.push_back(Section{std::move(name), true, {}});
  return sections_.back();
}

TAsciiIniFile::Section* TAsciiIniFile::findSection(const std::string& section) {
  const auto found = sectionIndex_.find(LowerAscii(section));
  return found != sectionIndex_.end() ? &sections_[found->second] : nullptr;
}

const TAsciiIniFile::Section* TAsciiIniFile::findSection(const std::string& section) const {
  return const_cast<TAsciiIniFile*>(this)->findSection(section);
}

const TAsciiIniFile::Entry* TAsciiIniFile::find(const std::string& section, const std::string& key) const {
  const Section* s = findSection(section);
  if (s == nullptr) return nullptr;
  for (const Entry& e : s->entries) {
    if (SameName(e.key, key)) return &e;
  }
  return nullptr;
}

std::string TAsciiIniFile::ReadString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
  const Entry* e = find(section, key);
  return e != nullptr ? e->value : defaultValue;
}

std::vector<std::pair<std::string, std::string>> TAsciiIniFile::ReadSection(const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> keys;
  const Section* s = findSection(section);
  if (s == nullptr) return keys;
  for (const Entry& e : s->entries) {
    const bool repeated = std::any_of(keys.begin(), keys.end(), [&e](const auto& k) { return SameName(k.first, e.key); });
    if (!repeated) keys.emplace_back(e.key, e.value);
  }
  return keys;
}

std::int32_t TAsciiIniFile::ReadInteger(const std::string& section, const std::string& key,
                                        std::int32_t defaultValue) const {
  const Entry* e = find(section, key);
  std::int32_t value = defaultValue;
  if (e != nullptr && !TryStrToInt(e->value, value)) value = defaultValue;
  return value;
}

bool TAsciiIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  const Entry* e = find(section, key);
  if (e == nullptr) return defaultValue;
  if (SameName(e->value, "True")) return true;
  if (SameName(e->value, "False")) return false;
  return defaultValue;
}

void TAsciiIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Section* s = findSection(section);
  if (s == nullptr) s = &addSection(section);
  Entry* target = nullptr;
  for (Entry& e : s->entries) {
    if (SameName(e.key, key)) {
      target = &e;
      break;
    }
  }
  if (target != nullptr) {
    target->value = value;
  } else {
    s->entries.push_back(Entry{key, value});
  }
  changed_ = true;
}

void TAsciiIniFile::DeleteKey(const std::string& section, const std::string& key) {
  Section* s = findSection(section);
  if (s == nullptr) return;
  const auto before = s->entries.size();
  std::erase_if(s->entries, [&](const Entry& e) { return SameName(e.key, key); });
  if (s->entries.size() != before) changed_ = true;
}

void TAsciiIniFile::WriteInteger(const std::string& section, const std::string& key, std::int64_t value) {
  WriteString(section, key, IntToStr(value));
}

void TAsciiIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "True" : "False");
}

std::string TAsciiIniFile::Render() const {
  std::string out;
  for (const Section& s : sections_) {
    if (s.hasHeader) {
      out += '[';
      out += s.name;
      out += ']';
      out += kLineEnd;
      out += kLineEnd;
    }
    for (const Entry& e : s.entries) {
      if (NeedsLeadingBlank(e.key)) out += ' ';
      out += e.key;
      out += '=';
      out += e.value;
      out += kLineEnd;
    }
    out += kLineEnd;
  }
  return out;
}

void TAsciiIniFile::UpdateFile() {
  if (!changed_) return;
  ReplaceFileContents(fileName_, Render());
  changed_ = false;
}

void TAsciiIniFile::Close() {
  UpdateFile();
  sections_.clear();
  sectionIndex_.clear();
  changed_ = false;
}
