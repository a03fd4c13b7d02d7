/*
 * Implements ApiClient. create puts the settings, an HttpClient and an empty token slot behind
 * shared pointers, so every copy uses the same three. post_form turns the string members of a JSON
 * object into a form body and adds the bearer token read under a shared lock. It then posts the
 * form and parses the reply as an envelope, whatever the HTTP status.
 */
#include "welk_core/api/client.hpp"

#include <fmt/format.h>

#include <mutex>
#include <vector>

#include "welk_core/api/form_urlencoded.hpp"
#include "welk_core/util/utf8.hpp"

namespace welk_core::api {

namespace {

// Control characters (other than tab) would break the request head apart.
bool is_valid_header_value(std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

ApiClient ApiClient::create(ApiClientConfig config) {
  auto http_client = std::make_shared<const HttpClient>(config.timeout_secs);
  return ApiClient(std::make_shared<const ApiClientConfig>(std::move(config)),
                   std::move(http_client), std::make_shared<TokenSlot>());
}

std::string ApiClient::url(std::string_view path) const {
  return fmt::format("{}{}", config_->api_base_url, path);
}

std::optional<std::string> ApiClient::current_token() const {
  // A shared lock lets readers on several threads proceed together, while set_token takes the
  // exclusive lock.
  std::shared_lock lock(token_slot_->mutex);
  return token_slot_->token;
}

void ApiClient::set_token(std::string token) {
  std::unique_lock lock(token_slot_->mutex);
  token_slot_->token = std::move(token);
}

std::expected<ApiResponse, ApiError> ApiClient::post_form(std::string_view path,
                                                          const nlohmann::json& body) const {
  // nlohmann::json keeps object members in ascending byte order of their names.
  FormFields fields;
  if (body.is_object()) {
    for (const auto& [name, value] : body.items()) {
      // Numbers, booleans, null and nested values are dropped without error.
      if (value.is_string()) fields.emplace_back(name, value.get<std::string>());
    }
  }

  std::vector<std::string> headers{"Content-Type: application/x-www-form-urlencoded"};
  if (const std::optional<std::string> token = current_token()) {
    // A token such as "tok\r\nX-Injected: 1" is refused here, before any connection is made.
    if (!is_valid_header_value(*token)) {
      return std::unexpected(ApiError::request("invalid value for the Authorization header"));
    }
    headers.push_back(fmt::format("Authorization: Bearer {}", *token));
  }

  // The HTTP status is not checked; only the body decides success.
  auto reply = http_client_->post(url(path), form_urlencode(fields), headers);
  if (!reply) {
    // body_unreadable marks a failure after the reply head arrived, which becomes Parse; failures
    // before that stay Request.
    return std::unexpected(reply.error().body_unreadable ? ApiError::parse(reply.error().text)
                                                         : ApiError::request(reply.error().text));
  }
  // Invalid UTF-8 is replaced before parsing, so a stray 0xFF byte becomes U+FFFD instead of a
  // parse failure.
  auto response = parse_api_response(util::to_valid_utf8(*reply));
  if (!response) return std::unexpected(ApiError::parse(response.error()));
  return std::move(*response);
}

}  // namespace welk_core::api
