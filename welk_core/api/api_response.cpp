/*
 * Parses an API reply envelope through the generic JSON reader by registering ApiResponse's three
 * members under their JSON names, and turns the reader's error into its text.
 */
#include "welk_core/api/api_response.hpp"

#include "welk_core/util/json_reader.hpp"

namespace welk_core::util {

template <>
struct JsonRecord<api::ApiResponse> {
  static constexpr std::string_view name = "ApiResponse";
  // The field order also defines the array form, [status, msg, data], which the reader accepts in
  // place of an object.
  static constexpr auto fields = std::tuple{json_field("status", &api::ApiResponse::status),
                                            json_field("msg", &api::ApiResponse::msg),
                                            json_field("data", &api::ApiResponse::data)};
};

}  // namespace welk_core::util

namespace welk_core::api {

std::expected<ApiResponse, std::string> parse_api_response(std::string_view text) {
  auto response = util::parse_json<ApiResponse>(text);
  if (!response) return std::unexpected(response.error().to_string());
  return std::move(*response);
}

}  // namespace welk_core::api
