// SPDX-License-Identifier: GPL-3.0-or-later
// Where the settings file lives: beside the user (current directory), in the user's config
// folder, or where --settings=FILE says.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command-line option that names the settings file outright.
inline constexpr std::string_view kSettingsOption = "--settings=";

// The settings file, looked up again at each access:
//  1. the file given by --settings=FILE (SetSettingsFile), as given;
//  2. else VARNO.INI in the current directory, if there is anything of that name (a file
//     there is read and written back there, as always);
//  Either of these is used only when it passes DistrustOf (FileTrust.h) for the user running
//  the program: a file that another user could have put or changed there (a shared folder)
//  could run their command as this user. A refused file is said once (SettingsWarnings) and
//  the lookup goes on with 3.
//  3. else VARNO.INI in the folder "varno" under the user's config folder:
//     $XDG_CONFIG_HOME/varno/VARNO.INI, or ~/.config/varno/VARNO.INI when XDG_CONFIG_HOME is
//     unset, empty or not an absolute path; the folder is made when the file is first written;
//  4. else (no usable home folder at all) VARNO.INI in the current directory, unless that was
//     refused: then an empty name, which reads as no file and cannot be written.
std::string SettingsFilePath();

// What the settings had to refuse (a settings file, a key that runs a program), each message
// once, oldest first, for the window's status line. Each is also written to standard error
// when it is first met.
struct SettingsWarning {
  std::string text;   // the whole message
  std::string brief;  // a few words for a narrow status line ("Not used: VARNO.INI")
};
std::vector<SettingsWarning> SettingsWarnings();
// Adds a message to the above (a repeated one is neither kept nor written again).
void WarnAboutSettings(const std::string& message, const std::string& brief);

// The user's config folder: $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or not an
// absolute path; empty without any usable home folder.
std::string UserConfigFolder();

// Sets (or, with an empty path, clears) the file named by --settings=FILE.
void SetSettingsFile(std::string path);

// What the lookup above depends on, so the rule can be checked without the process's state.
struct SettingsLookup {
  std::optional<std::string> explicitFile;   // --settings=FILE
  bool inCurrentDirectory = false;           // something named VARNO.INI in the current directory
  std::optional<std::string> xdgConfigHome;  // $XDG_CONFIG_HOME as found
  std::optional<std::string> home;           // $HOME as found
  std::optional<std::string> passwordHome;   // the user's home from the password database
};
std::string SettingsFilePathFor(const SettingsLookup& lookup);
// The same, from after the refusal of --settings=FILE or ./VARNO.INI: the user's config folder.
std::string SettingsFilePathFor(const SettingsLookup& lookup, bool refused);

// The part of --settings=FILE after the "=", checked: false (with a message) for an empty
// name or one too long to be a path.
bool UseSettingsOption(std::string_view file, std::string& error);
