/*
 * Checks the escaping: reserved bytes and "~" are percent-encoded, spaces become "+", empty names
 * and values keep their "=", and NUL bytes are encoded too.
 */
#include "welk_core/api/form_urlencoded.hpp"

#include <gtest/gtest.h>

namespace welk_core::api {
namespace {

TEST(FormUrlencode, EncodesLikeABrowserForm) {
  EXPECT_EQ(form_urlencode({{"user_acc", "a b&c=d~e"}, {"user_password", "*-._/+%é"}}),
            "user_acc=a+b%26c%3Dd%7Ee&user_password=*-._%2F%2B%25%C3%A9");
  EXPECT_EQ(form_urlencode({{"", ""}, {"k", "Az09"}}), "=&k=Az09");
  EXPECT_EQ(form_urlencode({}), "");
  EXPECT_EQ(form_urlencode({{"nul", std::string("\0\n", 2)}}), "nul=%00%0A");
}

}  // namespace
}  // namespace welk_core::api
