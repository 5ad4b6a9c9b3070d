// SPDX-License-Identifier: GPL-3.0-or-later
// Files from outside: look, open without blocking, compare what was opened with what was looked at.
#include "OutsideFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace {

std::string OsReason(int err) { return std::generic_category().message(err); }

std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// How many times a file that changes between the look and the open is looked at again.
constexpr int kAttempts = 3;

}  // namespace

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      status_(other.status_),
      error_(other.error_),
      reason_(std::move(other.reason_)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
    error_ = other.error_;
    reason_ = std::move(other.reason_);
  }
  return *this;
}

void RegularFile::Fail(int error, std::string reason) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  error_ = error;
  reason_ = std::move(reason);
}

RegularFile RegularFile::Open(const std::string& path, int flags, mode_t mode) {
  RegularFile file;
  const int always = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const bool create = (flags & O_CREAT) != 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat look {};
    if (::stat(path.c_str(), &look) != 0) {
      const int err = errno;
      if (err != ENOENT || !create) {
        file.Fail(err, OsReason(err));
        return file;
      }
      // Nothing there: this call makes the file, and only a new one (O_EXCL), so nothing put
      // there meanwhile is opened instead.
      const int fd = ::open(path.c_str(), (flags | O_EXCL | always), mode);
      if (fd < 0) {
        if (errno == EEXIST) continue;  // something appeared: look again
        const int openErr = errno;
        file.Fail(openErr, OsReason(openErr));
        return file;
      }
      file.fd_ = fd;
      if (::fstat(fd, &file.status_) != 0 || !S_ISREG(file.status_.st_mode)) {
        file.Fail(EINVAL, "not a regular file");
      }
      return file;
    }
    if (!S_ISREG(look.st_mode)) {
      file.Fail(S_ISDIR(look.st_mode) ? EISDIR : EINVAL, "not a regular file");
      return file;
    }
    const int fd = ::open(path.c_str(), (flags & ~O_CREAT) | always);
    if (fd < 0) {
      const int err = errno;
      if (err == ENOENT && create) continue;  // removed meanwhile: make it anew
      file.Fail(err, OsReason(err));
      return file;
    }
    file.fd_ = fd;
    if (::fstat(fd, &file.status_) != 0) {
      const int err = errno;
      file.Fail(err, OsReason(err));
      return file;
    }
    if (S_ISREG(file.status_.st_mode) && file.status_.st_dev == look.st_dev && file.status_.st_ino == look.st_ino) {
      file.error_ = 0;
      file.reason_.clear();
      return file;
    }
    // Replaced between the look and the open: never use what was opened instead.
    file.Fail(EAGAIN, "replaced while it was being opened");
  }
  if (file.error_ == 0) file.Fail(EAGAIN, "replaced while it was being opened");
  return file;
}

std::optional<std::string> RegularFile::ReadAll(std::size_t limit) {
  if (fd_ < 0) return std::nullopt;
  std::string text;
  if (status_.st_size > 0) {
    const auto size = static_cast<std::size_t>(status_.st_size);
    if (size > limit) {
      error_ = EFBIG;
      reason_ = "larger than " + SizeText(limit);
      return std::nullopt;
    }
    text.reserve(size);
  }
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      reason_ = OsReason(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<std::size_t>(n) > limit) {
      error_ = EFBIG;
      reason_ = "larger than " + SizeText(limit);
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return text;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit, int& error,
                                           std::string& reason) {
  RegularFile file = RegularFile::Open(path, O_RDONLY);
  std::optional<std::string> text = file.ReadAll(limit);
  error = text ? 0 : file.Error();
  reason = text ? std::string() : file.Reason();
  return text;
}
