#pragma once

#include <string_view>

#include "welk_core/api/client.hpp"
#include "welk_core/api/server_endpoints.hpp"
#include "welk_core/core/database_handle.hpp"

namespace welk_core::api {

struct ApiContext {
  ServerEndpoints endpoints;
  ApiClient client;

  // Derives the endpoints from `server`, builds the client (30-second time-out) and
  // announces both on standard output. The database handle and the credential path are
  // not kept: `ApiService::create` is given them again.
  static ApiContext with_credentials(std::string_view server, const core::DatabaseHandle&,
                                     std::string_view credential_path);
};

}  // namespace welk_core::api
