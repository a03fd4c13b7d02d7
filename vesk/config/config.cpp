/*
 * Builds `Config` values, either from built-in defaults or from an older `LegacyConfig`, and reads
 * a `LegacyConfig` from JSON text through the field list declared here for the JSON reader.
 */
#include "vesk/config/config.hpp"

#include "welk_core/util/json_reader.hpp"

#include <fmt/format.h>

namespace welk_core::util {

// Pairs each JSON key with the `LegacyConfig` member that `parse_json` fills from it.
template <>
struct JsonRecord<vesk::config::LegacyConfig> {
  using L = vesk::config::LegacyConfig;
  static constexpr std::string_view name = "LegacyConfig";
  static constexpr auto fields =
      std::tuple{json_field("api_url", &L::api_url), json_field("im_broker_url", &L::im_broker_url),
                 json_field("mqtt_port", &L::mqtt_port), json_field("base_url", &L::base_url),
                 json_field("username", &L::username)};
};

}  // namespace welk_core::util

namespace vesk::config {

// A relative path, so it resolves against the process's current folder.
std::string default_database_path() { return "vesk.db"; }

Config Config::defaults() {
  Config config;
  config.api_url = fmt::format("http://{}/api/v1", api_host);
  config.im_broker_url = std::string(api_host);
  config.mqtt_port = 1883;
  config.base_url = fmt::format("https://{}", api_host);
  config.database.path = default_database_path();
  return config;
}

Config Config::from_legacy(const LegacyConfig& legacy) {
  Config config;
  config.api_url = legacy.api_url;
  config.im_broker_url = legacy.im_broker_url;
  config.mqtt_port = legacy.mqtt_port;
  config.base_url = legacy.base_url;
  config.username = legacy.username;
  // The JSON file carries no database path, so a migrated config gets the default one; `device_id`
  // and `ui_settings` stay empty.
  config.database.path = default_database_path();
  return config;
}

std::expected<LegacyConfig, ConfigError> LegacyConfig::from_json_str(std::string_view text) {
  auto legacy = welk_core::util::parse_json<LegacyConfig>(text);
  if (!legacy) {
    const auto& error = legacy.error();
    // Only the reader's message, line and column are kept, with no cause.
    return std::unexpected(ConfigError(error.message, error.line, error.column));
  }
  return std::move(*legacy);
}

}  // namespace vesk::config
