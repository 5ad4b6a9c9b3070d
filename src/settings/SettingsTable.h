// SPDX-License-Identifier: GPL-3.0-or-later
// Every key of the settings file with its meaning and default, as the manual page lists them.
#pragma once

#include <span>

struct SettingSpec {
  const char* keys;     // "MaxCPUT, MaxMBT": keys that share a meaning
  const char* meaning;  // plain text
  const char* byDefault;
};

// In the order the manual lists them: the main settings, the positions, then the additions.
std::span<const SettingSpec> SettingsTable();
