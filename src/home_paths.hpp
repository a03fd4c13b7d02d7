#pragma once

#include <expected>
#include <optional>
#include <string>

namespace vesk_module {

// The variable's value when it is set and valid UTF-8.
std::optional<std::string> environment_text(const char* variable);

// The files under "{home}/.config/vesk" (vesk::config::home_dir), or why there is no home:
// without one nothing is created anywhere.
std::expected<std::string, std::string> default_database_path();
std::expected<std::string, std::string> default_credential_path();
std::expected<std::string, std::string> default_log_path();

}  // namespace vesk_module
