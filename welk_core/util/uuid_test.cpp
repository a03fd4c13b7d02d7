/*
 * Checks that 200 new UUIDs each have the version 4 shape in lower case and that none repeats.
 */
#include "welk_core/util/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

TEST(Uuid, IsLowerCaseVersion4AndUnique) {
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto id = welk_core::util::new_uuid_v4();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}
