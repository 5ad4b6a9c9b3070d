// SPDX-License-Identifier: GPL-3.0-or-later
// The ownership and permission check for files that may make the program act for the user.
#include "FileTrust.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "MessageText.h"

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool OwnedBy(const struct stat& st, uid_t user) { return st.st_uid == user || st.st_uid == 0; }

// "group", "others" or "group and others", for a mode that lets them write.
std::string Writers(mode_t mode) {
  const bool group = (mode & S_IWGRP) != 0;
  const bool others = (mode & S_IWOTH) != 0;
  if (group && others) return "group and others";
  return group ? "group" : "others";
}

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

std::optional<std::string> FolderProblem(const std::string& folder, uid_t user) {
  struct stat st {};
  const std::string name = TextForMessage(folder);
  if (::stat(folder.c_str(), &st) != 0)
    return "its folder " + name + " cannot be examined: " + std::generic_category().message(errno);
  if (!OwnedBy(st, user)) return "its folder " + name + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if ((st.st_mode & kWritableByOthers) != 0) return "its folder " + name + " may be written by " + Writers(st.st_mode);
  return std::nullopt;
}

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

}  // namespace

bool MayFollowLink(const struct stat& link, uid_t user) { return OwnedBy(link, user); }

std::optional<std::string> DistrustOf(const std::string& path, uid_t user, struct stat* examined) {
  if (examined) *examined = {};
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    // Later hops name the file they speak of: the problem is then not the named one's own.
    const std::string it = hop == 0 ? "it" : TextForMessage(current);
    if (const auto problem = FolderProblem(DirectoryOf(current), user)) {
      return hop == 0 ? *problem : TextForMessage(current) + ": " + *problem;
    }
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return std::nullopt;  // made by the first write-back, in a safe folder
      return it + " cannot be examined: " + std::generic_category().message(errno);
    }
    if (S_ISLNK(st.st_mode)) {
      if (!MayFollowLink(st, user))
        return it + " is a symbolic link that belongs to another user (uid " + std::to_string(st.st_uid) + ")";
      char buffer[4096];
      const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
      if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return it + " is a symbolic link that cannot be read";
      const std::string link(buffer, static_cast<std::size_t>(n));
      current = link.front() == '/' ? link : DirectoryOf(current) + "/" + link;
      continue;
    }
    if (!OwnedBy(st, user)) return it + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & kWritableByOthers) != 0) return it + " may be written by " + Writers(st.st_mode);
    if (examined) *examined = st;
    return std::nullopt;
  }
  return "it is a chain of too many symbolic links";
}
