/*
 * Writes a Config as TOML text: top-level keys first, then a [database] table, then a
 * [ui_settings] table only when those settings are present. Every text value goes through
 * basic_string, which throws NotUtf8 on invalid UTF-8. to_toml_string catches that and returns a
 * ConfigError instead of partial text. Absent username or device_id lines are left out.
 */
#include "vesk/config/config.hpp"

#include "welk_core/util/utf8.hpp"

#include <fmt/format.h>

namespace vesk::config {

namespace {

// Thrown only by basic_string and caught only in to_toml_string.
struct NotUtf8 {};

// A TOML basic string: quotes, backslashes and control characters escaped, the rest as it is.
std::string basic_string(std::string_view text) {
  if (!welk_core::util::is_valid_utf8(text)) throw NotUtf8{};
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
  return out + '"';
}

void line(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += " = ";
  out += value;
  out += '\n';
}

std::string_view boolean(bool value) { return value ? "true" : "false"; }

}  // namespace

std::expected<std::string, ConfigError> Config::to_toml_string(const Config& config) {
  std::string out;
  try {
    line(out, "api_url", basic_string(config.api_url));
    line(out, "im_broker_url", basic_string(config.im_broker_url));
    line(out, "mqtt_port", std::to_string(config.mqtt_port));
    line(out, "base_url", basic_string(config.base_url));
    if (config.username) line(out, "username", basic_string(*config.username));
    if (config.device_id) line(out, "device_id", basic_string(*config.device_id));
    // Every top-level key must come before this header, since TOML puts later bare keys into the
    // last table opened.
    out += "\n[database]\n";
    line(out, "path", basic_string(config.database.path));
    if (const auto& ui = config.ui_settings) {
      out += "\n[ui_settings]\n";
      line(out, "transparent_bg", boolean(ui->transparent_bg));
      line(out, "panel_bg", boolean(ui->panel_bg));
      line(out, "unchecked_symbol", basic_string(ui->unchecked_symbol));
      line(out, "done_to_bottom", boolean(ui->done_to_bottom));
    }
  } catch (const NotUtf8&) {
    // Whatever was already written to out is dropped.
    return std::unexpected(ConfigError("a text of the configuration is not valid UTF-8"));
  }
  return out;
}

}  // namespace vesk::config
