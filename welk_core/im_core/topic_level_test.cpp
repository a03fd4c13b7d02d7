/*
 * Checks which values a topic level accepts and the exact message for each refused one.
 */
#include "welk_core/im_core/topic_level.hpp"

#include <gtest/gtest.h>

namespace welk_core::im_core {

TEST(CheckTopicLevel, RefusesWhatWouldWidenAFilter) {
  // Dots, underscores, mixed case and the empty value are all accepted.
  EXPECT_TRUE(check_topic_level("user address", "0xABC_def.1"));
  EXPECT_TRUE(check_topic_level("user address", ""));
  const struct {
    std::string_view value;
    const char* shown;
  } refused[] = {{"a+", "a+"}, {"#", "#"}, {"a/b", "a/b"}, {std::string_view("a\0b", 3), "a\\0b"}};
  for (const auto& c : refused) {
    const auto result = check_topic_level("client id", c.value);
    ASSERT_FALSE(result) << c.shown;
    EXPECT_EQ(result.error().to_string(), std::string("Invalid client id '") + c.shown +
                                              "': it must not contain '+', '#', '/' or NUL");
  }
}

}  // namespace welk_core::im_core
