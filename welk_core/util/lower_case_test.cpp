/*
 * Checks to_lower_case for ASCII, Latin letters with ß kept, dotted capital I, sigma in final,
 * medial and lone positions, CJK left alone, and an invalid byte copied unchanged.
 */
#include "welk_core/util/lower_case.hpp"

#include <gtest/gtest.h>

namespace welk_core::util {
namespace {

TEST(LowerCase, MatchesFullUnicodeLowerCasing) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {"Hello WORLD 123", "hello world 123"},
      {"ÄÖÜ Straße", "äöü straße"},
      {"İstanbul", "i\u0307stanbul"},
      {"ΟΔΟΣ ΟΔΟΣ.", "οδος οδος."},
      {"Σ", "σ"},
      {"ΑΣΑ", "ασα"},
      {"待办 Feed流", "待办 feed流"},
      {"bad \xFF byte", "bad \xFF byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_case(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace welk_core::util
