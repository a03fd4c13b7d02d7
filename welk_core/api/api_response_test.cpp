/*
 * Checks which texts the envelope reader accepts, with the values it extracts, and the exact error
 * text for those it refuses.
 */
#include "welk_core/api/api_response.hpp"

#include <gtest/gtest.h>

namespace welk_core::api {
namespace {

// Unknown members are skipped and surrounding whitespace is allowed. A null or missing msg or data
// reads as absent, an empty status is accepted, and a three-element array fills status, msg and
// data in that order.
TEST(ApiResponse, ReadsTheEnvelope) {
  const struct {
    std::string text;
    std::string status;
    std::optional<std::string> msg;
    std::optional<nlohmann::json> data;
  } cases[] = {
      {R"( {"data":{"token":"t"},"other":[{"x":null}],"status":"success","msg":"ok"} )", "success",
       "ok", nlohmann::json{{"token", "t"}}},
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

// Each error ends with a 1-based line and a column, and empty input reports column 0. A duplicate
// member is refused even when its second value is null. An array must have exactly three elements:
// two report an invalid length, and four report trailing characters at the fourth.
TEST(ApiResponse, RefusesWhatIsNotAnEnvelope) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"status":"success"} x)", "trailing characters at line 1 column 22"},
      {R"({"msg":"m","data":{}})", "missing field `status` at line 1 column 21"},
      {R"({"status":"a","msg":"m","status":"b"})", "duplicate field `status` at line 1 column 32"},
      {R"({"status":"a","msg":"m","msg":null})", "duplicate field `msg` at line 1 column 29"},
      {R"(["success",null])",
       "invalid length 2, expected struct ApiResponse with 3 elements at line 1 column 16"},
      {R"(["success",null,null,null])", "trailing characters at line 1 column 22"},
      {"42", "invalid type: integer `42`, expected struct ApiResponse at line 1 column 2"},
      {R"({"status":1})", "invalid type: integer `1`, expected a string at line 1 column 11"},
      {R"({"status":"s","msg":{}})", "invalid type: map, expected a string at line 1 column 20"},
  };
  for (const auto& c : cases) {
    const auto response = parse_api_response(c.text);
    ASSERT_FALSE(response.has_value()) << c.text;
    EXPECT_EQ(response.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace welk_core::api
