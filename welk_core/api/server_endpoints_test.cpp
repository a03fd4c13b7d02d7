#include "welk_core/api/server_endpoints.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace welk_core::api
