#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace welk_core::api {

// The envelope of every API reply.
struct ApiResponse {
  std::string status;                  // "success" marks success
  std::optional<std::string> msg;      // null counts as absent
  std::optional<nlohmann::json> data;  // null counts as absent
};

// Reads the reply text; the error is the JSON reader's text.
std::expected<ApiResponse, std::string> parse_api_response(std::string_view text);

}  // namespace welk_core::api
