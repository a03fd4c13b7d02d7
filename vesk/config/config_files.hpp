#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "vesk/config/config_error.hpp"

namespace vesk::config {

// HOME, else USERPROFILE, whichever is set and UTF-8 first; refused when that one is empty or
// not an absolute path, and when neither is set, with the variable named. Nothing is cached:
// every call reads the environment again.
std::expected<std::filesystem::path, ConfigError> home_dir();
// "{home_dir()}/.config/vesk", created when missing.
std::expected<std::filesystem::path, ConfigError> config_dir();
std::expected<std::filesystem::path, ConfigError> config_file_path();
std::expected<std::filesystem::path, ConfigError> legacy_config_file_path();

// The id of this device, "vesk_" and a random UUID, kept in "device_id" in the configuration
// folder. An existing file is trusted whatever it holds, unless it is blank.
std::expected<std::string, ConfigError> get_or_create_device_id();

}  // namespace vesk::config
