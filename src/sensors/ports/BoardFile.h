// SPDX-License-Identifier: GPL-3.0-or-later
// Board files: the simulated mainboard's readings as text, one setting a line.
//
//   # comment (also after a setting)
//   lm78 = present | absent
//   lm78.busy = yes | no
//   reg.XX = N        LM78 register 0xXX (two hex digits, 00-7F), N = 0..255
//   lm75 = N          LM75 temperature byte, -128..255 (two's complement: -5 is 0xFB)
//   smbus.busy = N    status reads the host controller stays busy, before and after the start
//   smbus.error = N   status bits a transaction ends with: 0x04, 0x08, 0x10 or a combination
//
// Numbers are decimal or 0x-hex; blanks around '=' do not matter.
#pragma once

#include <ostream>
#include <string_view>

#include "BoardState.h"

namespace sensors {

// Applies the settings in text to state, line by line. A malformed line is reported to
// diagnostics as "<fileName>:<line>: <what is wrong>" and otherwise ignored; after
// kReportedLines of them one line counts the rest ("<fileName>: N more malformed lines
// ignored"). Returns the number of malformed lines.
inline constexpr int kReportedLines = 20;
int ApplyBoardFile(std::string_view text, BoardState& state, std::ostream& diagnostics,
                   std::string_view fileName);

}  // namespace sensors
