#pragma once

#include <string_view>

#include "welk_core/api/client.hpp"
#include "welk_core/api/server_endpoints.hpp"

namespace welk_core::api {

struct ApiContext {
  ServerEndpoints endpoints;
  ApiClient client;

  // Derives the endpoints from `server`, builds the client (30-second time-out) and
  // announces both on standard output.
  static ApiContext with_credentials(std::string_view server);
};

}  // namespace welk_core::api
