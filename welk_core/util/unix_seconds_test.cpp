/*
 * Exactly ±10,000,000,000 stays seconds, one past it is milliseconds, and negative milliseconds
 * divide toward zero: -20,000,000,999 gives -20,000,000.
 */
#include "welk_core/util/unix_seconds.hpp"

#include <gtest/gtest.h>

namespace welk_core::util {
namespace {

TEST(UnixSeconds, BeyondTenBillionEitherWayIsMilliseconds) {
  const struct {
    std::int64_t in, out;
  } cases[] = {
      {1'700'000'000, 1'700'000'000},     {10'000'000'000, 10'000'000'000},
      {10'000'000'001, 10'000'000},       {10'000'000'999, 10'000'000},
      {1'700'000'000'000, 1'700'000'000}, {-5, -5},
      {-10'000'000'000, -10'000'000'000}, {-20'000'000'000, -20'000'000},
      {-20'000'000'999, -20'000'000},  // toward zero
  };
  for (const auto& c : cases) EXPECT_EQ(unix_seconds(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace welk_core::util
