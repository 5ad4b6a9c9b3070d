// SPDX-License-Identifier: GPL-3.0-or-later
// The settings reader's fuzz check, shared by the libFuzzer harness and the corpus test.
#pragma once

#include <string>
#include <string_view>

// Reads bytes as a settings file, writes it, reads that again and writes it again: the two
// written forms must be equal, lookups and the record load must agree on both reads, and a
// value written into the store must read back. Returns what went wrong, or "" if nothing did.
std::string CheckIniRoundTrip(std::string_view bytes);
