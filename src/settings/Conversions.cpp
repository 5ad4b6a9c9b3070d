// Text to integer and back, by the rules of the settings file and the edit fields.
#include "Conversions.h"

#include <string_view>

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

// The text-to-integer rules; false if the text is not an integer.
bool ParseInteger(std::string_view text, std::int32_t& value) {
  std::string_view s = TrimSpaces(text);
  if (s.empty()) {
    value = 0;
    return true;
  }
  // Unsigned 32-bit arithmetic: a number too long for 32 bits wraps around.
  std::uint32_t acc = 0;
  if (s.front() == '$') {
    s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s) {
      const int digit = HexDigit(c);
      if (digit < 0) return false;
      acc = acc * 16u + static_cast<std::uint32_t>(digit);
    }
  } else {
    bool negative = false;
    if (s.front() == '-' || s.front() == '+') {
      negative = s.front() == '-';
      s.remove_prefix(1);
    }
    if (s.empty()) return false;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      acc = acc * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) acc = 0u - acc;
  }
  value = static_cast<std::int32_t>(acc);
  return true;
}

}  // namespace

std::int32_t StrToInt(const std::string& text) {
  std::int32_t value = 0;
  if (!ParseInteger(text, value)) throw EConvertError("'" + text + "' is not a legal integer value");
  return value;
}

bool TryStrToInt(const std::string& text, std::int32_t& value) {
  std::int32_t parsed = 0;
  if (!ParseInteger(text, parsed)) return false;
  value = parsed;
  return true;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

