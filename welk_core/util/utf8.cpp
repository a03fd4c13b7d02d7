/*
 * UTF-8 helpers built on one decoder. lead_of says what a first byte requires,
 * fitting_continuations counts how many following bytes meet it, and decode_utf8 accepts a
 * sequence only when all do. find_utf8_fault uses the same count to size a fault as the longest
 * start that could still have been completed. to_valid_utf8 replaces each such fault with one
 * U+FFFD. The remaining helpers walk text one character at a time, counting an invalid byte as one
 * character.
 */
#include "welk_core/util/utf8.hpp"

#include <algorithm>

namespace welk_core::util {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// What a first byte asks of the bytes after it: how many follow (0 when it starts no sequence),
// and the range of the second one, narrowed against overlong forms, surrogates and values past
// U+10FFFF.
struct Lead {
  std::size_t continuations = 0;
  // The plain continuation range; only the second byte's range is ever narrowed.
  unsigned char low = 0x80, high = 0xBF;
};

Lead lead_of(unsigned char b0) {
  Lead lead;
  // C0 and C1 could only start an overlong two-byte form, and F5 and above start nothing, so they
  // get no continuations.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    lead.continuations = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    lead.continuations = 2;
    // Below A0 after E0 the value would be under U+0800 (overlong); above 9F after ED it would be
    // a surrogate.
    if (b0 == 0xE0) lead.low = 0xA0;
    if (b0 == 0xED) lead.high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    lead.continuations = 3;
    // Below 90 after F0 the value would be under U+10000; above 8F after F4 it would pass
    // U+10FFFF.
    if (b0 == 0xF0) lead.low = 0x90;
    if (b0 == 0xF4) lead.high = 0x8F;
  }
  return lead;
}

// How many of the bytes after the first of `s` fit `lead`, stopping at the first that does not.
std::size_t fitting_continuations(std::string_view s, const Lead& lead) {
  std::size_t n = 0;
  while (n < lead.continuations && n + 1 < s.size()) {
    const auto b = static_cast<unsigned char>(s[n + 1]);
    if (n == 0 ? (b < lead.low || b > lead.high) : !is_continuation(b)) break;
    ++n;
  }
  return n;
}

}  // namespace

std::size_t decode_utf8(std::string_view s, char32_t& code_point) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    code_point = b0;
    return 1;
  }
  const Lead lead = lead_of(b0);
  if (lead.continuations == 0 || fitting_continuations(s, lead) < lead.continuations) return 0;
  // The first byte keeps 5, 4 or 3 bits. Example: E4 BD A0 gives 0x4, then 0x4<<6|0x3D = 0x13D,
  // then 0x13D<<6|0x20 = 0x4F60.
  char32_t cp = b0 & (0x3F >> lead.continuations);
  for (std::size_t i = 1; i <= lead.continuations; ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  }
  code_point = cp;
  return lead.continuations + 1;
}

std::optional<Utf8Fault> find_utf8_fault(std::string_view s) {
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    const std::string_view rest = s.substr(i);
    if (const std::size_t n = decode_utf8(rest, cp)) {
      i += n;
      continue;
    }
    const Lead lead = lead_of(static_cast<unsigned char>(rest[0]));
    const std::size_t length = 1 + fitting_continuations(rest, lead);
    // cut_off holds only when a lead byte's fitting bytes run to the end of the text, as in
    // "end\xF0\x9F". A lone stray byte never sets it.
    return Utf8Fault{i, length, lead.continuations != 0 && length == rest.size()};
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view s) { return !find_utf8_fault(s); }

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Example: for ED A0 80, ED needs 80–9F next, so A0 ends a one-byte fault; A0 and 80 are then
  // stray bytes, one each, which gives three replacements.
  while (const auto fault = find_utf8_fault(s)) {
    out.append(s.substr(0, fault->index));
    out.append("\xEF\xBF\xBD");
    s.remove_prefix(fault->index + fault->length);
  }
  out.append(s);
  return out;
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::uint32_t count_words(std::string_view s) {
  std::uint32_t words = 0;
  bool in_word = false;
  std::size_t pos = 0;
  while (pos < s.size()) {
    char32_t c = 0;
    const std::size_t length = decode_utf8(s.substr(pos), c);
    // An invalid byte is never space: it extends or starts a word, and pos moves by one byte.
    const bool space = length != 0 && is_unicode_whitespace(c);
    pos += length == 0 ? 1 : length;
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

std::string_view trim_unicode_whitespace(std::string_view s) {
  char32_t cp;
  while (!s.empty()) {
    const auto n = decode_utf8(s, cp);
    if (n == 0 || !is_unicode_whitespace(cp)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Step back over continuation bytes to the start of the last character.
    std::size_t start = s.size() - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(s[start]))) --start;
    const auto n = decode_utf8(s.substr(start), cp);
    // The last character must end exactly at the end of the text; a cut-off or invalid tail stops
    // the trimming.
    if (n != s.size() - start || !is_unicode_whitespace(cp)) break;
    s.remove_suffix(n);
  }
  return s;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string_view first_chars(std::string_view s, std::size_t count) {
  std::size_t end = 0;
  for (; count > 0 && end < s.size(); --count) {
    char32_t c = 0;
    // An invalid byte advances one, so "\xE4\xBD" with count 1 gives "\xE4".
    end += std::max<std::size_t>(decode_utf8(s.substr(end), c), 1);
  }
  return s.substr(0, end);
}

}  // namespace welk_core::util
