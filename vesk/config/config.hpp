#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "vesk/config/config_error.hpp"

namespace vesk::config {

// Host name of the account and broker server, without scheme, port or path.
inline constexpr std::string_view api_host = "api.vesk.example";

std::string default_database_path();

struct DatabaseConfig {
  std::string path;
  bool operator==(const DatabaseConfig&) const = default;
};

struct UiSettingsConfig {
  bool transparent_bg = false;
  bool panel_bg = false;
  std::string unchecked_symbol;  // "circle" shows the circle; any other text the square
  bool done_to_bottom = false;
  bool operator==(const UiSettingsConfig&) const = default;
};

// The older JSON settings file.
struct LegacyConfig {
  std::string api_url;
  std::string im_broker_url;
  std::uint16_t mqtt_port = 0;
  std::string base_url;
  std::optional<std::string> username;
  bool operator==(const LegacyConfig&) const = default;

  // Reading errors carry the reader's message and the fault's place, and no cause.
  static std::expected<LegacyConfig, ConfigError> from_json_str(std::string_view text);
};

// "config.toml". Texts are kept as written: nothing is checked beyond its type.
struct Config {
  std::string api_url;
  std::string im_broker_url;
  std::uint16_t mqtt_port = 0;
  std::string base_url;
  std::optional<std::string> username;
  DatabaseConfig database;
  std::optional<std::string> device_id;
  std::optional<UiSettingsConfig> ui_settings;
  bool operator==(const Config&) const = default;

  static Config defaults();
  static Config from_legacy(const LegacyConfig& legacy);

  // Reading errors carry the reader's message and the fault's place, and no cause.
  static std::expected<Config, ConfigError> from_toml_str(std::string_view text);
  // Fails only for a text that is not UTF-8, which TOML cannot hold.
  static std::expected<std::string, ConfigError> to_toml_string(const Config& config);

  // On disk (config_files.cpp). Load reads "config.toml"; without it, it migrates "config.json"
  // once, or writes and returns the defaults.
  static std::expected<Config, ConfigError> load();
  static std::expected<void, ConfigError> save(const Config& config);
  // The display settings section. (`ui_settings` is the field, so the getter has a prefix.)
  static std::optional<UiSettingsConfig> get_ui_settings(const Config& config);
  // Stores the section in `config` (kept even when saving fails) and saves it.
  static std::expected<void, ConfigError> set_ui_settings(Config& config,
                                                          const UiSettingsConfig& settings);
};

}  // namespace vesk::config
