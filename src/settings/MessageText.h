// SPDX-License-Identifier: GPL-3.0-or-later
// Texts from outside the program (the command line, files, chip names and labels) as messages
// show them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kWholeText = static_cast<std::size_t>(-1);

// text as a message may print it on a terminal or in a window: each control character (bytes
// below 0x20, 0x7f, and the C1 controls U+0080..U+009F) written as \xNN, a backslash as \\, and
// at most maxChars characters of it (a UTF-8 sequence counts as one), followed by "..." when
// there were more. Costs in proportion to what it shows, however long text is.
std::string TextForMessage(std::string_view text, std::size_t maxChars = kWholeText);
