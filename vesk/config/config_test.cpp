/*
 * Tests of Config's TOML reading and writing and of LegacyConfig's JSON reading, all in memory
 * without files. Writing always produces one fixed layout, root keys in a set order with device_id
 * last and then [database] and an optional [ui_settings], whatever form was read. Reading errors
 * are compared as exact texts that name only the first fault with its line and column, and they
 * carry no cause. A bound on how deeply key parts and inline values nest is checked for the
 * positions it reports and, on a thread with a small stack, for files that stay within it.
 */
#include "vesk/config/config.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include "welk_core/util/log_capture_test_support.hpp"

namespace vesk::config {
namespace {

// The exact text to_toml_string gives for the defaults; each section follows a blank line.
const std::string defaults_text =
    "api_url = \"http://api.vesk.example/api/v1\"\n"
    "im_broker_url = \"api.vesk.example\"\n"
    "mqtt_port = 1883\n"
    "base_url = \"https://api.vesk.example\"\n"
    "\n"
    "[database]\n"
    "path = \"vesk.db\"\n";

// The four required root keys with short values and no sections; tests append the sections they
// need.
const std::string root_keys =
    "api_url = \"a\"\nim_broker_url = \"b\"\nmqtt_port = 1\nbase_url = \"c\"\n";

// `part` joined with `dot`: a dotted key of `count` parts.
std::string dotted(const std::string& part, const std::string& dot, int count) {
  std::string out = part;
  for (int i = 1; i < count; ++i) out += dot + part;
  return out;
}

// Callers append "line L column C", the position of the character that crossed the bound.
const std::string nested_too_deep =
    "Error while parsing: tables nested more than 256 levels deep at ";

std::string error_of(const std::expected<Config, ConfigError>& read) {
  // A success gives "(no error)", so an unexpected success shows up as a text mismatch in
  // EXPECT_EQ.
  return read ? std::string("(no error)") : read.error().to_string();
}

TEST(Config, DefaultsWriteTheFixedLayoutAndReadBack) {
  const Config defaults = Config::defaults();
  EXPECT_EQ(defaults.username, std::nullopt);
  EXPECT_EQ(defaults.device_id, std::nullopt);
  EXPECT_EQ(defaults.ui_settings, std::nullopt);
  EXPECT_EQ(Config::to_toml_string(defaults), defaults_text);
  EXPECT_EQ(Config::from_toml_str(defaults_text), defaults);
}

// The user name holds quote, backslash, tab, newline and control characters, which must be written
// back with the same escapes; an empty database path and the case of unchecked_symbol are kept
// too.
TEST(Config, EveryKeyRoundTripsByteForByte) {
  const std::string text =
      "api_url = \"http://h/api/v1\"\n"
      "im_broker_url = \"h\"\n"
      "mqtt_port = 65535\n"
      "base_url = \"https://h\"\n"
      "username = \"J\xC3\xBCrgen \\\"q\\\" \\\\ \\t\\n\\u001F\\u007F\"\n"
      "device_id = \"vesk_1\"\n"
      "\n"
      "[database]\n"
      "path = \"\"\n"
      "\n"
      "[ui_settings]\n"
      "transparent_bg = true\n"
      "panel_bg = false\n"
      "unchecked_symbol = \"Circle\"\n"
      "done_to_bottom = true\n";
  const auto config = Config::from_toml_str(text);
  ASSERT_TRUE(config.has_value()) << config.error().to_string();
  EXPECT_EQ(config->username, "J\xC3\xBCrgen \"q\" \\ \t\n\x1F\x7F");
  EXPECT_EQ(config->ui_settings->unchecked_symbol, "Circle");
  EXPECT_EQ(Config::to_toml_string(*config), text);
}

TEST(Config, ReadsEveryAcceptedFormAndWritesTheFixedOne) {
  // Each case is read and then written again; the written text must match the fixed layout,
  // whatever order or form the keys were read in.
  const struct {
    std::string name;
    std::string text;
    std::string written;
  } cases[] = {
      {"unknown keys at every level are dropped",
       "extra = [1, {x = 2}]\n" + root_keys +
           "[database]\npath = \"p\"\nsize = 3\n"
           "[ui_settings]\ntransparent_bg = false\npanel_bg = true\nunchecked_symbol = "
           "\"square\"\ncolour = \"red\"\n"
           "[other]\nkey = 1\n",
       root_keys +
           "\n[database]\npath = \"p\"\n\n[ui_settings]\ntransparent_bg = false\npanel_bg = true\n"
           "unchecked_symbol = \"square\"\ndone_to_bottom = false\n"},
      {"dotted keys, inline tables and literal strings",
       "database.path = 'p'\nui_settings = { panel_bg = true, transparent_bg = true, "
       "unchecked_symbol = '' }\n"
       "mqtt_port = 0\nbase_url = 'c'\nim_broker_url = 'b'\napi_url = 'a'\n",
       "api_url = \"a\"\nim_broker_url = \"b\"\nmqtt_port = 0\nbase_url = "
       "\"c\"\n\n[database]\npath = \"p\"\n\n"
       "[ui_settings]\ntransparent_bg = true\npanel_bg = true\nunchecked_symbol = "
       "\"\"\ndone_to_bottom = false\n"},
      {"sections as arrays of their values",
       root_keys + "database = [\"vesk.db\"]\nui_settings = [true, false, \"circle\", true]\n",
       root_keys + "\n[database]\npath = \"vesk.db\"\n\n[ui_settings]\ntransparent_bg = "
                   "true\npanel_bg = false\n"
                   "unchecked_symbol = \"circle\"\ndone_to_bottom = true\n"},
      {"an empty user name is present", root_keys + "username = \"\"\n[database]\npath = \"p\"\n",
       root_keys + "username = \"\"\n\n[database]\npath = \"p\"\n"},
      {"a key of 256 parts; dots in strings, comments and values are no key parts",
       root_keys + dotted("a", ".", 256) + " = 1\n" + "n = \"" + std::string(300, '.') + "\\\"" +
           std::string(300, '.') + "\" # " + std::string(300, '.') + "\nm = '''" +
           std::string(300, '.') +
           "'''\nf = [1.5, 2.5, 1979-05-27T07:32:00.5]\n[database]\npath = \"p\"\n",
       root_keys + "\n[database]\npath = \"p\"\n"},
      {"device_id is written before the sections",
       "device_id = \"d\"\n" + root_keys + "[database]\npath = \"p\"\n",
       root_keys + "device_id = \"d\"\n\n[database]\npath = \"p\"\n"},
  };
  // Sections given as arrays are read by position, and a ui_settings without done_to_bottom is
  // written with it as false. The 256-part key has 255 dots, exactly at the nesting bound, so it
  // is accepted and then dropped as unknown.
  for (const auto& c : cases) {
    const auto config = Config::from_toml_str(c.text);
    ASSERT_TRUE(config.has_value()) << c.name << ": " << config.error().to_string();
    EXPECT_EQ(Config::to_toml_string(*config), c.written) << c.name;
  }
}

TEST(Config, RefusesTomlWithTheFirstFault) {
  const std::string database = "[database]\npath = \"p\"\n";
  // Worked positions: 257 parts of "a" have 256 dots, and the 256th dot, at column 2 × 256 = 512,
  // crosses the bound. A 200-part header gives depth 200, each inline table adds 2 to reach 204,
  // so the 52nd dot of the "d" key fails at column 10 + 2 × 52 = 114. For "x.y = [", the k-th
  // bracket opens level k + 1, and the 256th, at column 262, reaches 257.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {root_keys, "missing field `database`"},
      {root_keys + "[database]\n", "missing field `path`"},
      {"mqtt_port = 1\nbase_url = \"c\"\n" + database, "missing field `api_url`"},
      {"api_url = \"a\"\nmqtt_port = 1\nbase_url = \"c\"\n" + database,
       "missing field `im_broker_url`"},
      {root_keys + database + "[ui_settings]\ntransparent_bg = true\nunchecked_symbol = \"x\"\n",
       "missing field `panel_bg`"},
      // A section is read where it stands, so its fault comes before a missing root key.
      {"[database]\npath = 1\n", "invalid type: integer `1`, expected a string at line 2 column 8"},
      // Keys are read in the order written, not in the table's sorted order.
      {"mqtt_port = \"x\"\napi_url = 1\n",
       "invalid type: string \"x\", expected u16 at line 1 column 13"},
      {"mqtt_port = 65536\n", "invalid value: integer `65536`, expected u16 at line 1 column 13"},
      {"mqtt_port = -1\n", "invalid value: integer `-1`, expected u16 at line 1 column 13"},
      {"mqtt_port = 1883.0\n",
       "invalid type: floating point `1883.0`, expected u16 at line 1 column 13"},
      {"mqtt_port = \"1883\"\n", "invalid type: string \"1883\", expected u16 at line 1 column 13"},
      {"mqtt_port = true\n", "invalid type: boolean `true`, expected u16 at line 1 column 13"},
      {"username = 5\n", "invalid type: integer `5`, expected a string at line 1 column 12"},
      {"api_url = 1979-05-27\n", "invalid type: datetime, expected a string at line 1 column 11"},
      {"[ui_settings]\ntransparent_bg = 1\n",
       "invalid type: integer `1`, expected a boolean at line 2 column 18"},
      {"database = \"vesk.db\"\n",
       "invalid type: string \"vesk.db\", expected struct DatabaseConfig at line 1 column 12"},
      {"database = []\n",
       "invalid length 0, expected struct DatabaseConfig with 1 elements at line 1 column 12"},
      {"database = [\"a\", \"b\"]\n",
       "invalid length 2, expected struct DatabaseConfig with 1 elements at line 1 column 12"},
      {"ui_settings = [true, false]\n",
       "invalid length 2, expected struct UiSettingsConfig with 4 elements at line 1 column 15"},
      {"ui_settings = [true, 1, \"x\"]\n",
       "invalid type: integer `1`, expected a boolean at line 1 column 22"},
      // Every key part is a level of tables: a very long key is refused, not followed off the
      // stack.
      {dotted("a", ".", 257) + " = 1\n", nested_too_deep + "line 1 column 512"},
      {dotted("\"a\"", " . ", 257) + " = 1\n", nested_too_deep + "line 1 column 1535"},
      {root_keys + "[" + dotted("x", ".", 100000) + "]\n", nested_too_deep + "line 5 column 513"},
      // Key parts and inline tables (which count twice) add up.
      {"[" + dotted("a", ".", 200) + "]\nb = {c = {" + dotted("d", ".", 55) + " = 1}}\n",
       nested_too_deep + "line 2 column 114"},
      {"x.y = [" + std::string(255, '[') + "]\n", nested_too_deep + "line 1 column 262"},
      // Syntax: the TOML reader's own message with its position.
      {"api_url = \"a\"\napi_url = \"b\"\n",
       "Error while parsing key-value pair: cannot redefine existing string 'api_url' at line 2 "
       "column 11"},
      {"api_url = \n",
       "Error while parsing key-value pair: expected value, saw '\\n' at line 1 column 11"},
  };
  // Every case fails on its first fault, so the text names a single problem.
  for (const auto& c : cases) {
    const auto read = Config::from_toml_str(c.text);
    EXPECT_EQ(error_of(read), c.error) << c.text;
    if (!read) {
      // Reading errors are single-step and carry no cause.
      EXPECT_EQ(read.error().cause, nullptr);
    }
  }
}

// The thread sanitizer's frames are several times larger than the program's own.
#ifdef __SANITIZE_THREAD__
constexpr std::size_t small_stack = 4 * 256 * 1024;
#else
// The stack size given to reading threads, enough for files within the nesting bound.
constexpr std::size_t small_stack = 256 * 1024;
#endif

// The reading of `text`, done on a thread with a stack of 256 KiB.
std::string error_on_small_stack(const std::string& text) {
  // The job refers to the caller's text; the thread writes only error, and the join below makes it
  // safe to read afterwards.
  struct Job {
    const std::string& text;
    std::string error;
  } job{text, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, small_stack);
  pthread_t thread;
  // A lambda with no captures converts to the plain function pointer that pthread_create needs.
  const auto run = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    j->error = error_of(Config::from_toml_str(j->text));
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return job.error;
}

// Dotted keys of 256 parts nested in 255 inline tables would build some 65,000 levels of tables,
// which the TOML reader frees recursively: such a file is refused before it is read, and what
// stays within the bound reads on a small stack.
TEST(Config, UnknownKeysAreIgnoredAndNamedInTheLog) {
  // Each unknown key is logged with its section prefix and the line it was written on; reading
  // still succeeds.
  const welk_core::util::LogCapture log("vesk::config");
  const auto read = Config::from_toml_str(
      "api_url = \"a\"\nim_broker_url = \"b\"\nmqtt_port = 1\nbase_url = \"c\"\n"
      "user_name = \"alice\"\n"
      "[database]\npath = \"p\"\nsize = 2\n"
      "[ui_settings]\ntransparent_bg = true\npanel_bg = true\nunchecked_symbol = \"circle\"\n"
      "done_to_botom = true\n");
  ASSERT_TRUE(read) << error_of(read);
  EXPECT_EQ(read->username, std::nullopt);
  // done_to_bottom is optional and left false because only the misspelt key was given.
  EXPECT_EQ(read->ui_settings, (UiSettingsConfig{true, true, "circle", false}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "WARN Unknown key `user_name` on line 5 of config.toml is ignored",
                             "WARN Unknown key `database.size` on line 8 of config.toml is ignored",
                             "WARN Unknown key `ui_settings.done_to_botom` on line 13 of "
                             "config.toml is ignored",
                         }));

  // A misspelt key that the section needs leaves it missing: named in the log and the error.
  const welk_core::util::LogCapture again("vesk::config");
  // The misspelt key is logged as unknown, and the key it was meant to be is then reported as
  // missing.
  const auto misspelt =
      Config::from_toml_str(root_keys +
                            "[database]\npath = \"p\"\n[ui_settings]\ntransparent_bg = true\n"
                            "pannel_bg = true\nunchecked_symbol = \"circle\"\n");
  EXPECT_EQ(error_of(misspelt), "missing field `panel_bg`");
  EXPECT_EQ(again.lines(), (std::vector<std::string>{"WARN Unknown key `ui_settings.pannel_bg` "
                                                     "on line 9 of config.toml is ignored"}));
}

TEST(Config, NestingIsBoundedBeforeReading) {
  const std::string key = dotted("k", ".", 256);
  std::string crafted = "[" + key + "]\nx = ";
  for (int i = 0; i < 255; ++i) crafted += "{" + key + " = ";
  crafted += "1" + std::string(255, '}') + "\n";
  EXPECT_EQ(error_on_small_stack(crafted), nested_too_deep + "line 2 column 5");

  const std::string database = "[database]\npath = \"p\"\n";
  // Under [x] at depth 1, each inline table adds 2: the 127th reaches 1 + 2 × 127 = 255, within
  // the bound.
  std::string inline_tables = root_keys + database + "[x]\ny = ";
  for (int i = 0; i < 127; ++i) inline_tables += "{k = ";
  inline_tables += "1" + std::string(127, '}') + "\n";
  EXPECT_EQ(error_on_small_stack(inline_tables), "(no error)");
  // A header of 256 parts reaches depth 256 exactly and is accepted.
  EXPECT_EQ(error_on_small_stack(root_keys + database + "[" + dotted("k", ".", 256) + "]\n"),
            "(no error)");
  // After [database] at depth 1, the 255th nested array reaches level 256, the most allowed.
  EXPECT_EQ(error_on_small_stack(root_keys + database + "a = " + std::string(255, '[') +
                                 std::string(255, ']') + "\n"),
            "(no error)");
}

// The writer refuses invalid UTF-8 instead of writing it.
TEST(Config, WritingRefusesTextThatIsNotUtf8) {
  Config config = Config::defaults();
  config.username = "a\xFF";
  EXPECT_FALSE(Config::to_toml_string(config).has_value());
}

// The database path in the JSON is not carried over: the converted record always uses "vesk.db",
// and a null username and the device_id are dropped.
TEST(LegacyConfig, ReadsTheJsonFileAndConverts) {
  const auto legacy = LegacyConfig::from_json_str(
      R"( {"database":{"path":"x.db"},"api_url":"a","im_broker_url":"b","mqtt_port":8883,)"
      R"("base_url":"c","username":null,"device_id":"d"} )");
  ASSERT_TRUE(legacy.has_value()) << legacy.error().to_string();
  Config want;
  want.api_url = "a";
  want.im_broker_url = "b";
  want.mqtt_port = 8883;
  want.base_url = "c";
  want.database.path = "vesk.db";
  EXPECT_EQ(Config::from_legacy(*legacy), want);

  // The array form maps positions to api_url, im_broker_url, mqtt_port, base_url and username in
  // turn.
  const auto with_user = LegacyConfig::from_json_str(R"(["a","b",0,"c","u"])");
  ASSERT_TRUE(with_user.has_value()) << with_user.error().to_string();
  EXPECT_EQ(Config::from_legacy(*with_user).username, "u");
}

// JSON errors name their kind and position; an empty input is reported at column 0.
TEST(LegacyConfig, RefusesWithTheRecordTexts) {
  const std::string rest = R"("im_broker_url":"b","base_url":"c")";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"api_url":"a","api_url":"a2","mqtt_port":1,)" + rest + "}",
       "duplicate field `api_url` at line 1 column 24"},
      {R"({"api_url":"a",)" + rest + "}", "missing field `mqtt_port` at line 1 column 50"},
      {R"({"mqtt_port":1})", "missing field `api_url` at line 1 column 15"},
      {R"({"mqtt_port":1.0})",
       "invalid type: floating point `1.0`, expected u16 at line 1 column 16"},
      {R"({"mqtt_port":65536})",
       "invalid value: integer `65536`, expected u16 at line 1 column 18"},
      {R"({"mqtt_port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 15"},
      {R"({"mqtt_port":"1"})", "invalid type: string \"1\", expected u16 at line 1 column 16"},
      {R"({"username":5})", "invalid type: integer `5`, expected a string at line 1 column 13"},
      {R"(["a","b",1,"c"])",
       "invalid length 4, expected struct LegacyConfig with 5 elements at line 1 column 15"},
      {R"({"api_url":"a","mqtt_port":1,)" + rest + "} {}",
       "trailing characters at line 1 column 66"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    const auto read = LegacyConfig::from_json_str(c.text);
    EXPECT_EQ(read ? std::string("(no error)") : read.error().to_string(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace vesk::config
