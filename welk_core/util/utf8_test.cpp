/*
 * Tests the UTF-8 helpers: replacement by maximal ill-formed subpart, trimming of White_Space
 * only, word counts across Unicode spaces and invalid bytes, and cutting by characters.
 */
#include "welk_core/util/utf8.hpp"

#include <gtest/gtest.h>

using welk_core::util::count_words;
using welk_core::util::first_chars;
using welk_core::util::to_valid_utf8;
using welk_core::util::trim_unicode_whitespace;

// C0 and the surrogate's ED start nothing valid, so each of their bytes is its own fault; F4 90 is
// past U+10FFFF, so it gives four replacements.
TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xBD\xA0\xE5\xA5\xBD"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A truncated three-byte sequence is one maximal subpart: one replacement.
      {"a\xE4\xBD"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"end\xF0\x9F", "end\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  Note\n", "Note"},
      {"\xE3\x80\x80"
       "x\xC2\xA0",
       "x"},  // U+3000 and U+00A0
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},  // U+200B is not white space
      {" \t\r\n", ""},
      {"a b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.in), c.out) << c.in;
}

TEST(Utf8, CountsWordsBetweenUnicodeWhiteSpace) {
  EXPECT_EQ(count_words("two     words"), 2U);
  // Five words, 三 四 五 六 七, split by a space, U+3000, a newline and U+00A0.
  EXPECT_EQ(count_words("  三 四\u3000五\n六\u00A0七 "), 5U);
  EXPECT_EQ(count_words(""), 0U);
  // The two invalid bytes together make one word and x a second.
  EXPECT_EQ(count_words("\xff\xfe x"), 2U);
}

TEST(Utf8, FirstCharsCutsBetweenCharacters) {
  struct Case {
    std::string in;
    std::size_t count;
    std::string out;
  } cases[] = {
      {"abc", 2, "ab"},
      {"abc", 5, "abc"},
      {"你好世界", 2, "你好"},
      {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80"},
      {"\xFF\xFEz", 2, "\xFF\xFE"},  // each invalid byte is one
      {"\xE4\xBD", 1, "\xE4"},       // a cut-off sequence too
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(first_chars(c.in, c.count), c.out) << c.in;
}
