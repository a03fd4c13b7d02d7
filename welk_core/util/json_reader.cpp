/*
 * Pulls JSON tokens straight from a text for callers that walk it with begin/next/end calls,
 * throwing a positioned JsonError from the first fault. skip_whitespace and peek classify the next
 * value by its first byte; scan_string and scan_number check and decode scalars; enter and leave
 * keep depth_ and the per-level first_ bits that decide whether a comma is due. A decoded string
 * may live in scratch_, so a key or string view lasts only until the next string is scanned.
 * Skipping comes in two forms: skip_value with its own bracket stack, and skip_value_limited,
 * which recurses through the counted container calls.
 */
#include "welk_core/util/json_reader.hpp"

#include "welk_core/util/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace welk_core::util {

namespace {

// Takes int so that -1, the end of text from peek_byte, is never a digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The ASCII bytes a string holds as they are: all but the quote, the backslash and controls.
constexpr auto stands_for_itself = [] {
  std::array<bool, 256> table{};
  // Bytes 0x80 and up stay false, so non-ASCII bytes leave the fast loop and are checked as UTF-8;
  // DEL counts as standing for itself.
  for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  return table;
}();

// -1 marks a byte that is not a hex digit; callers refuse it as an invalid escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A string as messages show it: quoted, with quotes, backslashes and controls escaped.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string JsonError::to_string() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string JsonNumber::describe() const {
  switch (kind) {
    case Kind::Unsigned: return fmt::format("integer `{}`", u);
    case Kind::Signed: return fmt::format("integer `{}`", i);
    case Kind::Float: break;
  }
  std::string text = fmt::format("{}", f);
  // Keeps a whole float from looking like an integer: 3.0 formats as "3" and is shown as "3.0";
  // infinities and NaN are left as formatted.
  if (std::isfinite(f) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return fmt::format("floating point `{}`", text);
}

namespace json_detail {

// The wording follows the count: one name alone, two joined by "or", three or more as "one of `a`,
// `b`, `c`".
std::string unknown_variant(std::string_view found, const std::string_view* names,
                            std::size_t count) {
  std::string expected;
  if (count == 0) {
    expected = "there are no variants";
  } else if (count == 1) {
    expected = fmt::format("`{}`", names[0]);
  } else if (count == 2) {
    expected = fmt::format("`{}` or `{}`", names[0], names[1]);
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) expected += ", ";
      expected += fmt::format("`{}`", names[i]);
    }
  }
  return fmt::format("unknown variant `{}`, expected {}", found, expected);
}

}  // namespace json_detail

// ---- Positions and failures ----

void JsonReader::fail_at(std::size_t index, std::string message) const {
  // Clamping lets fail_at_next at the end of text point just past the last byte. Example: text
  // "{\n  x" with index 5 finds the newline at 1, so line_start is 2, line is 2 and column is 3.
  index = std::min(index, text_.size());
  const std::string_view before = text_.substr(0, index);
  const std::size_t newline = before.rfind('\n');
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  const auto line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  throw JsonError{std::move(message), line, index - line_start};
}

// The column counts the bytes before the cursor, i.e. it points at the last byte consumed.
void JsonReader::fail(std::string message) const { fail_at(pos_, std::move(message)); }

// Pointing one byte further gives the 1-based column of the byte at the cursor, the one that is
// refused.
void JsonReader::fail_at_next(std::string message) const { fail_at(pos_ + 1, std::move(message)); }

// White space is skipped first so the position lands on the next token instead of right after what
// was just read.
void JsonReader::fail_after_whitespace(std::string message) {
  skip_whitespace();
  fail(std::move(message));
}

void JsonReader::fail_invalid_value(std::string found, std::string_view expected) const {
  fail(fmt::format("invalid value: {}, expected {}", found, expected));
}

// Scalars are consumed (strings decoded so they can be quoted) so the position falls after them; a
// bracket is only named. A malformed literal such as "nul" fails here with its own message
// instead.
void JsonReader::fail_invalid_type(std::string_view expected) {
  std::string found;
  switch (skip_whitespace()) {
    case 'n':
      ++pos_;
      expect_ident("ull");
      found = "null";
      break;
    case 't':
      ++pos_;
      expect_ident("rue");
      found = "boolean `true`";
      break;
    case 'f':
      ++pos_;
      expect_ident("alse");
      found = "boolean `false`";
      break;
    case '"':
      ++pos_;
      found = "string " + quoted(scan_string(true));
      break;
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    case -1: fail_at_next("EOF while parsing a value");
    default:
      // peek only looks at the first byte, so '-' or a digit is taken as a number and scan_number
      // reports any fault in the rest.
      if (peek() != Next::Number) fail_at_next("expected value");
      found = scan_number(true).describe();
  }
  fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

// ---- Tokens ----

// The scanning loops keep their place in a local: a byte read through a char may alias pos_, so
// a loop on pos_ itself stores it at every byte.
int JsonReader::skip_whitespace() {
  std::size_t at = pos_;
  for (; at < text_.size(); ++at) {
    const char c = text_[at];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
  }
  pos_ = at;
  // Returning the byte as 0 to 255, or -1 at the end, lets callers switch on characters and the
  // end without another bounds check.
  return at < text_.size() ? static_cast<unsigned char>(text_[at]) : -1;
}

JsonReader::Next JsonReader::peek() {
  const int c = skip_whitespace();
  switch (c) {
    case 'n': return Next::Null;
    case 't': return Next::True;
    case 'f': return Next::False;
    case '"': return Next::String;
    case '[': return Next::Array;
    case '{': return Next::Object;
    case '-': return Next::Number;
    case -1: return Next::End;
    default: return is_digit(c) ? Next::Number : Next::Other;
  }
}

// The first letter is already consumed by the caller; nothing checks what follows, so text like
// "nullx" is refused by whichever read comes next.
void JsonReader::expect_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ >= text_.size()) fail("EOF while parsing a value");
    if (text_[pos_++] != expected) fail("expected ident");
  }
}

void JsonReader::enter() {
  // depth_ counts open containers, so at most 127 nest; the level's first_ bit is set again
  // because a level number is reused by later siblings.
  if (++depth_ == max_depth) fail_at_next("recursion limit exceeded");
  first_[depth_] = true;
}

// With no escapes the result is a view into text_; with escapes it is scratch_, cleared by the
// next keeping call. keep false only validates. run_start marks the unescaped run still to be
// copied into scratch_.
std::string_view JsonReader::scan_string(bool keep) {
  const std::size_t n = text_.size();
  std::size_t run_start = pos_;
  bool escaped = false;
  if (keep) scratch_.clear();
  for (;;) {
    // Plain ASCII is passed over fast; each non-ASCII sequence must decode; the loop stops at the
    // end or at a quote, backslash or control.
    for (std::size_t at = pos_;;) {
      while (at < n && stands_for_itself[static_cast<unsigned char>(text_[at])]) ++at;
      pos_ = at;
      if (at == n || static_cast<unsigned char>(text_[at]) < 0x80) break;
      char32_t code_point = 0;
      const std::size_t len = decode_utf8(text_.substr(at), code_point);
      // at + 1 gives the 1-based column of the first bad byte.
      if (len == 0) fail_at(at + 1, "invalid unicode code point");
      at += len;
    }
    if (pos_ >= n) fail("EOF while parsing a string");
    const char c = text_[pos_];
    if (c == '"') {
      const std::string_view run = text_.substr(run_start, pos_ - run_start);
      ++pos_;
      if (!keep) return {};
      if (!escaped) return run;
      scratch_.append(run);
      return scratch_;
    }
    // The only bytes left here are controls below 0x20.
    if (c != '\\')
      fail_at(pos_ + 1, "control character (\\u0000-\\u001F) found while parsing a string");
    if (keep) scratch_.append(text_.substr(run_start, pos_ - run_start));
    escaped = true;
    ++pos_;
    if (pos_ >= n) fail("EOF while parsing a string");
    const char e = text_[pos_++];
    char plain = 0;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: fail("invalid escape");
    }
    if (plain != 0) {
      if (keep) scratch_.push_back(plain);
    } else {
      // Exactly four hex digits; when fewer bytes remain the cursor moves to the end so the error
      // is positioned there.
      auto hex4 = [&] {
        if (pos_ + 4 > n) {
          pos_ = n;
          fail("EOF while parsing a string");
        }
        int value = 0;
        for (int i = 0; i < 4; ++i) {
          const int h = hex_value(text_[pos_++]);
          if (h < 0) fail("invalid escape");
          value = value * 16 + h;
        }
        return static_cast<char32_t>(value);
      };
      char32_t code_point = hex4();
      if (code_point >= 0xDC00 && code_point <= 0xDFFF)
        fail("lone leading surrogate in hex escape");
      if (code_point >= 0xD800 && code_point <= 0xDBFF) {
        if (pos_ + 1 >= n || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
          pos_ = std::min(pos_ + 1, n);
          fail("unexpected end of hex escape");
        }
        pos_ += 2;
        const char32_t low = hex4();
        if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
      }
      if (keep) append_utf8(scratch_, code_point);
    }
    run_start = pos_;
  }
}

// The cursor must stand on '-' or a digit, as peek reported; the first byte is read without a
// bounds check. A leading 0 may not be followed by a digit. With convert false the number is only
// checked and a default JsonNumber returned.
JsonNumber JsonReader::scan_number(bool convert) {
  const std::size_t n = text_.size();
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ >= n) fail("EOF while parsing a value");
  const std::size_t int_start = pos_;
  std::uint64_t significand = 0;
  bool overflow = false;
  if (text_[pos_] == '0') {
    ++pos_;
    if (is_digit(peek_byte())) fail_at_next("invalid number");
  } else if (is_digit(static_cast<unsigned char>(text_[pos_]))) {
    while (is_digit(peek_byte())) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Sets overflow when significand * 10 + digit would pass the u64 maximum; such an integer is
      // then read as a float, e.g. 18446744073709551616.
      if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      significand = significand * 10 + digit;
      ++pos_;
    }
  } else {
    fail_at(pos_ + 1, "invalid number");
  }
  // Decimal exponent of the first significant digit, for telling overflow from underflow.
  std::int64_t magnitude = static_cast<std::int64_t>(pos_ - int_start) - 1;
  bool is_float = false;
  if (peek_byte() == '.') {
    is_float = true;
    ++pos_;
    if (!is_digit(peek_byte())) fail_at_next("invalid number");
    if (text_[int_start] == '0') magnitude = -1;
    bool leading_zeros = text_[int_start] == '0';
    while (is_digit(peek_byte())) {
      leading_zeros = leading_zeros && text_[pos_] == '0';
      if (leading_zeros) --magnitude;
      ++pos_;
    }
  }
  if (peek_byte() == 'e' || peek_byte() == 'E') {
    is_float = true;
    ++pos_;
    bool negative_exponent = false;
    if (peek_byte() == '+' || peek_byte() == '-') negative_exponent = text_[pos_++] == '-';
    if (!is_digit(peek_byte())) fail_at_next("invalid number");
    std::int64_t exponent = 0;
    while (is_digit(peek_byte())) {
      // Clamping to 2^40 keeps a huge exponent from overflowing while keeping magnitude's sign,
      // which is all the range check needs.
      exponent = std::min<std::int64_t>(exponent * 10 + (text_[pos_] - '0'), std::int64_t{1} << 40);
      ++pos_;
    }
    magnitude += negative_exponent ? -exponent : exponent;
  }
  JsonNumber number;
  if (!convert) return number;
  // A plain integer that fits stays exact: non-negative as Unsigned, negative down to -2^63 as
  // Signed; unsigned 0 - significand wraps to the two's-complement value, so 2^63 becomes the i64
  // minimum.
  if (!is_float && !overflow) {
    if (!negative) {
      number.kind = JsonNumber::Kind::Unsigned;
      number.u = significand;
      return number;
    }
    // "-0" and values below the i64 range read as floats.
    if (significand >= 1 && significand <= (std::uint64_t{1} << 63)) {
      number.kind = JsonNumber::Kind::Signed;
      number.i = static_cast<std::int64_t>(0 - significand);
      return number;
    }
  }
  number.kind = JsonNumber::Kind::Float;
  // The scanned text already matches the JSON grammar, which from_chars accepts.
  const auto result = std::from_chars(text_.data() + start, text_.data() + pos_, number.f);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small underflows to zero; only too large is refused.
    if (magnitude >= 0) fail("number out of range");
    number.f = negative ? -0.0 : 0.0;
  }
  return number;
}

// ---- Values ----

std::string JsonReader::read_string(std::string_view expected) {
  if (skip_whitespace() != '"') fail_invalid_type(expected);
  ++pos_;
  // Copied because the view may point into scratch_.
  return std::string(scan_string(true));
}

bool JsonReader::read_bool(std::string_view expected) {
  switch (skip_whitespace()) {
    case 't':
      ++pos_;
      expect_ident("rue");
      return true;
    case 'f':
      ++pos_;
      expect_ident("alse");
      return false;
    default: fail_invalid_type(expected);
  }
}

JsonNumber JsonReader::read_number(std::string_view expected) {
  // A string such as "5" is refused as a type, not read as a number.
  if (peek() != Next::Number) fail_invalid_type(expected);
  return scan_number(true);
}

bool JsonReader::read_null_if_present() {
  // Only the first byte decides; "nul" fails rather than returning false.
  if (skip_whitespace() != 'n') return false;
  ++pos_;
  expect_ident("ull");
  return true;
}

void JsonReader::read_null(std::string_view expected) {
  if (!read_null_if_present()) fail_invalid_type(expected);
}

void JsonReader::begin_array(std::string_view expected) {
  if (skip_whitespace() != '[') fail_invalid_type(expected);
  // enter runs before the bracket is consumed, so a depth failure from fail_at_next points at that
  // bracket.
  enter();
  ++pos_;
}

bool JsonReader::next_element() {
  const int c = skip_whitespace();
  if (c == ']') return false;
  // A comma is accepted only after an element of this level; the byte after it must start an
  // element, not close the array.
  if (c == ',' && !first_[depth_]) {
    ++pos_;
    const int d = skip_whitespace();
    if (d == ']') fail_at_next("trailing comma");
    if (d == -1) fail_at_next("EOF while parsing a value");
    return true;
  }
  if (c == -1) fail_at_next("EOF while parsing a list");
  if (!first_[depth_]) fail_at_next("expected `,` or `]`");
  // An unexpected byte before the first element is left for the element read to refuse.
  first_[depth_] = false;
  return true;
}

void JsonReader::end_array() {
  // After next_element returned false the cursor is on ']'. The other cases arise when a caller
  // stops early, as read_array does when the record's fields run out: extra elements then fail as
  // trailing characters.
  switch (skip_whitespace()) {
    case ']':
      ++pos_;
      leave();
      return;
    case ',':
      ++pos_;
      if (skip_whitespace() == ']') fail_at_next("trailing comma");
      fail_at_next("trailing characters");
    case -1: fail_at_next("EOF while parsing a list");
    default: fail_at_next("trailing characters");
  }
}

void JsonReader::begin_object(std::string_view expected) {
  if (skip_whitespace() != '{') fail_invalid_type(expected);
  enter();
  ++pos_;
}

// The returned view comes from scan_string and may point into scratch_. A comma is required
// between members, and after it only a quoted key may come.
std::optional<std::string_view> JsonReader::next_key() {
  int c = skip_whitespace();
  if (c == '}') return std::nullopt;
  if (c == ',' && !first_[depth_]) {
    ++pos_;
    c = skip_whitespace();
  } else if (c == -1) {
    fail_at_next("EOF while parsing an object");
  } else if (first_[depth_]) {
    first_[depth_] = false;
  } else {
    fail_at_next("expected `,` or `}`");
  }
  switch (c) {
    case '"': ++pos_; return scan_string(true);
    case '}': fail_at_next("trailing comma");
    case -1: fail_at_next("EOF while parsing a value");
    default: fail_at_next("key must be a string");
  }
}

void JsonReader::read_colon() {
  switch (skip_whitespace()) {
    case ':': ++pos_; return;
    case -1: fail_at_next("EOF while parsing an object");
    default: fail_at_next("expected `:`");
  }
}

void JsonReader::end_object() {
  switch (skip_whitespace()) {
    case '}':
      ++pos_;
      leave();
      return;
    case ',': fail_at_next("trailing comma");
    case -1: fail_at_next("EOF while parsing an object");
    default: fail_at_next("trailing characters");
  }
}

void JsonReader::finish() {
  // Position points at the first non-space byte left over.
  if (skip_whitespace() != -1) fail_at_next("trailing characters");
}

// An explicit stack of the open containers, as deep as the text goes unless the limit holds
// everywhere.
void JsonReader::skip_value() {
  // open holds one '[' or '{' per container opened here; under ValuesRead it may grow as deep as
  // the text, under Everywhere the reader's own depth counts too.
  std::string open;
  for (;;) {
    const int c = skip_whitespace();
    switch (c) {
      case 'n':
        ++pos_;
        expect_ident("ull");
        break;
      case 't':
        ++pos_;
        expect_ident("rue");
        break;
      case 'f':
        ++pos_;
        expect_ident("alse");
        break;
      case '"':
        ++pos_;
        scan_string(false);
        break;
      case '[':
      case '{':
        if (limit_ == JsonNestingLimit::Everywhere && depth_ + open.size() + 1 >= max_depth)
          fail_at_next("recursion limit exceeded");
        ++pos_;
        open.push_back(static_cast<char>(c));
        break;
      case -1: fail_at_next("EOF while parsing a value");
      default:
        if (peek() != Next::Number) fail_at_next("expected value");
        scan_number(false);
    }
    // After a value (or an opening bracket): close what ends here, then find the next value.
    bool after_value = c != '[' && c != '{';
    // A comma continues the innermost container; a matching bracket closes it, and after closing,
    // the enclosing one is looked at again; right after an opening bracket the loop breaks to read
    // the first element.
    for (;;) {
      if (open.empty()) return;
      const char frame = open.back();
      const int d = skip_whitespace();
      if (d == ',' && after_value) {
        ++pos_;
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        ++pos_;
        open.pop_back();
        after_value = true;
        continue;
      }
      if (d == -1)
        fail_at_next(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (after_value) fail_at_next(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }
    // open is never empty here: the inner loop returns when it empties and breaks only while a
    // container is open.
    if (open.back() == '{') {
      const int k = skip_whitespace();
      if (k == -1) fail_at_next("EOF while parsing an object");
      if (k != '"') fail_at_next("key must be a string");
      ++pos_;
      scan_string(false);
      read_colon();
    }
  }
}

// Recurses through begin_array and begin_object, so enter enforces the nesting limit on every
// level it skips.
void JsonReader::skip_value_limited() {
  switch (peek()) {
    case Next::Array:
      begin_array("");
      while (next_element()) skip_value_limited();
      end_array();
      return;
    case Next::Object:
      begin_object("");
      while (next_key()) {
        read_colon();
        skip_value_limited();
      }
      end_object();
      return;
    case Next::String:
      ++pos_;
      scan_string(false);
      return;
    case Next::Number: scan_number(false); return;
    case Next::Null: read_null(""); return;
    case Next::True:
    case Next::False: read_bool(""); return;
    case Next::End: fail_at_next("EOF while parsing a value");
    case Next::Other: fail_at_next("expected value");
  }
}

std::string_view JsonReader::read_raw() {
  skip_whitespace();
  const std::size_t start = pos_;
  skip_value_limited();
  // The view covers exactly the value's text, without the white space before or after it.
  return text_.substr(start, pos_ - start);
}

nlohmann::json JsonReader::read_json() {
  switch (peek()) {
    case Next::Array: {
      nlohmann::json array = nlohmann::json::array();
      begin_array("");
      while (next_element()) array.push_back(read_json());
      end_array();
      return array;
    }
    case Next::Object: {
      nlohmann::json object = nlohmann::json::object();
      begin_object("");
      while (auto key = next_key()) {
        std::string name(*key);
        read_colon();
        // Assigning by key means a repeated key keeps the last value given.
        object[std::move(name)] = read_json();
      }
      end_object();
      return object;
    }
    case Next::String: return read_string("");
    case Next::Number: {
      const JsonNumber n = scan_number(true);
      switch (n.kind) {
        case JsonNumber::Kind::Unsigned: return n.u;
        case JsonNumber::Kind::Signed: return n.i;
        case JsonNumber::Kind::Float: return n.f;
      }
      return nullptr;
    }
    case Next::Null: read_null(""); return nullptr;
    case Next::True:
    case Next::False: return read_bool("");
    case Next::End: fail_at_next("EOF while parsing a value");
    case Next::Other: break;
  }
  fail_at_next("expected value");
}

}  // namespace welk_core::util
