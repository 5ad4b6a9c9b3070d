// SPDX-License-Identifier: GPL-3.0-or-later
// Board files: parsing the simulated mainboard's settings, one setting a line.
#include "BoardFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "MessageText.h"
#include "SmbusHost.h"

namespace sensors {
namespace {

// Largest accepted smbus.busy: far beyond any wait's limit, small enough to stay an int.
constexpr long long kMaxBusyPolls = 1'000'000;

std::string_view Trim(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// A whole decimal number with an optional '-', or 0x-hex.
std::optional<long long> ParseNumber(std::string_view text) {
  int base = 10;
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// Applies one "name = value" setting; returns what is wrong with it, or an empty string.
// A setting's name as a message quotes it: at most kQuotedKeyLimit characters, control
// characters escaped. A message never quotes more of a line than its key, so a file that is no
// board file (a secret one named by mistake or malice) is not echoed.
constexpr std::size_t kQuotedKeyLimit = 24;

std::string QuotedKey(std::string_view name) { return "'" + TextForMessage(name, kQuotedKeyLimit) + "'"; }

std::string ApplySetting(std::string_view name, std::string_view valueText, BoardState& state) {
  const std::string key = Lower(name);
  const std::string word = Lower(valueText);
  const auto number = ParseNumber(valueText);
  const auto numberIn = [&](long long low, long long high) {
    return number && *number >= low && *number <= high;
  };

  if (key == "lm78") {
    if (word != "present" && word != "absent") return "lm78 is 'present' or 'absent'";
    state.lm78Present = word == "present";
  } else if (key == "lm78.busy") {
    if (word != "yes" && word != "no") return "lm78.busy is 'yes' or 'no'";
    state.lm78Busy = word == "yes";
  } else if (key.starts_with("reg.")) {
    const auto index = key.size() == 6 ? ParseNumber("0x" + key.substr(4)) : std::nullopt;
    if (!index || *index >= static_cast<long long>(kLM78RegisterCount)) {
      return QuotedKey(name) + " is not an LM78 register (reg.00 to reg.7F)";
    }
    if (!numberIn(0, 255)) return "a register value is a number from 0 to 255";
    state.lm78Registers[static_cast<std::size_t>(*index)] = static_cast<std::uint8_t>(*number);
  } else if (key == "lm75") {
    if (!numberIn(-128, 255)) return "lm75 is a number from -128 to 255";
    state.lm75Temperature = static_cast<std::uint8_t>(*number & 0xFF);  // two's complement
  } else if (key == "smbus.busy") {
    if (!numberIn(0, kMaxBusyPolls)) return "smbus.busy is a number of status reads (0 or more)";
    state.smbusBusyPolls = static_cast<unsigned>(*number);
  } else if (key == "smbus.error") {
    if (!numberIn(0, 255) || (*number & ~static_cast<long long>(kSmbusStatusErrors)) != 0) {
      return "smbus.error takes the bits 0x04, 0x08 and 0x10";
    }
    state.smbusErrorBits = static_cast<std::uint8_t>(*number);
  } else {
    return "unknown setting " + QuotedKey(name);
  }
  return {};
}

}  // namespace

int ApplyBoardFile(std::string_view text, BoardState& state, std::ostream& diagnostics,
                   std::string_view fileName) {
  const std::string shownName = TextForMessage(fileName);
  int malformed = 0;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;

    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    std::string problem;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problem = "expected 'setting = value'";
    } else {
      problem = ApplySetting(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), state);
    }
    if (!problem.empty()) {
      ++malformed;
      if (malformed <= kReportedLines)
        diagnostics << shownName << ':' << lineNumber << ": " << problem << " (line ignored)\n";
    }
  }
  if (malformed > kReportedLines)
    diagnostics << shownName << ": " << malformed - kReportedLines << " more malformed lines ignored\n";
  diagnostics.flush();
  return malformed;
}

}  // namespace sensors
