#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "welk_core/api/api_context.hpp"
#include "welk_core/api/api_error.hpp"
#include "welk_core/api/client.hpp"
#include "welk_core/api/credential_manager.hpp"
#include "welk_core/core/database_handle.hpp"
#include "welk_core/entity/users_talmek.hpp"
#include "welk_core/util/clock.hpp"

namespace welk_core::api::services {

// The form of the login request.
struct LoginRequest {
  std::string user_acc;
  std::string user_password;
};

// What a login runs on: the API client, the board database and the credential store.
class ApiService {
 public:
  // Validates and opens nothing; the client is a copy sharing the context's token.
  static ApiService create(const ApiContext& context, core::DatabaseHandle database_handle,
                           std::string credential_path);

  // Posts the login form; on success keeps the token, stores the user row and saves the
  // credential (seven days valid; a failed save is ignored). Returns the stored row.
  std::expected<entity::UserRow, ApiError> login(std::string_view username,
                                                 std::string_view password,
                                                 const util::Clock& clock = util::unix_now);

  const ApiClient& client() const { return client_; }

 private:
  ApiService(CredentialManager credential_store, ApiClient client,
             core::DatabaseHandle database_handle)
      : credential_store_(std::move(credential_store)),
        client_(std::move(client)),
        database_handle_(std::move(database_handle)) {}

  CredentialManager credential_store_;
  ApiClient client_;
  core::DatabaseHandle database_handle_;
};

}  // namespace welk_core::api::services
