/*
 * Checks the values im_config_default gives and that each builder replaces only its own field and
 * accepts empty or odd values.
 */
#include "welk_core/im_core/im_config.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace welk_core::im_core {

TEST(ImConfig, DefaultsDrawAFreshClientIdEachTime) {
  const auto a = im_config_default();
  const auto b = im_config_default();
  // The client id must be "im_client_" (10 characters) followed by a version 4 UUID in lowercase
  // hex (36 characters), 46 in all.
  const std::regex shape(
      "^im_client_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(std::regex_match(a.client_id, shape)) << a.client_id;
  EXPECT_EQ(a.client_id.size(), 46u);
  EXPECT_NE(a.client_id, b.client_id);
  EXPECT_EQ(a.host, "localhost");
  EXPECT_EQ(a.username, "user");
  EXPECT_EQ(a.password.size(), 8u);
  EXPECT_EQ(a.keep_alive_secs, 60u);
  // 10 * 1024 * 1024 = 10,485,760 bytes, the default packet limit.
  EXPECT_EQ(a.max_packet_size, 10'485'760u);
  EXPECT_EQ(a.port, 1883);
  EXPECT_TRUE(a.clean_session);
}

TEST(ImConfig, BuildersReplaceOnlyTheirFieldsAndCheckNothing) {
  auto config = im_config_with_host(im_config_default(), "broker.example");
  // Empty credentials pass unchecked, and the port keeps its default through all three builders.
  config = im_config_with_credentials(std::move(config), "", "");
  config = im_config_with_client_id(std::move(config), "vesk_1");
  EXPECT_EQ(config.host, "broker.example");
  EXPECT_EQ(config.username, "");
  EXPECT_EQ(config.password, "");
  EXPECT_EQ(config.client_id, "vesk_1");
  EXPECT_EQ(config.port, 1883);
}

}  // namespace welk_core::im_core
