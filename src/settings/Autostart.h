// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the program at login: the user's XDG autostart entry for it.
#pragma once

#include <string>
#include <string_view>

enum class AutostartChoice {
  Off,         // no entry, or one the user turned off (Hidden=true)
  MainWindow,  // started in the main window
  MiniWindow,  // started with MINI, in the mini window
};

// $XDG_CONFIG_HOME/autostart/<appId>.desktop (~/.config/autostart/... when XDG_CONFIG_HOME is
// unset); empty without any usable home folder.
std::string AutostartFilePath(std::string_view appId);

// What the entry at path asks for. An entry that is missing, cannot be read, is hidden or is
// switched off (X-GNOME-Autostart-enabled=false) is Off.
AutostartChoice ReadAutostart(const std::string& path);

// The entry's Exec value: the program quoted as desktop entries quote arguments, then MINI for
// the mini window.
std::string AutostartExec(const std::string& program, AutostartChoice choice);

// Writes the entry for MainWindow or MiniWindow (through a new file renamed into place, so a
// link there is replaced, never followed) or removes it for Off. False with a message.
bool WriteAutostart(const std::string& path, AutostartChoice choice, const std::string& program,
                    std::string_view appId, std::string& error);
