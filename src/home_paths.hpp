#pragma once

#include <optional>
#include <string>

namespace vesk_module {

// The variable's value when it is set and valid UTF-8.
std::optional<std::string> environment_text(const char* variable);

// The files under "{home}/.config/vesk", home being HOME, else USERPROFILE, else ".".
std::string default_database_path();
std::string default_credential_path();
std::string default_log_path();

}  // namespace vesk_module
