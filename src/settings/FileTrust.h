// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a file may be trusted with settings that make the program act for the user (run a
// command): the rule ssh and git apply to their own files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

// Why the file at path may not be trusted by user, or nothing when it may. Trusted: the file
// and the folder it lies in belong to user or to root, and neither may be written by group or
// others (a sticky bit does not change that: others may still put files there). Each symbolic
// link on the way must belong to user or root and lie in such a folder too; the file it names
// is then checked the same way. A file that does not exist is judged by its folder alone.
// examined, when given, receives what lstat said of the file finally reached (st_ino 0 when it
// does not exist), so that a caller can tell whether the file it opened is the one checked.
std::optional<std::string> DistrustOf(const std::string& path, uid_t user, struct stat* examined = nullptr);

// Whether user may follow the symbolic link that lstat described as link when writing through
// it: only a link of user's own or of root's (the kernel's fs.protected_symlinks, applied in
// every folder rather than only in sticky ones).
bool MayFollowLink(const struct stat& link, uid_t user);
