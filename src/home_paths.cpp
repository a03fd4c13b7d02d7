#include "src/home_paths.hpp"

#include <cstdlib>

#include "vesk/config/config_files.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk_module {
namespace {

std::string vesk_folder() {
  const auto home = vesk::config::home_dir();
  return (home ? home->string() : std::string(".")) + "/.config/vesk";
}

}  // namespace

std::optional<std::string> environment_text(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || !welk_core::util::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::string default_database_path() { return vesk_folder() + "/vesk.db"; }
std::string default_credential_path() { return vesk_folder() + "/credential"; }
std::string default_log_path() { return vesk_folder() + "/vesk.log"; }

}  // namespace vesk_module
