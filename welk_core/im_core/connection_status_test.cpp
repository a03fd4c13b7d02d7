/*
 * Checks the display texts, including an Error with empty text, which keeps its "Error: " prefix,
 * and that a default-built status equals offline().
 */
#include "welk_core/im_core/connection_status.hpp"

#include <gtest/gtest.h>

namespace {

using welk_core::im_core::ConnectionStatus;

TEST(ConnectionStatus, DisplayTexts) {
  EXPECT_EQ(ConnectionStatus::offline().to_string(), "Offline");
  EXPECT_EQ(ConnectionStatus::connecting().to_string(), "Connecting...");
  EXPECT_EQ(ConnectionStatus::online().to_string(), "Online");
  EXPECT_EQ(ConnectionStatus::stopping().to_string(), "Stopping...");
  EXPECT_EQ(ConnectionStatus::failed("x").to_string(), "Error: x");
  EXPECT_EQ(ConnectionStatus::failed("").to_string(), "Error: ");
  EXPECT_EQ(ConnectionStatus{}, ConnectionStatus::offline());
}

}  // namespace
