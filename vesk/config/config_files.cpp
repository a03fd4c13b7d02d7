/*
 * Locates the per-user config folder under the home directory, creating it on every lookup, and
 * reads and writes the config file and device id there. `Config::load` prefers "config.toml",
 * falls back to migrating "config.json", and otherwise saves and returns the defaults. Each
 * failing step is wrapped in a `ConfigError` that names the step and its file. Files are written
 * through the atomic file writer, and text read back must be valid UTF-8.
 */
#include "vesk/config/config_files.hpp"

#include "vesk/config/config.hpp"
#include "welk_core/util/atomic_file.hpp"
#include "welk_core/util/private_files.hpp"
#include "welk_core/util/utf8.hpp"
#include "welk_core/util/uuid.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <optional>

namespace vesk::config {

namespace fs = std::filesystem;

namespace {

// A variable's value when it is set and valid UTF-8.
std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and a non-UTF-8 value are treated alike, so `home_dir` moves on to the next
  // name.
  if (value == nullptr || !welk_core::util::is_valid_utf8(value)) return std::nullopt;
  return value;
}

// The whole file as UTF-8 text; `step` names the read in the error.
std::expected<std::string, ConfigError> read_text(const fs::path& path, const char* step) {
  auto content = welk_core::util::read_whole_file(path);
  if (!content) return std::unexpected(ConfigError::wrap(step, content.error().message(), path));
  if (!welk_core::util::is_valid_utf8(*content)) {
    // The UTF-8 check runs after the read so that the error names the file.
    return std::unexpected(ConfigError::wrap(step, "stream did not contain valid UTF-8", path));
  }
  return std::move(*content);
}

// "config.json" converted and saved as "config.toml", then set aside; nullopt without it.
std::expected<std::optional<Config>, ConfigError> migrate_legacy_config() {
  const auto legacy_path = legacy_config_file_path();
  if (!legacy_path) return std::unexpected(legacy_path.error());
  // When the legacy file is not reported readable, there is nothing to migrate, and `load` goes on
  // to the defaults.
  if (!welk_core::util::file_status_readable(*legacy_path)) return std::nullopt;

  const auto text = read_text(*legacy_path, "Failed to read legacy config file");
  if (!text) return std::unexpected(text.error());
  const auto legacy = LegacyConfig::from_json_str(*text);
  if (!legacy) {
    return std::unexpected(
        ConfigError::wrap("Failed to parse legacy config file", legacy.error(), *legacy_path));
  }
  Config config = Config::from_legacy(*legacy);
  // The new file is saved before the old one is renamed, so a failed save leaves "config.json" in
  // place, and the next load tries the migration again.
  if (auto saved = Config::save(config); !saved) return std::unexpected(saved.error());

  // Only a convenience: "config.toml" now exists and is read first, so a failed rename is harmless.
  fs::path backup = *legacy_path;
  // "config.json" becomes "config.json.bak".
  backup.replace_extension("json.bak");
  std::error_code ignored;
  fs::rename(*legacy_path, backup, ignored);
  return config;
}

}  // namespace

std::expected<fs::path, ConfigError> home_dir() {
  const auto refused = [](std::string why) {
    return std::unexpected(ConfigError::wrap("Cannot determine home directory", std::move(why)));
  };
  // HOME is tried before USERPROFILE. Only an unset or non-UTF-8 HOME moves on; a HOME that is
  // empty or relative is refused, even when USERPROFILE is set.
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const auto home = environment_text(name);
    if (!home) continue;
    // Else the files would land in the current folder, or at the top of the file system.
    if (home->empty()) return refused(fmt::format("{} is empty", name));
    if (!fs::path(*home).is_absolute())
      return refused(fmt::format("{} is not an absolute path: {}", name, *home));
    return fs::path(*home);
  }
  // This is reached when neither variable gave a UTF-8 value, though the text names only HOME.
  return refused("HOME is not set");
}

std::expected<fs::path, ConfigError> config_dir() {
  const auto home = home_dir();
  if (!home) return std::unexpected(home.error());

  fs::path dir = *home / ".config" / "vesk";
  // Each path lookup creates the folder, so even a plain load creates ".config/vesk" under the
  // home directory.
  if (auto made = welk_core::util::make_private_folders(dir); !made) {
    return std::unexpected(
        ConfigError::wrap("Failed to create config directory", made.error().message(), dir));
  }
  return dir;
}

std::expected<fs::path, ConfigError> config_file_path() {
  auto dir = config_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / "config.toml";
}

std::expected<fs::path, ConfigError> legacy_config_file_path() {
  auto dir = config_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir / "config.json";
}

std::expected<Config, ConfigError> Config::load() {
  const auto path = config_file_path();
  if (!path) return std::unexpected(path.error());

  // When "config.toml" is readable, a read or parse failure is returned as is; no migration and no
  // defaults are attempted.
  if (welk_core::util::file_status_readable(*path)) {
    const auto text = read_text(*path, "Failed to read config file");
    if (!text) return std::unexpected(text.error());
    auto config = Config::from_toml_str(*text);
    if (!config) {
      return std::unexpected(
          ConfigError::wrap("Failed to parse config file", config.error(), *path));
    }
    return std::move(*config);
  }

  auto migrated = migrate_legacy_config();
  if (!migrated) return std::unexpected(migrated.error());
  if (*migrated) return std::move(**migrated);

  Config defaults = Config::defaults();
  // The defaults are written, so the next load reads them from the file.
  if (auto saved = Config::save(defaults); !saved) return std::unexpected(saved.error());
  return defaults;
}

std::expected<void, ConfigError> Config::save(const Config& config) {
  const auto dir = config_dir();
  if (!dir) return std::unexpected(dir.error());
  const auto text = Config::to_toml_string(config);
  if (!text) return std::unexpected(ConfigError::wrap("Failed to serialize config", text.error()));
  const fs::path path = *dir / "config.toml";
  if (auto written = welk_core::util::write_file_atomically(path, *text); !written) {
    return std::unexpected(
        ConfigError::wrap("Failed to write config file", written.error().message(), path));
  }
  return {};
}

std::optional<UiSettingsConfig> Config::get_ui_settings(const Config& config) {
  return config.ui_settings;
}

std::expected<void, ConfigError> Config::set_ui_settings(Config& config,
                                                         const UiSettingsConfig& settings) {
  config.ui_settings = settings;
  return Config::save(config);
}

std::expected<std::string, ConfigError> get_or_create_device_id() {
  const auto dir = config_dir();
  if (!dir) return std::unexpected(dir.error());
  const fs::path path = *dir / "device_id";

  if (welk_core::util::file_status_readable(path)) {
    const auto text = read_text(path, "Failed to read device ID file");
    if (!text) return std::unexpected(text.error());
    // Surrounding whitespace is trimmed. An empty or whitespace-only file gets a new id written
    // over it.
    const std::string_view id = welk_core::util::trim_unicode_whitespace(*text);
    if (!id.empty()) return std::string(id);
  }

  // The new id is "vesk_" followed by a version 4 UUID, and it is returned only once it has been
  // written.
  std::string id = "vesk_" + welk_core::util::new_uuid_v4();
  if (auto written = welk_core::util::write_file_atomically(path, id); !written) {
    return std::unexpected(
        ConfigError::wrap("Failed to write device ID file", written.error().message(), path));
  }
  return id;
}

}  // namespace vesk::config
