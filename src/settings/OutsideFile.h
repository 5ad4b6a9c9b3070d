// SPDX-License-Identifier: GPL-3.0-or-later
// Files from outside the program (the settings file, board files, sensors configurations, the
// history file): looked at before they are opened, then opened as the very regular file that was
// looked at. A device is never opened (opening one can act on the hardware), nor a FIFO (it
// blocks the opener or feeds it without end).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

// An open descriptor of a regular file; closed with the object.
class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The file as fstat saw it right after the open.
  const struct stat& Status() const { return status_; }
  // Hands the descriptor over to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }

  // Why the open failed: an errno value (ENOENT for a missing file, EISDIR for a directory,
  // EINVAL for anything else that is no regular file, EAGAIN for a file replaced between the
  // look and the open), and the reason in words.
  int Error() const { return error_; }
  const std::string& Reason() const { return reason_; }

  // The file's bytes from the start, at most limit of them; nullopt with Error()/Reason() set
  // (EFBIG, "larger than ...") when there are more, or on a read error.
  std::optional<std::string> ReadAll(std::size_t limit);

  // Opens path with flags (O_RDONLY, or O_WRONLY|O_APPEND with O_CREAT to make a missing file
  // with mode): stat first, and only a regular file is opened; O_NONBLOCK, O_NOCTTY and
  // O_CLOEXEC are always added; then fstat must show a regular file with the device and inode
  // of the first look (or, for a file this call created, a new empty regular file). Symbolic
  // links are followed.
  static RegularFile Open(const std::string& path, int flags, mode_t mode = 0600);

 private:
  void Fail(int error, std::string reason);

  int fd_ = -1;
  struct stat status_ {};
  int error_ = 0;
  std::string reason_;
};

// Reads the regular file at path whole, at most limit bytes; nullopt with error and reason
// (see RegularFile) when it cannot.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit, int& error,
                                           std::string& reason);
