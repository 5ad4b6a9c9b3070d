// SPDX-License-Identifier: GPL-3.0-or-later
// Text-to-integer and integer-to-text conversions: accepted forms, errors and 32-bit wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "IniFile.h"

namespace {

struct Accepted {
  std::string text;
  std::int32_t value;
};

const Accepted kAccepted[] = {
    {"+008", 8},
    {" -5 ", -5},
    {"$1F", 31},
    {"$1f", 31},
    {"  $00ff  ", 255},
    {"", 0},
    {"     ", 0},
    {"0", 0},
    {"-0", 0},
    {"007", 7},
    {"70000", 70000},
    {"2147483647", std::numeric_limits<std::int32_t>::max()},
    {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    // Accumulated in 32 bits without an overflow check.
    {"2147483648", std::numeric_limits<std::int32_t>::min()},
    {"4294967295", -1},
    {"4294967296", 0},
    {"4294967297", 1},
    {"-4294967297", -1},
    {"99999999999", 1215752191},  // 99999999999 - 23 * 2^32
    {"$FFFFFFFF", -1},
    {"$7FFFFFFF", std::numeric_limits<std::int32_t>::max()},
    {"$100000001", 1},
};

TEST(StrToInt, AcceptedTexts) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE("'" + c.text + "'");
    EXPECT_EQ(StrToInt(c.text), c.value);
    std::int32_t value = 12345;
    EXPECT_TRUE(TryStrToInt(c.text, value));
    EXPECT_EQ(value, c.value);
  }
}

const std::string kRejected[] = {
    "abc", "$", "-", "+", "+$1", "-$1", "$-1", "$G", "$1G", "0x10", "12a", "1 2", "5-", "--5", "+-5",
    "\t5",   // only the space counts as a blank
    "5\r",   // a stray carriage return is not a blank either
    "1.5", "1e3",
};

TEST(StrToInt, RejectedTextsNameTheTextAsGiven) {
  for (const std::string& text : kRejected) {
    SCOPED_TRACE("'" + text + "'");
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      // A tab or a carriage return is quoted as \x09 or \x0d (MessageQuotesAtMost...).
      std::string quoted = text;
      if (quoted == "\t5") quoted = "\\x095";
      if (quoted == "5\r") quoted = "5\\x0d";
      EXPECT_EQ(std::string(e.what()), "'" + quoted + "' is not a legal integer value");
    }
    std::int32_t value = 12345;
    EXPECT_FALSE(TryStrToInt(text, value));
    EXPECT_EQ(value, 12345);
  }
}

// A value of any length makes a short message: its first 40 characters, control characters
// escaped (a terminal or a box shows them as text), then "...".
TEST(StrToInt, MessageQuotesAtMost40CharactersOfTheText) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {std::string(40, 'x'), std::string(40, 'x')},
      {std::string(41, 'x'), std::string(40, 'x') + "..."},
      {std::string(1 << 20, 'x'), std::string(40, 'x') + "..."},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      // A UTF-8 character counts as one and is never cut in two.
      {std::string(39, 'x') + "\xC2\xB0" + "C", std::string(39, 'x') + "\xC2\xB0" + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 50));
    try {
      StrToInt(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + c.quoted + "' is not a legal integer value");
    }
  }
}

TEST(StrToInt, MessageKeepsTheBlanksOfTheGivenText) {
  EXPECT_THROW(
      {
        try {
          StrToInt("  12 x ");
        } catch (const EConvertError& e) {
          EXPECT_STREQ(e.what(), "'  12 x ' is not a legal integer value");
          throw;
        }
      },
      EConvertError);
}

TEST(IntToStr, DecimalWithMinusOnlyForNegatives) {
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {120, "120"},
      {-5, "-5"},
      {-300, "-300"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IntToStr(c.value), c.text);
    // and the text converts back (where it fits 32 bits)
    if (c.value >= std::numeric_limits<std::int32_t>::min() && c.value <= std::numeric_limits<std::int32_t>::max()) {
      EXPECT_EQ(StrToInt(c.text), c.value);
    }
  }
}

}  // namespace
