/*
 * Lower-cases UTF-8 text. ASCII bytes are shifted directly, and other valid sequences go through
 * utf8proc_tolower. Two full-mapping cases are handled here instead: U+0130 becomes i plus a
 * combining dot above, and capital sigma becomes final or ordinary sigma depending on its
 * neighbours. Bytes that do not decode are copied one at a time.
 */
#include "welk_core/util/lower_case.hpp"

#include "welk_core/util/utf8.hpp"

#include <utf8proc.h>

namespace welk_core::util {
namespace {

bool is_cased(char32_t c) {
  auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LL ||
         category == UTF8PROC_CATEGORY_LT;
}

// These characters, and marks, format characters and modifier letters or symbols, are skipped when
// looking for a cased neighbour of a sigma.
bool is_case_ignorable(char32_t c) {
  if (c == U'\'' || c == U'.' || c == U':' || c == U'\u00B7' || c == U'\u2019') return true;
  auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME ||
         category == UTF8PROC_CATEGORY_CF || category == UTF8PROC_CATEGORY_LM ||
         category == UTF8PROC_CATEGORY_SK;
}

// Capital sigma at `at` (its sequence ends at `next`) is final when a cased letter comes
// before it and none after it, case-ignorable characters skipped.
bool is_final_sigma(std::string_view text, std::size_t at, std::size_t next) {
  bool cased_before = false;
  for (std::size_t i = at; i > 0;) {
    std::size_t start = i - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    char32_t c = 0;
    // An invalid sequence just before the sigma stops the search, with no cased letter found, so
    // the result is σ.
    if (decode_utf8(text.substr(start), c) == 0) break;
    i = start;
    if (is_case_ignorable(c)) continue;
    cased_before = is_cased(c);
    break;
  }
  if (!cased_before) return false;
  // Example: in "ΟΔΟΣ ΟΔΟΣ." the first Σ has Ο before it and a space after it, so it becomes ς. In
  // "ΑΣΑ" an Α follows, so it becomes σ. A lone "Σ" has nothing cased before it, so it becomes σ.
  for (std::size_t i = next; i < text.size();) {
    char32_t c = 0;
    std::size_t length = decode_utf8(text.substr(i), c);
    if (length == 0) break;
    i += length;
    if (is_case_ignorable(c)) continue;
    return !is_cased(c);
  }
  // Reaching the end of the text, or an invalid sequence, counts as no cased letter after.
  return true;
}

}  // namespace

std::string to_lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // Adding 32 to 'A'..'Z' gives 'a'..'z'.
      out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte));
      ++i;
      continue;
    }
    char32_t c = 0;
    std::size_t length = decode_utf8(text.substr(i), c);
    if (length == 0) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    if (c == U'\u0130') {
      append_utf8(out, U'i');
      append_utf8(out, U'\u0307');
    } else if (c == U'\u03A3') {
      append_utf8(out, is_final_sigma(text, i, i + length) ? U'\u03C2' : U'\u03C3');
    } else {
      append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    }
    i += length;
  }
  return out;
}

}  // namespace welk_core::util
