#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "welk_core/api/api_error.hpp"
#include "welk_core/api/api_response.hpp"
#include "welk_core/api/http_client.hpp"

namespace welk_core::api {

struct ApiClientConfig {
  std::string api_base_url;
  std::uint64_t timeout_secs = 30;  // whole request
};

// The server's HTTP API. Copies share the settings, the HTTP client and the bearer token.
class ApiClient {
 public:
  static ApiClient create(ApiClientConfig config);

  // The base URL immediately followed by `path` (which begins with "/").
  std::string url(std::string_view path) const;

  std::optional<std::string> current_token() const;
  void set_token(std::string token);

  // POSTs the string members of `body` as a form (ascending member names; members of
  // other kinds are left out) and reads the reply as an `ApiResponse`, whatever its
  // HTTP status. A failure before the reply head is `Request`, any later one `Parse`.
  std::expected<ApiResponse, ApiError> post_form(std::string_view path,
                                                 const nlohmann::json& body) const;

  const ApiClientConfig& config() const { return *config_; }

 private:
  struct TokenSlot {
    mutable std::shared_mutex mutex;
    std::optional<std::string> token;
  };

  ApiClient(std::shared_ptr<const ApiClientConfig> config,
            std::shared_ptr<const HttpClient> http_client, std::shared_ptr<TokenSlot> token_slot)
      : config_(std::move(config)),
        http_client_(std::move(http_client)),
        token_slot_(std::move(token_slot)) {}

  std::shared_ptr<const ApiClientConfig> config_;
  std::shared_ptr<const HttpClient> http_client_;
  std::shared_ptr<TokenSlot> token_slot_;
};

}  // namespace welk_core::api
