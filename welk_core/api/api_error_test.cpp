/*
 * Checks the display text of each of the four error kinds, each built through its named
 * constructor.
 */
#include "welk_core/api/api_error.hpp"

#include <gtest/gtest.h>

namespace welk_core::api {
namespace {

TEST(ApiError, DisplayTexts) {
  EXPECT_EQ(ApiError::request("boom").to_string(), "Request failed: boom");
  EXPECT_EQ(ApiError::http(503).to_string(), "HTTP error: 503");
  EXPECT_EQ(ApiError::parse("bad").to_string(), "Parse error: bad");
  EXPECT_EQ(ApiError::unauthorized().to_string(), "Unauthorized");
}

}  // namespace
}  // namespace welk_core::api
