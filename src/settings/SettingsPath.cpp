// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's place: --settings=FILE, ./VARNO.INI, or the user's config folder.
#include "SettingsPath.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "FileTrust.h"
#include "MessageText.h"
#include "SettingsRecord.h"

namespace {

// Guards explicitFile, which the command-line handling sets while other threads may be looking the
// file up; SettingsFilePath holds it only long enough to copy the name.
std::mutex explicitMutex;
std::string explicitFile;  // empty: none given

std::mutex warningsMutex;
// Refusals in the order they first arrived, guarded by warningsMutex; WarnAboutSettings keeps each
// message text once, so the list grows only with distinct messages.
std::vector<SettingsWarning> warnings;

// Longest path we accept from the environment or the command line (the kernel's own limit).
constexpr std::size_t kMaxPath = PATH_MAX - 1;

// An environment value we may build a path on: absolute (a relative XDG_CONFIG_HOME is
// to be ignored), and short enough that the file's path still fits.
std::optional<std::string> UsableFolder(const std::optional<std::string>& value) {
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  // Leaves 64 bytes for what is joined on, such as "/varno/VARNO.INI", so the finished path still
  // fits kMaxPath.
  if (value->size() > kMaxPath - 64) return std::nullopt;
  return value;
}

std::string Join(std::string folder, std::string_view name) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder != "/") folder += '/';
  folder += name;
  return folder;
}

// An environment variable, or nothing (also nothing when the process runs with raised
// privileges, where the environment is not the user's to trust).
std::optional<std::string> Environment(const char* name) {
  const char* value = ::secure_getenv(name);
  if (!value) return std::nullopt;
  // Stops after kMaxPath + 1 bytes, so an overlong value stays over the limit and UsableFolder
  // still rejects it, without the rest being scanned.
  return std::string(value, ::strnlen(value, kMaxPath + 1));
}

std::optional<std::string> PasswordHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no suggestion; that, or a size over 1 MiB, falls back to 16384
  // bytes. An entry needing more makes getpwuid_r fail, and nothing is returned.
  if (size <= 0 || size > 1 << 20) size = 16384;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return std::nullopt;
  return std::string(found->pw_dir, ::strnlen(found->pw_dir, kMaxPath + 1));
}

}  // namespace

std::string SettingsFilePathFor(const SettingsLookup& lookup) {
  if (lookup.explicitFile && !lookup.explicitFile->empty()) return *lookup.explicitFile;
  if (lookup.inCurrentDirectory) return kIniFileName;
  return SettingsFilePathFor(lookup, false);
}

namespace {
// $XDG_CONFIG_HOME, or .config in the home folder; nothing without a usable home at all.
std::optional<std::string> ConfigHomeFor(const SettingsLookup& lookup) {
  std::optional<std::string> configHome = UsableFolder(lookup.xdgConfigHome);
  if (!configHome) {
    std::optional<std::string> home = UsableFolder(lookup.home);
    if (!home) home = UsableFolder(lookup.passwordHome);
    // XDG_CONFIG_HOME wins, then $HOME, then the password database's home, each only when
    // absolute: HOME=/home/u with XDG_CONFIG_HOME=config gives /home/u/.config.
    if (home) configHome = Join(*home, ".config");
  }
  return configHome;
}

SettingsLookup EnvironmentLookup() {
  SettingsLookup lookup;
  lookup.xdgConfigHome = Environment("XDG_CONFIG_HOME");
  lookup.home = Environment("HOME");
  // The password database is asked only when neither variable is usable, since ConfigHomeFor would
  // not look at it otherwise.
  if (!UsableFolder(lookup.xdgConfigHome) && !UsableFolder(lookup.home)) lookup.passwordHome = PasswordHome();
  return lookup;
}
}  // namespace

std::string UserConfigFolder() { return ConfigHomeFor(EnvironmentLookup()).value_or(std::string()); }

std::string SettingsFilePathFor(const SettingsLookup& lookup, bool refused) {
  const std::optional<std::string> configHome = ConfigHomeFor(lookup);
  // After a refusal, the current directory's VARNO.INI must not come back as the fallback, so the
  // answer is empty instead.
  if (!configHome) return refused ? std::string() : std::string(kIniFileName);
  return Join(Join(*configHome, "varno"), kIniFileName);
}

std::string SettingsFilePath() {
  std::string candidate;
  {
    const std::lock_guard<std::mutex> lock(explicitMutex);
    candidate = explicitFile;
  }
  struct stat st {};
  // lstat, not stat: a symbolic link named VARNO.INI counts as present even when it points
  // nowhere, and DistrustOf then judges it.
  if (candidate.empty() && ::lstat(kIniFileName, &st) == 0) candidate = kIniFileName;
  std::optional<std::string> problem;
  if (!candidate.empty()) {
    problem = DistrustOf(candidate, ::geteuid());
    if (!problem) return candidate;
  }
  const std::string path = SettingsFilePathFor(EnvironmentLookup(), problem.has_value());
  if (problem) {
    const std::size_t slash = candidate.rfind('/');
    // The full message names the whole path; the brief one names only its last component, at most
    // 24 characters, to fit a narrow status line.
    WarnAboutSettings("Settings file " + TextForMessage(candidate) + " not used: " + *problem + "; the settings are " +
                          (path.empty() ? std::string("the defaults") : "in " + TextForMessage(path)),
                      "Not used: " + TextForMessage(slash == std::string::npos ? candidate : candidate.substr(slash + 1), 24));
  }
  return path;
}

std::vector<SettingsWarning> SettingsWarnings() {
  const std::lock_guard<std::mutex> lock(warningsMutex);
  return warnings;
}

void WarnAboutSettings(const std::string& message, const std::string& brief) {
  {
    const std::lock_guard<std::mutex> lock(warningsMutex);
    // Only the message text is compared; a repeat is dropped before it is stored or printed.
    for (const SettingsWarning& known : warnings)
      if (known.text == message) return;
    warnings.push_back(SettingsWarning{message, brief});
  }
  std::fprintf(stderr, "varno: %s\n", message.c_str());
  std::fflush(stderr);
}

void SetSettingsFile(std::string path) {
  const std::lock_guard<std::mutex> lock(explicitMutex);
  explicitFile = std::move(path);
}

bool UseSettingsOption(std::string_view file, std::string& error) {
  if (file.empty()) {
    error = "varno: --settings= needs a file name";
    return false;
  }
  if (file.size() > kMaxPath) {
    error = "varno: the file name in --settings= is too long";
    return false;
  }
  SetSettingsFile(std::string(file));
  return true;
}
