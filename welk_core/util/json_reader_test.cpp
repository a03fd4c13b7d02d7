/*
 * Checks that parse_json reads a C++ struct from JSON text, using the field lists that the
 * JsonRecord and JsonEnum specializations below declare. The tests cover a record written as an
 * object or as an array, error texts that carry a line and column, and the nesting limit. They
 * also cover nested records, enums and free-form nlohmann::json values, and a catch-all member
 * that keeps undeclared members as raw text for parse_json_members to read later. Each
 * table-driven test compares one whole string per case, so any change to an error's wording or
 * position shows up as a failure.
 */
#include "welk_core/util/json_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class Colour { Red, Green, Blue };

// Covers a string, a u16 whose range is checked, an optional, a defaulted bool and i64 at both
// extremes.
struct Sample {
  std::string text;
  std::uint16_t port = 0;
  std::optional<std::string> user;
  // Stays true when "flag" is absent, because the record declares it with json_field_or_default.
  bool flag = true;
  std::int64_t big = 0;
};

// Every member may be absent: items is declared with a default and the others are optional.
struct Wrapper {
  std::vector<Sample> items;
  // Takes any JSON value; the nesting tests put deep arrays here.
  std::optional<nlohmann::json> any;
  std::optional<Colour> colour;
  std::optional<double> ratio;
};

struct Open {
  std::string id;
  // Receives every member that Open does not declare, each as its raw JSON text.
  welk_core::util::JsonMembers rest;
};

}  // namespace

namespace welk_core::util {

template <>
struct JsonRecord<Sample> {
  static constexpr std::string_view name = "Sample";
  // The tuple's order is also the order of elements in the array form, which the tests expect to
  // have exactly five.
  static constexpr auto fields =
      std::tuple{json_field("text", &Sample::text), json_field("port", &Sample::port),
                 json_field("user", &Sample::user), json_field_or_default("flag", &Sample::flag),
                 json_field("big", &Sample::big)};
};

template <>
struct JsonRecord<Wrapper> {
  static constexpr std::string_view name = "Wrapper";
  static constexpr auto fields =
      std::tuple{json_field_or_default("items", &Wrapper::items), json_field("any", &Wrapper::any),
                 json_field("colour", &Wrapper::colour), json_field("ratio", &Wrapper::ratio)};
};

template <>
struct JsonEnum<Colour> {
  // Names are matched exactly, and the unknown-variant error lists them in this order.
  static constexpr std::array variants{std::pair{std::string_view("Red"), Colour::Red},
                                       std::pair{std::string_view("Green"), Colour::Green},
                                       std::pair{std::string_view("Blue"), Colour::Blue}};
};

template <>
struct JsonRecord<Open> {
  static constexpr std::string_view name = "Open";
  static constexpr auto fields =
      std::tuple{json_field("id", &Open::id), json_other_members(&Open::rest)};
};

}  // namespace welk_core::util

namespace welk_core::util {
namespace {

// Turns a result into one comparable string, with "(no error)" for success, so a case can also
// expect success.
std::string error_of(std::expected<Sample, JsonError> result) {
  return result ? std::string("(no error)") : result.error().to_string();
}

// For example, nested_arrays(3) gives "[[[]]]".
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, ReadsRecordsFromObjectsAndArrays) {
  const struct {
    std::string text;
    std::string_view want_text;
    std::uint16_t want_port;
    std::optional<std::string> want_user;
    bool want_flag;
    std::int64_t want_big;
  } cases[] = {
      {R"({"text":"a","port":1883,"user":"u","flag":false,"big":-5})", "a", 1883, "u", false, -5},
      // Any key order; undeclared members skipped whatever their value; null means absent.
      {R"( {"big":9223372036854775807,"x":{"y":[1,{"z":null}]},"user":null,"port":0,"text":""} )",
       "", 0, std::nullopt, true, INT64_MAX},
      {"{\n  \"port\": 65535,\n  \"text\": \"\\u00e9\\ud83d\\ude00\\n\",\n  \"big\": "
       "-9223372036854775808\n}",
       "\xC3\xA9\xF0\x9F\x98\x80\n", 65535, std::nullopt, true, INT64_MIN},
      // The array form: values in declaration order.
      {R"(["t",80,null,false,7])", "t", 80, std::nullopt, false, 7},
  };
  for (const auto& c : cases) {
    const auto result = parse_json<Sample>(c.text);
    ASSERT_TRUE(result.has_value()) << c.text << ": " << result.error().to_string();
    EXPECT_EQ(result->text, c.want_text) << c.text;
    EXPECT_EQ(result->port, c.want_port) << c.text;
    EXPECT_EQ(result->user, c.want_user) << c.text;
    EXPECT_EQ(result->flag, c.want_flag) << c.text;
    EXPECT_EQ(result->big, c.want_big) << c.text;
  }
}

// The column is that of the last character read; in {"text":"a","text" the second key's closing
// quote is character 18.
TEST(JsonReader, RefusesWithPositionedTexts) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      // Record rules.
      {R"({"port":1,"big":2})", "missing field `text` at line 1 column 18"},
      {R"({"text":"a"})", "missing field `port` at line 1 column 12"},
      {R"({"text":"a","port":1})", "missing field `big` at line 1 column 21"},
      {R"({"text":"a","text":"b"})", "duplicate field `text` at line 1 column 18"},
      // Keys compare after unescaping.
      {R"({"text":"a","t\u0065xt":"b"})", "duplicate field `text` at line 1 column 23"},
      // A duplicate is refused before its value is read, even a broken one.
      {R"({"user":null,"user":)", "duplicate field `user` at line 1 column 19"},
      {R"(["t",1,null,true])",
       "invalid length 4, expected struct Sample with 5 elements at line 1 column 17"},
      {R"([])", "invalid length 0, expected struct Sample with 5 elements at line 1 column 2"},
      {R"(["t",1,null,true,2,3])", "trailing characters at line 1 column 20"},
      {R"(["t",1,null,true,2,])", "trailing comma at line 1 column 20"},
      {"5", "invalid type: integer `5`, expected struct Sample at line 1 column 1"},
      {"\"s\"", "invalid type: string \"s\", expected struct Sample at line 1 column 3"},
      {"null", "invalid type: null, expected struct Sample at line 1 column 4"},
      // Field types: integers apart from floats, ranges checked.
      {R"({"text":"a","port":65536})",
       "invalid value: integer `65536`, expected u16 at line 1 column 24"},
      {R"({"text":"a","port":-1})",
       "invalid value: integer `-1`, expected u16 at line 1 column 21"},
      {R"({"text":"a","port":1883.0})",
       "invalid type: floating point `1883.0`, expected u16 at line 1 column 25"},
      {R"({"text":"a","port":1e3})",
       "invalid type: floating point `1000.0`, expected u16 at line 1 column 22"},
      {R"({"text":"a","port":"1883"})",
       "invalid type: string \"1883\", expected u16 at line 1 column 25"},
      {R"({"text":"a","port":1,"big":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 46"},
      {R"({"text":"a","port":1,"big":-0})",
       "invalid type: floating point `-0.0`, expected i64 at line 1 column 29"},
      {R"({"text":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"text":1})", "invalid type: integer `1`, expected a string at line 1 column 9"},
      {R"({"text":"a","port":1,"big":1,"flag":1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 37"},
      {R"({"text":["a"]})", "invalid type: sequence, expected a string at line 1 column 8"},
      // Text that is not JSON, and anything after the value.
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"text":"a","port":1,"big":1} x)", "trailing characters at line 1 column 31"},
      {R"({"text":"a",})", "trailing comma at line 1 column 13"},
      {R"({"text" "a"})", "expected `:` at line 1 column 9"},
      {R"({"text":"a" "port":1})", "expected `,` or `}` at line 1 column 13"},
      {R"({"text":"a","port":1,"big":01})", "invalid number at line 1 column 29"},
      {R"({text:"a"})", "key must be a string at line 1 column 2"},
      {"{\"text\":\"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{\"text\":\"\xFF\"}", "invalid unicode code point at line 1 column 10"},
      {R"({"text":"\x"})", "invalid escape at line 1 column 11"},
      {R"({"text":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 15"},
      {"{\n\"text\": \"a\",\n\"port\": 70000}",
       "invalid value: integer `70000`, expected u16 at line 3 column 13"},
      {R"({"text":"a","port":1,"x":[1,}, "big":1})", "expected value at line 1 column 29"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(parse_json<Sample>(c.text)), c.error) << c.text;
}

// The test expects 126 arrays inside the record to be accepted and 127 to be refused.
TEST(JsonReader, LimitsNestingOfReadValuesOnly) {
  // The record itself is the first level: a value inside it may open 126 more.
  const std::string ok = R"({"any":)" + nested_arrays(126) + "}";
  ASSERT_TRUE(parse_json<Wrapper>(ok).has_value()) << parse_json<Wrapper>(ok).error().to_string();

  const auto deep = parse_json<Wrapper>(R"({"any":)" + nested_arrays(127) + "}");
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().message, "recursion limit exceeded");

  // Skipped members are not limited, unless the limit holds everywhere.
  const std::string skipped = R"({"skip":)" + nested_arrays(5000) + R"(,"ratio":1})";
  const auto read = parse_json<Wrapper>(skipped);
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->ratio, 1.0);
  // A skipped value opening `levels` inside the record, brackets in its string not counted.
  const auto skipped_at = [](int levels) {
    return parse_json<Wrapper>(R"({"skip":["]]]",)" + nested_arrays(levels - 1) + "]}",
                               JsonNestingLimit::Everywhere);
  };
  ASSERT_TRUE(skipped_at(126).has_value()) << skipped_at(126).error().to_string();
  ASSERT_FALSE(skipped_at(127).has_value());
  EXPECT_EQ(skipped_at(127).error().message, "recursion limit exceeded");
}

TEST(JsonReader, ReadsNestedRecordsEnumsAndGenericValues) {
  const auto read = parse_json<Wrapper>(
      R"({"colour":"Green","ratio":2,"any":{"b":[1,-2,2.5,true,null,"s"],"a":{}},)"
      R"("items":[{"text":"x","port":1,"big":2},["y",2,"u",false,3]]})");
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->colour, Colour::Green);
  EXPECT_EQ(read->ratio, 2.0);
  ASSERT_TRUE(read->any.has_value());
  // The input has "b" before "a"; dump prints "a" first because nlohmann::json keeps object keys
  // sorted.
  EXPECT_EQ(read->any->dump(), R"({"a":{},"b":[1,-2,2.5,true,null,"s"]})");
  // The reader keeps integers and floats apart inside generic values too.
  EXPECT_TRUE((*read->any)["b"][0].is_number_integer());
  EXPECT_TRUE((*read->any)["b"][2].is_number_float());
  ASSERT_EQ(read->items.size(), 2u);
  // The second item comes from the array form, so "u" fills user, the third declared field.
  EXPECT_EQ(read->items[1].user, "u");
  EXPECT_FALSE(read->items[1].flag);

  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"colour":"Purple"})",
       "unknown variant `Purple`, expected one of `Red`, `Green`, `Blue` at line 1 column 18"},
      {R"({"colour":{"Blue":null}})", "(no error)"},
      {R"({"items":[{"text":"x","port":1}]})", "missing field `big` at line 1 column 31"},
      {R"({"items":{}})", "invalid type: map, expected a sequence at line 1 column 9"},
      {R"({"ratio":"1"})", "invalid type: string \"1\", expected f64 at line 1 column 12"},
      {R"({"ratio":1e999})", "number out of range at line 1 column 14"},
      {R"({"ratio":1e-999})", "(no error)"},
      // Out of range is decided by the value, not by the sign of the exponent.
      {R"({"ratio":1)" + std::string(400, '0') + R"(e-10})",
       "number out of range at line 1 column 414"},
      {R"({"ratio":-0.)" + std::string(400, '0') + R"(1e300})", "(no error)"},
      {R"({"any":[1,2})", "expected `,` or `]` at line 1 column 12"},
      {R"({"any":[1,2)", "EOF while parsing a list at line 1 column 11"},
  };
  for (const auto& c : cases) {
    const auto result = parse_json<Wrapper>(c.text);
    EXPECT_EQ(result ? std::string("(no error)") : result.error().to_string(), c.error) << c.text;
  }
}

TEST(JsonReader, CatchAllKeepsUndeclaredMembersForALaterRecord) {
  const auto open =
      parse_json<Open>(R"({"port": 2 ,"id":"i","text" : "t\"","extra":[ 1 ],"big":3})");
  ASSERT_TRUE(open.has_value()) << open.error().to_string();
  EXPECT_EQ(open->id, "i");
  // Raw texts keep the inner spacing and escapes as written, drop the spaces around them, and stay
  // in input order.
  const JsonMembers want{{"port", "2"}, {"text", R"("t\"")"}, {"extra", "[ 1 ]"}, {"big", "3"}};
  EXPECT_EQ(open->rest, want);

  // Errors from members carry no position, since there is no source text to point into.
  const auto sample = parse_json_members<Sample>(open->rest);
  ASSERT_TRUE(sample.has_value()) << sample.error().to_string();
  EXPECT_EQ(sample->text, "t\"");
  EXPECT_EQ(sample->port, 2);

  const struct {
    JsonMembers members;
    std::string error;
  } cases[] = {
      {{{"text", "\"a\""}, {"port", "1"}}, "missing field `big`"},
      {{{"text", "\"a\""}, {"text", "\"b\""}}, "duplicate field `text`"},
      {{{"text", "\"a\""}, {"port", "1.5"}, {"big", "1"}},
       "invalid type: floating point `1.5`, expected u16"},
  };
  for (const auto& c : cases) {
    const auto result = parse_json_members<Sample>(c.members);
    EXPECT_EQ(result ? std::string("(no error)") : result.error().to_string(), c.error);
  }

  // A record with a catch-all has no array form: its members have no declared order.
  const auto array = parse_json<Open>(R"(["i"])");
  ASSERT_FALSE(array.has_value());
  EXPECT_EQ(array.error().message, "invalid type: sequence, expected struct Open");
}

}  // namespace
}  // namespace welk_core::util
