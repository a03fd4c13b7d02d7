#include "welk_core/api/api_response.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace welk_core::api {
namespace {

using ::testing::HasSubstr;

TEST(ApiResponse, ReadsTheEnvelope) {
  const struct {
    std::string text;
    std::string status;
    std::optional<std::string> msg;
    std::optional<nlohmann::json> data;
  } cases[] = {
      {R"( {"data":{"token":"t"},"other":[{"x":null}],"status":"success","msg":"ok"} )",
       "success", "ok", nlohmann::json{{"token", "t"}}},
      {"\t\r\n{\"status\":\"error\",\"msg\":null,\"data\":null}\n", "error", std::nullopt,
       std::nullopt},
      {R"({"status":""})", "", std::nullopt, std::nullopt},
      {R"(["success","m",[1,2]])", "success", "m", nlohmann::json::array({1, 2})},
      {R"({"status":"s","data":0})", "s", std::nullopt, nlohmann::json(0)},
  };
  for (const auto& c : cases) {
    const auto response = parse_api_response(c.text);
    ASSERT_TRUE(response.has_value()) << c.text << ": " << response.error();
    EXPECT_EQ(response->status, c.status) << c.text;
    EXPECT_EQ(response->msg, c.msg) << c.text;
    EXPECT_EQ(response->data, c.data) << c.text;
  }
}

TEST(ApiResponse, RefusesWhatIsNotAnEnvelope) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", ""},
      {R"({"status":"success"} x)", ""},
      {R"({"msg":"m","data":{}})", "missing field `status`"},
      {R"({"status":"a","msg":"m","status":"b"})", "duplicate field `status`"},
      {R"({"status":"a","msg":"m","msg":null})", "duplicate field `msg`"},
      {R"(["success",null])", "struct ApiResponse with 3 elements"},
      {R"(["success",null,null,null])", ""},
      {"42", "struct ApiResponse"},
      {R"({"status":1})", "a string"},
      {R"({"status":"s","msg":{}})", "a string"},
  };
  for (const auto& c : cases) {
    const auto response = parse_api_response(c.text);
    ASSERT_FALSE(response.has_value()) << c.text;
    EXPECT_THAT(response.error(), HasSubstr(c.error)) << c.text;
  }
}

}  // namespace
}  // namespace welk_core::api
