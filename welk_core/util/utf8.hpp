#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace welk_core::util {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is invalid.
// On success `code_point` holds the decoded character.
std::size_t decode_utf8(std::string_view s, char32_t& code_point);

// Where `s` stops being UTF-8: the index of the first ill-formed sequence, its length (the longest
// beginning that could still have been completed, at least 1 byte: what one U+FFFD replaces), and
// whether the text ends inside it.
struct Utf8Fault {
  std::size_t index = 0;
  std::size_t length = 0;
  bool cut_off = false;
};
std::optional<Utf8Fault> find_utf8_fault(std::string_view s);

// `s` with every invalid sequence (each maximal ill-formed subpart) replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);

bool is_valid_utf8(std::string_view s);

// The Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// Runs of characters that are not Unicode white space; an invalid byte counts as a character.
std::uint32_t count_words(std::string_view s);

// `s` without Unicode white space at either end.
std::string_view trim_unicode_whitespace(std::string_view s);

void append_utf8(std::string& out, char32_t c);

// The first `count` characters (Unicode scalar values) of `s`, all of it when shorter; an invalid
// byte counts as one.
std::string_view first_chars(std::string_view s, std::size_t count);

}  // namespace welk_core::util
