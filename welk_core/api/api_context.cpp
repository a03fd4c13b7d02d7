/*
 * Builds an ApiContext from a server address. It derives the endpoints, creates a client with a
 * 30-second time-out, and prints the server string as given together with the resulting login URL
 * on standard output.
 */
#include "welk_core/api/api_context.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace welk_core::api {

ApiContext ApiContext::with_credentials(std::string_view server, const core::DatabaseHandle&,
                                        std::string_view) {
  ServerEndpoints endpoints = ServerEndpoints::from_server(server);
  ApiClient client = ApiClient::create({endpoints.api_base_url, 30});
  fmt::print("API initialized with credentials for base URL: {}\n", server);
  fmt::print("login url: {}/api/{}/users_login\n", endpoints.api_base_url, "v2");
  std::fflush(stdout);
  return {std::move(endpoints), std::move(client)};
}

}  // namespace welk_core::api
