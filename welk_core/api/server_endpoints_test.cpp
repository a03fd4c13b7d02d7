#include "welk_core/api/server_endpoints.hpp"

#include <gtest/gtest.h>

#include "welk_core/api/api_context.hpp"

namespace welk_core::api {
namespace {

TEST(ServerEndpoints, BaseUrlFollowsTheSchemeRule) {
  const struct {
    std::string server;
    std::string base;
  } cases[] = {
      {"https://vesk.example///", "https://vesk.example"},
      {"http://127.0.0.1:8080/api/", "http://127.0.0.1:8080/api"},
      {"http://", "http:"},
      {"https://", "https:"},
      {"vesk.example", "https://vesk.example"},
      {"vesk.example/", "https://vesk.example"},
      {"HTTP://vesk.example", "https://HTTP://vesk.example"},
      {"http:/x", "https://http:/x"},
      {"", "https://"},
  };
  for (const auto& c : cases) {
    const ServerEndpoints endpoints = ServerEndpoints::from_server(c.server);
    EXPECT_EQ(endpoints.api_base_url, c.base) << c.server;
    EXPECT_TRUE(endpoints.use_api_v2);
  }
}

TEST(ServerEndpoints, FromHostDropsRepeatedSchemes) {
  EXPECT_EQ(ServerEndpoints::from_host("http://http://https://vesk.example//").api_base_url,
            "https://vesk.example");
}

TEST(ApiContext, PrintsTheServerAsGivenAndTheLoginUrl) {
  ::testing::internal::CaptureStdout();
  const ApiContext context = ApiContext::with_credentials("http://127.0.0.1:9/base//");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "API initialized with credentials for base URL: http://127.0.0.1:9/base//\n"
            "login url: http://127.0.0.1:9/base/api/v2/users_login\n");
  EXPECT_EQ(context.client.config().api_base_url, "http://127.0.0.1:9/base");
  EXPECT_EQ(context.client.config().timeout_secs, 30u);
  EXPECT_EQ(context.client.url("/api/v2/users_login"),
            "http://127.0.0.1:9/base/api/v2/users_login");
}

TEST(ApiError, DisplayTexts) {
  EXPECT_EQ(ApiError::request("boom").to_string(), "Request failed: boom");
  EXPECT_EQ(ApiError::http(503).to_string(), "HTTP error: 503");
  EXPECT_EQ(ApiError::parse("bad").to_string(), "Parse error: bad");
  EXPECT_EQ(ApiError::unauthorized().to_string(), "Unauthorized");
}

}  // namespace
}  // namespace welk_core::api
