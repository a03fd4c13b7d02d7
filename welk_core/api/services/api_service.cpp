/*
 * Logs a user in through the server's login endpoint and records the outcome. The reply's token
 * goes onto the API client, its profile fields become a user row upserted into the database, and
 * the credential is saved with a seven-day expiry. Each step runs only after the previous one
 * succeeds, so a refused reply changes nothing. A failed database write still leaves the token
 * set.
 */
#include "welk_core/api/services/api_service.hpp"

#include <fmt/format.h>

#include <optional>

#include "welk_core/services/user_services.hpp"

namespace welk_core::api::services {

namespace {

constexpr std::string_view login_path = "/api/v2/users_login";
// Seven days in seconds: 7 × 24 × 3600.
constexpr std::int64_t credential_lifetime_secs = 604800;

nlohmann::json to_json(const LoginRequest& request) {
  return {{"user_acc", request.user_acc}, {"user_password", request.user_password}};
}

// A member of the reply's `data` that is there only when it holds a string.
std::optional<std::string> string_member(const nlohmann::json& data, std::string_view name) {
  const auto it = data.find(name);
  // A member that is missing counts as absent, and so does one holding any other JSON type, null
  // or number included.
  if (it == data.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

ApiService ApiService::create(const ApiContext& context, core::DatabaseHandle database_handle,
                              std::string credential_path) {
  return ApiService(CredentialManager(std::move(credential_path)), context.client,
                    std::move(database_handle));
}

std::expected<entity::UserRow, ApiError> ApiService::login(std::string_view username,
                                                           std::string_view password,
                                                           const util::Clock& clock) {
  const LoginRequest request{std::string(username), std::string(password)};
  auto response = client_.post_form(login_path, to_json(request));
  if (!response) return std::unexpected(std::move(response.error()));

  // The comparison is exact, so "SUCCESS" is refused. A missing or null msg falls back to "Login
  // failed".
  if (response->status != "success") {
    return std::unexpected(ApiError::request(response->msg.value_or("Login failed")));
  }
  if (!response->data) return std::unexpected(ApiError::parse("No data in response"));
  const nlohmann::json& data = *response->data;
  // Data that is not an object, such as an array, counts as having no token.
  std::optional<std::string> token = data.is_object() ? string_member(data, "token") : std::nullopt;
  if (!token) return std::unexpected(ApiError::parse("No token in response"));

  // The token is set before the row is stored, so a database failure below still leaves the client
  // holding it.
  client_.set_token(*token);

  // Nick name and address fall back to the account name when absent. The other optional fields
  // stay empty.
  entity::UserRow row{
      .user_nick_name = string_member(data, "user_nick_name").value_or(request.user_acc),
      .user_addr = string_member(data, "user_addr").value_or(request.user_acc),
      .user_avatar_url = string_member(data, "user_avatar_url"),
      .user_acc = request.user_acc,
      .user_password = request.user_password,
      .user_gender = string_member(data, "user_gender"),
      .user_sign = string_member(data, "user_sign"),
      .client_id = string_member(data, "client_id"),
  };
  auto stored = welk_core::services::upsert_user(database_handle_, row);
  if (!stored) {
    return std::unexpected(
        ApiError::parse(fmt::format("Failed to store user: {}", stored.error().to_string())));
  }

  const std::int64_t now = clock();
  // A credential that cannot be written does not fail the login.
  (void)credential_store_.save(CredentialData{
      .username = request.user_acc,
      .password = request.user_password,
      .token = std::move(*token),
      .created_at = now,
      .expires_at = now + credential_lifetime_secs,
  });
  return std::move(*stored);
}

}  // namespace welk_core::api::services
