/*
 * Builds the default paths of the database, credential and log files under the home's .config/vesk
 * folder, and reads environment variables only when their value is valid UTF-8.
 */
#include "src/home_paths.hpp"

#include <cstdlib>

#include "vesk/config/config_files.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk_module {
namespace {

// When there is no home folder, the result is that error's text rather than a path.
std::expected<std::string, std::string> vesk_file(const char* name) {
  const auto home = vesk::config::home_dir();
  if (!home) return std::unexpected(home.error().to_string());
  return (*home / ".config" / "vesk" / name).string();
}

}  // namespace

std::optional<std::string> environment_text(const char* variable) {
  const char* value = std::getenv(variable);
  // Callers cannot tell an unset variable from one that is not valid UTF-8: both give nullopt.
  if (value == nullptr || !welk_core::util::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::expected<std::string, std::string> default_database_path() { return vesk_file("vesk.db"); }
std::expected<std::string, std::string> default_credential_path() {
  return vesk_file("credential");
}
std::expected<std::string, std::string> default_log_path() { return vesk_file("vesk.log"); }

}  // namespace vesk_module
