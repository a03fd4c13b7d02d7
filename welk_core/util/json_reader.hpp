#pragma once

// The one reader of JSON records, shared by every JSON text the system reads.
//
// It pulls tokens straight from the text (no intermediate tree), so it sees members in document
// order, refuses a declared key given twice, limits nesting to 127 levels, keeps integers apart
// from numbers with a fraction or exponent, and reports faults with fixed texts and the position
// "{} at line {} column {}" (line 1-based, column = bytes of that line up to the fault).
//
// A record type declares its fields once, in declaration order:
//
//   struct Login {
//     std::string user;                    // required: "missing field `user`" when absent
//     std::optional<std::int64_t> expiry;  // optional: absent or null give nullopt
//     bool remember = true;                // defaulted: absent keeps the initialiser
//     JsonMembers rest;                    // optional catch-all for undeclared members
//   };
//   template <> struct welk_core::util::JsonRecord<Login> {
//     static constexpr std::string_view name = "Login";   // "struct Login" in messages
//     static constexpr auto fields = std::tuple{
//         json_field("user", &Login::user),
//         json_field("expiry", &Login::expiry),
//         json_field_or_default("remember", &Login::remember),
//         json_other_members(&Login::rest)};                 // omit to skip undeclared members
//   };
//   std::expected<Login, JsonError> login = parse_json<Login>(text);
//
// Reading a record: a JSON object with keys in any order (exact, case-sensitive); undeclared keys
// are skipped with their value (or kept raw in the catch-all); a declared key given twice fails
// with "duplicate field `k`"; at the closing brace the first absent required field, in
// declaration order, fails with "missing field `k`". A record without catch-all also accepts a
// JSON array of its values in declaration order; an array that ends before a field without
// default fails with "invalid length n, expected struct Login with 3 elements".
//
// Field types: std::string, bool, every integer type (range-checked: "invalid value: integer
// `70000`, expected u16"), double, std::optional<T>, std::vector<T>, nlohmann::json (any value),
// records, enumerations that specialise JsonEnum, and any type that specialises JsonRead itself
// with the JsonReader primitives below.

#include <nlohmann/json.hpp>

#include <array>
#include <bitset>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace welk_core::util {

struct JsonError {
  std::string message;
  std::size_t line = 0;  // 0: the error has no position
  std::size_t column = 0;
  // The key of the declared member of the outermost record it arose in, when it arose in one:
  // for log lines, so that a refusal names the field whatever the message says.
  std::string field = {};

  std::string to_string() const;
};

// An undeclared member kept by a catch-all: its key and the raw JSON text of its value.
struct JsonMember {
  std::string key;
  std::string raw;
  bool operator==(const JsonMember&) const = default;
};
using JsonMembers = std::vector<JsonMember>;

struct JsonNumber {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;

  // "integer `5`", "floating point `1.5`": how a number is named in messages.
  std::string describe() const;
};

// Which values a reader holds to its nesting limit: those it reads, or also those it skips, so
// that no part of the text nests deeper.
enum class JsonNestingLimit { ValuesRead, Everywhere };

// Pull parser over one text. Its operations throw JsonError (positioned); parse_json and
// parse_json_members catch it, so no exception leaves this layer.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text, JsonNestingLimit limit = JsonNestingLimit::ValuesRead)
      : text_(text), limit_(limit) {}

  enum class Next { Null, True, False, Number, String, Array, Object, Other, End };
  // The kind of the next value, after white space.
  Next peek();

  std::string read_string(std::string_view expected);
  bool read_bool(std::string_view expected);
  JsonNumber read_number(std::string_view expected);
  // Consumes a null and returns true, or leaves anything else untouched.
  bool read_null_if_present();
  void read_null(std::string_view expected);

  // Arrays: begin_array, then next_element() before each element, then end_array().
  void begin_array(std::string_view expected);
  bool next_element();
  void end_array();

  // Objects: begin_object, then next_key() before each member (nullopt at the closing brace),
  // read_colon() before its value, then end_object(). The key stays valid until the next read.
  void begin_object(std::string_view expected);
  std::optional<std::string_view> next_key();
  void read_colon();
  void end_object();

  // Any value: skipped without a depth limit unless the limit holds everywhere; kept as raw text
  // or as a value with the limit.
  void skip_value();
  std::string_view read_raw();
  nlohmann::json read_json();

  // Only white space may follow the value.
  void finish();

  // Where the cursor stands: a value read one way, or given up on part way, is read again another
  // way from its mark.
  struct Mark {
    std::size_t pos = 0;
    std::size_t depth = 0;
  };
  Mark mark() const { return {pos_, depth_}; }
  void rewind(Mark to) {
    pos_ = to.pos;
    depth_ = to.depth;
  }

  [[noreturn]] void fail(std::string message) const;          // positioned at the cursor
  [[noreturn]] void fail_at_next(std::string message) const;  // positioned at the next byte
  [[noreturn]] void fail_after_whitespace(std::string message);
  // "invalid type: {found}, expected {expected}"; a scalar is consumed first, so that the position
  // points past it.
  [[noreturn]] void fail_invalid_type(std::string_view expected);
  [[noreturn]] void fail_invalid_value(std::string found, std::string_view expected) const;

 private:
  std::string_view text_;
  JsonNestingLimit limit_;
  std::size_t pos_ = 0;
  // Opening the 128th nested container fails with "recursion limit exceeded".
  static constexpr std::size_t max_depth = 128;
  std::size_t depth_ = 0;         // containers open at the cursor
  std::bitset<max_depth> first_;  // per nesting level: no member or element read yet
  std::string scratch_;

  int peek_byte() const {
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
  }
  int skip_whitespace();
  [[noreturn]] void fail_at(std::size_t index, std::string message) const;
  void enter();
  void leave() { --depth_; }
  void expect_ident(std::string_view rest);
  std::string_view scan_string(bool keep);  // after the opening quote
  JsonNumber scan_number(bool convert);
  void skip_value_limited();
};

// ---- Declarations of records and enumerations ----

template <class T>
struct JsonRead;  // static void read(JsonReader&, T&)

template <class T>
struct JsonRecord;  // name and fields, as in the header comment

template <class T>
struct JsonEnum;  // static constexpr std::array<std::pair<std::string_view, T>, N> variants

template <class T, class M>
struct JsonField {
  std::string_view key;
  M T::* member;
  bool has_default;
};

template <class T, class M>
constexpr JsonField<T, M> json_field(std::string_view key, M T::* member) {
  return {key, member, false};
}
template <class T, class M>
constexpr JsonField<T, M> json_field_or_default(std::string_view key, M T::* member) {
  return {key, member, true};
}
template <class T>
constexpr JsonField<T, JsonMembers> json_other_members(JsonMembers T::* member) {
  return {{}, member, true};
}

template <class T>
concept JsonRecordType = requires { JsonRecord<T>::fields; };
template <class T>
concept JsonEnumType = requires { JsonEnum<T>::variants; };

template <class T>
std::expected<T, JsonError> parse_json(std::string_view text,
                                       JsonNestingLimit limit = JsonNestingLimit::ValuesRead) {
  JsonReader reader(text, limit);
  try {
    T value{};
    JsonRead<T>::read(reader, value);
    reader.finish();
    return value;
  } catch (JsonError& e) {
    return std::unexpected(std::move(e));
  }
}

// ---- Field readers ----

template <>
struct JsonRead<std::string> {
  static void read(JsonReader& r, std::string& out) { out = r.read_string("a string"); }
};

template <>
struct JsonRead<bool> {
  static void read(JsonReader& r, bool& out) { out = r.read_bool("a boolean"); }
};

template <>
struct JsonRead<double> {
  static void read(JsonReader& r, double& out) {
    const JsonNumber n = r.read_number("f64");
    out = n.kind == JsonNumber::Kind::Float    ? n.f
          : n.kind == JsonNumber::Kind::Signed ? static_cast<double>(n.i)
                                               : static_cast<double>(n.u);
  }
};

template <class I>
  requires(std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char>)
struct JsonRead<I> {
  static constexpr std::string_view type_name() {
    constexpr bool s = std::is_signed_v<I>;
    switch (sizeof(I)) {
      case 1: return s ? "i8" : "u8";
      case 2: return s ? "i16" : "u16";
      case 4: return s ? "i32" : "u32";
      default: return s ? "i64" : "u64";
    }
  }
  static void read(JsonReader& r, I& out) {
    const JsonNumber n = r.read_number(type_name());
    switch (n.kind) {
      case JsonNumber::Kind::Unsigned:
        if (n.u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) break;
        out = static_cast<I>(n.u);
        return;
      case JsonNumber::Kind::Signed:
        if (!std::in_range<I>(n.i)) break;
        out = static_cast<I>(n.i);
        return;
      case JsonNumber::Kind::Float:
        r.fail("invalid type: " + n.describe() + ", expected " + std::string(type_name()));
    }
    r.fail_invalid_value(n.describe(), type_name());
  }
};

template <class T>
struct JsonRead<std::optional<T>> {
  static void read(JsonReader& r, std::optional<T>& out) {
    if (r.read_null_if_present()) {
      out.reset();
      return;
    }
    T value{};
    JsonRead<T>::read(r, value);
    out = std::move(value);
  }
};

template <class T>
struct JsonRead<std::vector<T>> {
  static void read(JsonReader& r, std::vector<T>& out) {
    out.clear();
    r.begin_array("a sequence");
    while (r.next_element()) JsonRead<T>::read(r, out.emplace_back());
    r.end_array();
  }
};

template <>
struct JsonRead<nlohmann::json> {
  static void read(JsonReader& r, nlohmann::json& out) { out = r.read_json(); }
};

namespace json_detail {

std::string unknown_variant(std::string_view found, const std::string_view* names,
                            std::size_t count);

template <class M>
inline constexpr bool is_optional = false;
template <class M>
inline constexpr bool is_optional<std::optional<M>> = true;

template <class T>
struct RecordFields {
  static constexpr const auto& fields = JsonRecord<T>::fields;
  static constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
  template <std::size_t I>
  using Member = std::remove_cvref_t<decltype(std::declval<T&>().*(std::get<I>(fields).member))>;
  template <std::size_t I>
  static constexpr bool is_rest = std::is_same_v<Member<I>, JsonMembers>;

  static constexpr std::size_t rest_index() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
      std::size_t found = count;
      ((is_rest<I> && found == count ? (found = I, 0) : 0), ...);
      return found;
    }(std::make_index_sequence<count>{});
  }
  static constexpr bool has_rest = rest_index() != count;
  static constexpr std::size_t declared = count - (has_rest ? 1 : 0);

  static std::size_t index_of(std::string_view key) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      std::size_t found = count;
      (void)((!is_rest<I> && std::get<I>(fields).key == key ? (found = I, true) : false) || ...);
      return found;
    }(std::make_index_sequence<count>{});
  }

  static void read_field(std::size_t index, JsonReader& r, T& out) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((I == index ? (read_one<I>(r, out), true) : false) || ...);
    }(std::make_index_sequence<count>{});
  }
  template <std::size_t I>
  static void read_one(JsonReader& r, T& out) {
    if constexpr (!is_rest<I>) JsonRead<Member<I>>::read(r, out.*(std::get<I>(fields).member));
  }

  static JsonMembers& rest(T& out) {
    static_assert(has_rest);
    return out.*(std::get<rest_index()>(fields).member);
  }

  // The first required field not seen, or nullopt.
  static std::optional<std::string_view> first_missing(const std::bitset<count>& seen) {
    std::optional<std::string_view> missing;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((!is_rest<I> && !std::get<I>(fields).has_default && !is_optional<Member<I>> && !seen[I]
                  ? (missing = std::get<I>(fields).key, true)
                  : false) ||
             ...);
    }(std::make_index_sequence<count>{});
    return missing;
  }

  static std::string expected_struct() { return "struct " + std::string(JsonRecord<T>::name); }

  static std::string_view key_of(std::size_t index) {
    std::string_view key;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((I == index ? (key = std::get<I>(fields).key, true) : false) || ...);
    }(std::make_index_sequence<count>{});
    return key;
  }

  static void read_object(JsonReader& r, T& out) {
    std::bitset<count> seen;
    std::string_view field;  // the declared member in hand
    try {
      while (auto key = r.next_key()) {
        const std::size_t index = index_of(*key);
        if (index == count) {
          if constexpr (has_rest) {
            std::string name(*key);
            r.read_colon();
            rest(out).push_back({std::move(name), std::string(r.read_raw())});
          } else {
            r.read_colon();
            r.skip_value();
          }
          continue;
        }
        field = key_of(index);
        if (seen[index]) r.fail_after_whitespace("duplicate field `" + std::string(*key) + "`");
        seen[index] = true;
        r.read_colon();
        read_field(index, r, out);
        field = {};
      }
      r.end_object();
      if (auto missing = first_missing(seen)) {
        field = *missing;
        r.fail("missing field `" + std::string(*missing) + "`");
      }
    } catch (JsonError& error) {
      if (error.field.empty()) error.field = field;
      throw;
    }
  }

  static void read_array(JsonReader& r, T& out) {
    std::size_t read = 0;
    bool ended = false;
    std::optional<std::size_t> short_at;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)(([&] {
               if (!ended && r.next_element()) {
                 read_one<I>(r, out);
                 ++read;
                 return false;
               }
               ended = true;
               if (!std::get<I>(fields).has_default) {
                 short_at = read;
                 return true;
               }
               return false;
             }()) ||
             ...);
    }(std::make_index_sequence<count>{});
    r.end_array();
    if (short_at) {
      r.fail("invalid length " + std::to_string(*short_at) + ", expected " + expected_struct() +
             " with " + std::to_string(declared) + " elements");
    }
  }
};

}  // namespace json_detail

template <JsonRecordType T>
struct JsonRead<T> {
  static void read(JsonReader& r, T& out) {
    using F = json_detail::RecordFields<T>;
    const JsonReader::Next next = r.peek();
    if (next == JsonReader::Next::Object) {
      r.begin_object(F::expected_struct());
      F::read_object(r, out);
    } else if (next == JsonReader::Next::Array && !F::has_rest) {
      r.begin_array(F::expected_struct());
      F::read_array(r, out);
    } else {
      r.fail_invalid_type(F::expected_struct());
    }
  }
};

template <JsonEnumType T>
struct JsonRead<T> {
  static constexpr auto& variants = JsonEnum<T>::variants;

  static void read_name(JsonReader& r, T& out, std::string_view name) {
    for (const auto& [variant_name, value] : variants) {
      if (variant_name == name) {
        out = value;
        return;
      }
    }
    std::array<std::string_view, std::tuple_size_v<std::remove_cvref_t<decltype(variants)>>>
        names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = variants[i].first;
    r.fail(json_detail::unknown_variant(name, names.data(), names.size()));
  }

  // A name as a string, or an object whose only member is a name with null as its value.
  static void read(JsonReader& r, T& out) {
    const JsonReader::Next next = r.peek();
    if (next == JsonReader::Next::String) {
      read_name(r, out, r.read_string("variant identifier"));
    } else if (next == JsonReader::Next::Object) {
      r.begin_object("enum");
      auto key = r.next_key();
      if (!key) r.fail_invalid_type("variant identifier");
      read_name(r, out, std::string(*key));
      r.read_colon();
      r.read_null("unit");
      if (r.next_key()) r.fail("expected value");
      r.end_object();
    } else {
      r.fail_at_next("expected value");
    }
  }
};

// Reads a record from members a catch-all kept (a record flattened into another one). Errors
// carry no position: the caller knows where the enclosing record ends.
template <JsonRecordType T>
std::expected<T, JsonError> parse_json_members(const JsonMembers& members) {
  using F = json_detail::RecordFields<T>;
  try {
    T out{};
    std::bitset<F::count> seen;
    for (const JsonMember& member : members) {
      const std::size_t index = F::index_of(member.key);
      if (index == F::count) {
        if constexpr (F::has_rest) F::rest(out).push_back(member);
        continue;
      }
      if (seen[index]) return std::unexpected(JsonError{"duplicate field `" + member.key + "`"});
      seen[index] = true;
      JsonReader value(member.raw);
      F::read_field(index, value, out);
    }
    if (auto missing = F::first_missing(seen)) {
      return std::unexpected(JsonError{"missing field `" + std::string(*missing) + "`"});
    }
    return out;
  } catch (JsonError& e) {
    return std::unexpected(JsonError{std::move(e.message)});
  }
}

}  // namespace welk_core::util
