/*
 * Tests for the configuration folder functions together with Config::load and Config::save, each
 * run against a temporary home folder: the fixture points HOME at it and unsets USERPROFILE, so
 * every path resolves below "{temp}/.config/vesk". Tests set up files, or folders where files
 * belong, before calling the code, then check both the returned value or error text and what is
 * left on disk. Errors are compared either through chain_of, which joins every cause's message, or
 * through shown, which hides the temporary path so expected texts can be written literally.
 */
#include "vesk/config/config_files.hpp"

#include "vesk/config/config.hpp"
#include "welk_core/util/atomic_file.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace vesk::config {
namespace {

namespace fs = std::filesystem;
using welk_core::util::ScopedEnv;
using welk_core::util::TempDir;

// The legacy record as JSON; its device_id is not carried into the TOML that loading writes from
// it, as migrated_toml shows.
const char* const legacy_json =
    R"({"api_url":"http://old/api","im_broker_url":"old","mqtt_port":2883,"base_url":"https://old",)"
    R"("username":"u","device_id":"ignored"})";

// The exact text a load writes after migrating legacy_json: root keys in their fixed order,
// username kept, device_id dropped, and a database section with path "vesk.db" although the JSON
// had none.
const char* const migrated_toml =
    "api_url = \"http://old/api\"\nim_broker_url = \"old\"\nmqtt_port = 2883\nbase_url = "
    "\"https://old\"\n"
    "username = \"u\"\n\n[database]\npath = \"vesk.db\"\n";

// A home folder of the test's own: HOME points into a temporary folder, USERPROFILE is unset.
class ConfigFiles : public ::testing::Test {
 protected:
  // Members are built in declaration order, so home must stay declared before home_env and dir,
  // which read its path while being constructed.
  TempDir home;
  ScopedEnv home_env{"HOME", home.path().string()};
  // With USERPROFILE unset, a test that clears or spoils HOME cannot pick up the machine's own
  // profile folder instead.
  ScopedEnv profile_env{"USERPROFILE", std::nullopt};
  // The folder config_dir is expected to resolve to; nothing here creates it, so a test sees
  // whether the code under test does.
  fs::path dir = home.path() / ".config" / "vesk";

  // Parent folders are created first so a test can place a file in the configuration folder before
  // any load has made it.
  void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    // Binary mode writes the bytes unchanged, which the byte-exact comparisons and the invalid
    // UTF-8 cases rely on.
    std::ofstream(path, std::ios::binary) << content;
  }
  // The value is taken without a check, so the file must exist and be readable.
  std::string read(const fs::path& path) { return welk_core::util::read_whole_file(path).value(); }
};

// Each step's own message, outermost first.
std::string chain_of(const ConfigError& error) {
  // For a two-step error this gives text such as "Cannot determine home directory <- HOME is not
  // set".
  std::string out = error.message;
  for (auto cause = error.cause; cause; cause = cause->cause) out += " <- " + cause->message;
  return out;
}

// What the error shows, its folder written as "{dir}".
std::string shown(const ConfigError& error, const fs::path& dir) {
  std::string text = error.to_string();
  // Every occurrence is replaced, searching from the start each time, so "{dir}" appears wherever
  // the folder's path did.
  for (std::size_t at; (at = text.find(dir.string())) != std::string::npos;) {
    text.replace(at, dir.string().size(), "{dir}");
  }
  return text;
}

// With no file at all, load returns the defaults and writes them; after the file is edited, the
// next load returns its values instead of the defaults.
TEST_F(ConfigFiles, FirstLoadWritesTheDefaultsAndLaterLoadsReadTheFile) {
  const auto first = Config::load();
  ASSERT_TRUE(first.has_value()) << chain_of(first.error());
  EXPECT_EQ(*first, Config::defaults());
  EXPECT_EQ(read(dir / "config.toml"), *Config::to_toml_string(Config::defaults()));

  // The database section given as an inline table is an accepted form.
  write(dir / "config.toml",
        "api_url = \"x\"\nim_broker_url = \"y\"\nmqtt_port = 7\nbase_url = \"z\"\n"
        "database = { path = \"p\" }\n");
  const auto second = Config::load();
  ASSERT_TRUE(second.has_value()) << chain_of(second.error());
  EXPECT_EQ(second->mqtt_port, 7);
  // No legacy file existed, so no backup may appear.
  EXPECT_FALSE(fs::exists(dir / "config.json.bak"));
}

// Migration writes config.toml and moves the JSON to config.json.bak; afterwards config.toml takes
// precedence, so a JSON file written later is neither read nor moved.
TEST_F(ConfigFiles, LegacyFileMigratesOnce) {
  write(dir / "config.json", legacy_json);
  const auto first = Config::load();
  ASSERT_TRUE(first.has_value()) << chain_of(first.error());
  EXPECT_EQ(read(dir / "config.toml"), migrated_toml);
  EXPECT_FALSE(fs::exists(dir / "config.json"));
  EXPECT_EQ(read(dir / "config.json.bak"), legacy_json);

  // A legacy file that comes back is not read again.
  write(dir / "config.json", "not json");
  const auto second = Config::load();
  ASSERT_TRUE(second.has_value()) << chain_of(second.error());
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(read(dir / "config.json"), "not json");
}

TEST_F(ConfigFiles, MigrationSucceedsWhenTheBackupCannotBeReplaced) {
  write(dir / "config.json", legacy_json);
  // A non-empty folder occupies the backup's path, so the legacy file cannot be moved there.
  fs::create_directories(dir / "config.json.bak" / "inside");
  const auto loaded = Config::load();
  // Loading still succeeds: the TOML is written and the legacy file stays where it was.
  ASSERT_TRUE(loaded.has_value()) << chain_of(loaded.error());
  EXPECT_EQ(loaded->username, "u");
  EXPECT_EQ(read(dir / "config.toml"), migrated_toml);
  EXPECT_EQ(read(dir / "config.json"), legacy_json);
}

// Every case starts from an emptied folder and loads twice, so a failed load must leave nothing
// behind that changes the next attempt, and must neither write config.toml nor a backup.
TEST_F(ConfigFiles, FailedLoadsSayWhatToFixAndChangeNoFile) {
  const std::string urls = "api_url = \"a\"\nim_broker_url = \"b\"\nbase_url = \"c\"\n";
  const std::string database = "[database]\npath = \"vesk.db\"\n";
  const struct {
    std::string name;
    // When both files are given, the TOML one is read and the legacy one is left alone; when a
    // folder stands where config.toml should be, the legacy file is not migrated.
    std::optional<std::string> toml;  // content of "config.toml", nullopt: absent
    std::optional<std::string> json;  // content of "config.json"
    bool toml_is_folder;
    std::string shown;  // the folder written as "{dir}"
  } cases[] = {
      {"invalid TOML", "api_url = ", legacy_json, false,
       "Failed to parse config file {dir}/config.toml: line 1: Error while parsing key-value pair: "
       "encountered end-of-file"},
      {"TOML without a section", urls + "mqtt_port = 1\n", std::nullopt, false,
       "Failed to parse config file {dir}/config.toml: missing field `database`"},
      {"no port", urls + database, std::nullopt, false,
       "Failed to parse config file {dir}/config.toml: missing field `mqtt_port`"},
      {"half a settings section",
       urls + "mqtt_port = 1\n" + database + "[ui_settings]\npanel_bg = true\n", std::nullopt,
       false, "Failed to parse config file {dir}/config.toml: missing field `transparent_bg`"},
      {"a port of the wrong type", urls + "mqtt_port = \"1883\"\n" + database, std::nullopt, false,
       "Failed to parse config file {dir}/config.toml: line 4: invalid type: string \"1883\", "
       "expected u16"},
      {"TOML that is not UTF-8", "api_url = \"\xFF\"", std::nullopt, false,
       "Failed to read config file {dir}/config.toml: stream did not contain valid UTF-8"},
      {"invalid legacy JSON", std::nullopt, R"({"api_url":"a"})", false,
       "Failed to parse legacy config file {dir}/config.json: line 1: missing field "
       "`im_broker_url`"},
      {"legacy JSON that is not UTF-8", std::nullopt, "{\"api_url\":\"\xC3\"}", false,
       "Failed to read legacy config file {dir}/config.json: stream did not contain valid UTF-8"},
      {"a folder where config.toml should be", std::nullopt, legacy_json, true,
       "Failed to read config file {dir}/config.toml: Is a directory"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (c.toml) write(dir / "config.toml", *c.toml);
    if (c.toml_is_folder) fs::create_directories(dir / "config.toml");
    if (c.json) write(dir / "config.json", *c.json);
    // A second attempt must fail with the same text, showing the first changed no file.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const auto loaded = Config::load();
      ASSERT_FALSE(loaded.has_value()) << c.name;
      EXPECT_EQ(shown(loaded.error(), dir), c.shown) << c.name;
    }
    if (c.toml) {
      EXPECT_EQ(read(dir / "config.toml"), *c.toml) << c.name;
    } else if (!c.toml_is_folder) {
      EXPECT_FALSE(fs::exists(dir / "config.toml")) << c.name;
    }
    if (c.json) {
      EXPECT_EQ(read(dir / "config.json"), *c.json) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir / "config.json.bak")) << c.name;
  }
}

// set_ui_settings stores the section in the record and saves the whole record; the section is
// written after the database section, following a blank line.
TEST_F(ConfigFiles, DisplaySettingsAreSavedAfterTheDatabaseSection) {
  Config config = Config::defaults();
  EXPECT_EQ(Config::get_ui_settings(config), std::nullopt);
  const UiSettingsConfig settings{true, false, "circle", true};
  ASSERT_TRUE(Config::set_ui_settings(config, settings).has_value());
  EXPECT_EQ(Config::get_ui_settings(config), settings);
  EXPECT_EQ(read(dir / "config.toml"), *Config::to_toml_string(Config::defaults()) +
                                           "\n[ui_settings]\ntransparent_bg = true\npanel_bg = "
                                           "false\nunchecked_symbol = \"circle\"\n"
                                           "done_to_bottom = true\n");
  EXPECT_EQ(Config::load().value(), config);

  // A save that fails keeps the section in the record and the old file on disk.
  fs::remove(dir / "config.toml");
  // A non-empty folder at the file's path makes the write fail.
  fs::create_directories(dir / "config.toml" / "inside");
  Config other = Config::defaults();
  const auto saved = Config::set_ui_settings(other, settings);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(shown(saved.error(), dir),
            "Failed to write config file {dir}/config.toml: Is a directory");
  // The record keeps the new section even though saving it failed.
  EXPECT_EQ(other.ui_settings, settings);

  // Text that is not valid UTF-8 is refused while serializing, before any write is tried.
  other.username = "\xFF";
  EXPECT_EQ(Config::save(other).error().to_string(),
            "Failed to serialize config: a text of the configuration is not valid UTF-8");
}

// The home folder is resolved again on every call, so each scoped environment change takes effect
// at once.
TEST_F(ConfigFiles, HomeFolderFromTheEnvironment) {
  TempDir profile;
  {
    ScopedEnv no_home("HOME", std::nullopt);
    ScopedEnv with_profile("USERPROFILE", profile.path().string());
    EXPECT_EQ(config_dir().value(), profile.path() / ".config" / "vesk");
    EXPECT_TRUE(fs::is_directory(profile.path() / ".config" / "vesk"));
  }
  {
    // A HOME value that is not UTF-8 is passed over for USERPROFILE.
    ScopedEnv bad_home("HOME", "/tmp/\xFF");
    ScopedEnv with_profile("USERPROFILE", profile.path().string());
    EXPECT_EQ(config_file_path().value(), profile.path() / ".config" / "vesk" / "config.toml");
  }
  // An empty or relative HOME is refused outright rather than falling back to USERPROFILE, as the
  // second case shows with USERPROFILE set.
  const struct {
    std::optional<std::string> home;
    std::optional<std::string> profile;
    std::string why;
  } refused[] = {
      {std::nullopt, std::nullopt, "HOME is not set"},
      {"", profile.path().string(), "HOME is empty"},
      {"relative/home", std::nullopt, "HOME is not an absolute path: relative/home"},
      {std::nullopt, "", "USERPROFILE is empty"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.why);
    ScopedEnv home_variable("HOME", c.home);
    ScopedEnv profile_variable("USERPROFILE", c.profile);
    // Each entry point returns the same two-step chain, naming the variable that failed.
    const std::string want = "Cannot determine home directory <- " + c.why;
    EXPECT_EQ(chain_of(config_dir().error()), want);
    EXPECT_EQ(chain_of(legacy_config_file_path().error()), want);
    EXPECT_EQ(chain_of(Config::load().error()), want);
    EXPECT_EQ(chain_of(Config::save(Config::defaults()).error()), want);
    EXPECT_EQ(chain_of(get_or_create_device_id().error()), want);
  }
  {
    // HOME names a regular file, so the folder below it cannot be created; load passes that error
    // on with the same text.
    ScopedEnv home_is_a_file("HOME", (home.path() / "file").string());
    write(home.path() / "file", "");
    const auto created = config_dir();
    ASSERT_FALSE(created.has_value());
    const std::string want = "Failed to create config directory " +
                             (home.path() / "file" / ".config" / "vesk").string() +
                             ": Not a directory";
    EXPECT_EQ(created.error().to_string(), want);
    EXPECT_EQ(Config::load().error().to_string(), want);
  }
}

TEST_F(ConfigFiles, DeviceIdIsCreatedOnceAndTrusted) {
  // The ID is "vesk_" followed by a lowercase UUID with version 4 and an RFC 4122 variant digit.
  const std::regex form("vesk_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const auto created = get_or_create_device_id();
  ASSERT_TRUE(created.has_value()) << chain_of(created.error());
  EXPECT_TRUE(std::regex_match(*created, form)) << *created;
  EXPECT_EQ(read(dir / "device_id"), *created);
  EXPECT_EQ(get_or_create_device_id().value(), *created);

  // Empty or blank contents are replaced by a fresh ID, which is also written back to the file.
  for (const std::string blank : {"", " \t\n", "\xE3\x80\x80"}) {
    write(dir / "device_id", blank);
    const auto renewed = get_or_create_device_id();
    ASSERT_TRUE(renewed.has_value());
    EXPECT_TRUE(std::regex_match(*renewed, form)) << *renewed;
    EXPECT_NE(*renewed, *created);
    EXPECT_EQ(read(dir / "device_id"), *renewed);
  }

  // Any other content is returned with surrounding white space trimmed, and the file itself is not
  // rewritten.
  write(dir / "device_id", "  any form at all \n");
  EXPECT_EQ(get_or_create_device_id().value(), "any form at all");
  EXPECT_EQ(read(dir / "device_id"), "  any form at all \n");

  // Contents that are not valid UTF-8 are an error rather than a reason to make a new ID.
  write(dir / "device_id", "\xFF");
  EXPECT_EQ(shown(get_or_create_device_id().error(), dir),
            "Failed to read device ID file {dir}/device_id: stream did not contain valid UTF-8");

  fs::remove(dir / "device_id");
  // A folder at the file's path is a read error too.
  fs::create_directories(dir / "device_id" / "inside");
  EXPECT_EQ(shown(get_or_create_device_id().error(), dir),
            "Failed to read device ID file {dir}/device_id: Is a directory");
}

}  // namespace
}  // namespace vesk::config
