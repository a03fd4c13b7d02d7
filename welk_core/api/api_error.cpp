/*
 * Formats an ApiError for display. Request and parse errors show their text, HTTP errors show
 * their status code, and unauthorized errors show a fixed word.
 */
#include "welk_core/api/api_error.hpp"

#include <fmt/format.h>

namespace welk_core::api {

std::string ApiError::to_string() const {
  switch (kind) {
    case Kind::Request: return fmt::format("Request failed: {}", text);
    case Kind::Http: return fmt::format("HTTP error: {}", status);
    case Kind::Parse: return fmt::format("Parse error: {}", text);
    case Kind::Unauthorized: return "Unauthorized";
  }
  return {};
}

}  // namespace welk_core::api
