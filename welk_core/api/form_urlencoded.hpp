#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace welk_core::api {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded as browsers write it: a space becomes "+", only
// ASCII letters, digits and "*-._" stay as they are, every other byte is "%XX".
std::string form_urlencode(const FormFields& fields);

}  // namespace welk_core::api
