/*
 * Pins down the text and rounding helpers by comparing literal inputs with literal results. The
 * cases share no state and can run in any order. Lengths come in two measures that must not be
 * mixed: fixed, clip and sub work in bytes, while the utf8 helpers count characters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "suite/core/text.h"

namespace zade {

TEST(Text, TrimAndRtrim) {
  EXPECT_EQ(trim("  \tabc d \t "), "abc d");
  EXPECT_EQ(trim(" \t "), "");
  EXPECT_EQ(rtrim("  abc   "), "  abc");
  EXPECT_EQ(rtrim(""), "");
}

TEST(Text, UpperLowerSpanish) {
  struct Row { const char* lowerText; const char* upperText; };
  const std::vector<Row> rows = {
      {"josé núñez", "JOSÉ NÚÑEZ"},
      {"áéíóúüñ", "ÁÉÍÓÚÜÑ"},
      {"pingüino año 2024", "PINGÜINO AÑO 2024"},
      {"šťastný ÿ", "ŠŤASTNÝ Ÿ"},  // letters beyond Latin-1 too
      {"", ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(upper(r.lowerText), r.upperText) << r.lowerText;
    EXPECT_EQ(lower(r.upperText), r.lowerText) << r.upperText;
  }
  EXPECT_EQ(upper("a×b÷c"), "A×B÷C");  // signs are left alone
  EXPECT_EQ(upper("straße"), "STRAßE");  // one letter stays one letter
  // The space after \xe9 also ends the hex escape; an "a" right behind it would be read as another
  // hex digit.
  EXPECT_EQ(upper("caf\xe9 a"), "CAF\xe9 A");  // bytes that are not UTF-8 are kept
}

TEST(Text, FixedClipSubCountBytes) {
  EXPECT_EQ(fixed("abc", 5), "abc  ");
  EXPECT_EQ(fixed("abcdef", 3), "abc");
  EXPECT_EQ(fixed("", 2), "  ");
  EXPECT_EQ(fixed("ñ", 2), "ñ");  // two bytes
  EXPECT_EQ(clip("abcdef", 4), "abcd");
  EXPECT_EQ(clip("ab", 4), "ab");
  // Positions start at 1 and both ends are included, so 2 to 4 takes three bytes.
  EXPECT_EQ(sub("abcdef", 2, 4), "bcd");
  // A range past the end is padded with blanks to its full width: 2 to 5 is four bytes, "bc" and
  // two blanks.
  EXPECT_EQ(sub("abc", 2, 5), "bc  ");
  EXPECT_EQ(sub("abc", 5, 6), "  ");
  EXPECT_EQ(sub("abc", 3, 2), "");
}

TEST(Text, Utf8Helpers) {
  // Four characters in five bytes, since ñ takes two.
  EXPECT_EQ(utf8Length("Peña"), 4u);
  EXPECT_EQ(utf8Clip("Muñoz Peña", 3), "Muñ");
  EXPECT_EQ(utf8Clip("ab", 5), "ab");
  EXPECT_EQ(utf8Clip("ab", 0), "");
}

TEST(Text, ZeroFill) {
  EXPECT_EQ(zeroFill(123, 8), "00000123");
  EXPECT_EQ(zeroFill(123456, 3), "123456");
  EXPECT_EQ(zeroFill(0, 2), "00");
  // The sign counts towards the width: a minus and three digits make four.
  EXPECT_EQ(zeroFill(-5, 4), "-005");
}

TEST(Text, BlankReplaceStarts) {
  EXPECT_TRUE(isBlank(""));
  EXPECT_TRUE(isBlank(" \t "));
  EXPECT_FALSE(isBlank(" x "));
  EXPECT_EQ(replaceAll("Emp:Area = Emp:Cargo", ":", "."), "Emp.Area = Emp.Cargo");
  // Replacement goes on after the inserted text; rescanning it would never end.
  EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
  EXPECT_TRUE(startsWith("TNHE:BRWAHE", "TNHE:"));
  EXPECT_FALSE(startsWith("TN", "TNHE"));
}

TEST(Text, RoundHalfAway) {
  struct Row { double value; int decimals; double expected; };
  const std::vector<Row> rows = {
      {2.5, 0, 3},      {-2.5, 0, -3},   {0.6, 0, 1},         {0.4, 0, 0},
      {-0.4, 0, 0},     {2.675, 2, 2.68}, {-2.675, 2, -2.68}, {1.005, 2, 1.01},
      {1234.5, 0, 1235}, {0.125, 2, 0.13}, {1.23456, 3, 1.235}, {1250, -2, 1300},
  };
  // The double nearest to 2.675 lies just below it, so rounding the stored value exactly would
  // give 2.67, not 2.68. Negative decimals round to the left of the point: 1250 at -2 is 12.5
  // hundreds, hence 1300.
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(roundHalfAway(r.value, r.decimals), r.expected) << r.value;
  // The table can't catch a negative zero, because -0.0 compares equal to 0.
  EXPECT_FALSE(std::signbit(roundHalfAway(-0.4)));
}

}  // namespace zade
