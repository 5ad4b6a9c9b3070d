// SPDX-License-Identifier: GPL-3.0-or-later
// Text to integer and back, by the rules of the settings file and the edit fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// A text that is not an integer: "'%s' is not a legal integer value".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How much of a text that is not an integer its message quotes: a value of any length makes a
// message of a few lines at most.
inline constexpr std::size_t kQuotedValueChars = 40;

// Text to integer: blanks at both ends ignored, empty gives 0, "$" hexadecimal, optional
// sign, accumulated in 32 bits with wrap-around. Throws EConvertError naming the text as given
// (its first kQuotedValueChars characters, control characters escaped; see MessageText.h).
std::int32_t StrToInt(const std::string& text);
// Same, but returns false instead of throwing (value is then left alone).
bool TryStrToInt(const std::string& text, std::int32_t& value);
// Whether text is an integer by the rules of StrToInt whose exact value, without the 32-bit
// wrap-around, lies in lowest..highest ("4294968296" is not 1000).
bool IntegerTextInRange(const std::string& text, std::int64_t lowest, std::int64_t highest);
// Integer to text: decimal, "-" before negative values, no "+", no leading zeros.
std::string IntToStr(std::int64_t value);
