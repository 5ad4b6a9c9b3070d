// SPDX-License-Identifier: GPL-3.0-or-later
// Text to integer and back, by the rules of the settings file and the edit fields.
#include "Conversions.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "MessageText.h"

namespace {

// Blanks are the space character only; tabs and other characters stay.
std::string_view TrimSpaces(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A text read by the integer rules: its value with 32-bit wrap-around, and its exact value
// pinned to the 64-bit range (for range checks that must not be fooled by the wrap-around).
struct ParsedInteger {
  std::int32_t wrapped = 0;
  std::int64_t pinned = 0;
};

// The text-to-integer rules; nothing if the text is not an integer.
std::optional<ParsedInteger> ParseInteger(std::string_view text) {
  std::string_view s = TrimSpaces(text);
  if (s.empty()) return ParsedInteger{};
  // Unsigned 32-bit arithmetic: a number too long for 32 bits wraps around.
  std::uint32_t acc = 0;
  std::uint64_t magnitude = 0;  // stops growing past the 64-bit range
  constexpr std::uint64_t kPin = std::uint64_t{1} << 62;
  const auto add = [&](std::uint32_t base, int digit) {
    acc = acc * base + static_cast<std::uint32_t>(digit);
    if (magnitude < kPin) magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
  };
  bool negative = false;
  if (s.front() == '$') {
    s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      add(16u, digit);
    }
  } else {
    if (s.front() == '-' || s.front() == '+') {
      negative = s.front() == '-';
      s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      add(10u, c - '0');
    }
    if (negative) acc = 0u - acc;
  }
  const auto exact = static_cast<std::int64_t>(std::min(magnitude, kPin));
  return ParsedInteger{static_cast<std::int32_t>(acc), negative ? -exact : exact};
}

}  // namespace

std::int32_t StrToInt(const std::string& text) {
  const auto parsed = ParseInteger(text);
  if (!parsed) throw EConvertError("'" + TextForMessage(text, kQuotedValueChars) + "' is not a legal integer value");
  return parsed->wrapped;
}

bool TryStrToInt(const std::string& text, std::int32_t& value) {
  const auto parsed = ParseInteger(text);
  if (!parsed) return false;
  value = parsed->wrapped;
  return true;
}

bool IntegerTextInRange(const std::string& text, std::int64_t lowest, std::int64_t highest) {
  const auto parsed = ParseInteger(text);
  return parsed && parsed->pinned >= lowest && parsed->pinned <= highest;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

