/*
 * Checks that with_credentials prints the server string unchanged while the endpoints, the client
 * configuration and the built URLs all use the normalized base, and that nothing is created at the
 * credential path.
 */
#include "welk_core/api/api_context.hpp"

#include <gtest/gtest.h>

#include "welk_core/core/db_core.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::api {
namespace {

TEST(ApiContext, PrintsTheServerAsGivenAndTheLoginUrl) {
  const util::TempDir dir;
  const auto database = core::open_database("sqlite:" + (dir.path() / "vesk.db").string());
  ASSERT_TRUE(database.has_value()) << database.error().to_string();

  ::testing::internal::CaptureStdout();
  const ApiContext context = ApiContext::with_credentials("http://127.0.0.1:9/base//", *database,
                                                          (dir.path() / "credential").string());

  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "API initialized with credentials for base URL: http://127.0.0.1:9/base//\n"
            "login url: http://127.0.0.1:9/base/api/v2/users_login\n");
  EXPECT_EQ(context.endpoints.api_base_url, "http://127.0.0.1:9/base");
  EXPECT_EQ(context.client.config().api_base_url, "http://127.0.0.1:9/base");
  EXPECT_EQ(context.client.config().timeout_secs, 30u);
  EXPECT_EQ(context.client.url("/api/v2/users_login"),
            "http://127.0.0.1:9/base/api/v2/users_login");
  // The credential path is only passed through, so no file appears there.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "credential"));
}

}  // namespace
}  // namespace welk_core::api
