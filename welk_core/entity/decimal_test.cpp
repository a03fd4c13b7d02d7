/*
 * Checks Decimal's text form, its conversion from and to double, and its equality that counts the
 * scale. The checks are table-driven cases, and each failing case prints its text.
 */
#include "welk_core/entity/decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace welk_core::entity {
namespace {

TEST(Decimal, TextKeepsTheScale) {
  struct Case {
    __int128 mantissa;
    std::uint32_t scale;
    std::string text;
  };
  // The fraction is padded to exactly scale digits, zeros included, so {5, 2} gives 0.05 and {0,
  // 3} gives 0.000. The last two cases are the 96-bit extremes: 2^96 − 1 at scale 0, and its
  // negation at scale 28.
  const Case cases[] = {
      {1250, 2, "12.50"},
      {3, 0, "3"},
      {5, 2, "0.05"},
      {-5, 1, "-0.5"},
      {0, 0, "0"},
      {0, 3, "0.000"},
      {-120, 0, "-120"},
      {1, 28, "0.0000000000000000000000000001"},
      {(static_cast<__int128>(1) << 96) - 1, 0, "79228162514264337593543950335"},
      {-((static_cast<__int128>(1) << 96) - 1), 28, "-7.9228162514264337593543950335"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal(c.mantissa, c.scale).to_string(), c.text);
  }
}

TEST(Decimal, FromDoubleIsTheShortestForm) {
  struct Case {
    double value;
    std::string text;
    std::uint32_t scale;
  };
  // The scale is the count of digits the value needs, so 100.0 gives scale 0 and 123456.789 gives
  // scale 3, and -0.0 loses its sign and reads as 0. Below one step of 10^-28, a value still gives
  // scale 28. 4e-29 is under half a step and becomes 0 with 28 zero digits, while 9.99e-29 becomes
  // 1. The ties at 1.5 and 2.5 steps both go to the even 2.
  const Case cases[] = {
      {2.5, "2.5", 1},
      {0.1, "0.1", 1},
      {-0.05, "-0.05", 2},
      {100.0, "100", 0},
      {3.0, "3", 0},
      {0.0, "0", 0},
      {-0.0, "0", 0},
      {1e20, "100000000000000000000", 0},
      {123456.789, "123456.789", 3},
      {1e-28, "0.0000000000000000000000000001", 28},
      // Finer than the largest scale: rounded half to even at 28 digits.
      {1.5e-28, "0.0000000000000000000000000002", 28},
      {2.5e-28, "0.0000000000000000000000000002", 28},
      {2.50001e-28, "0.0000000000000000000000000003", 28},
      {4e-29, "0.0000000000000000000000000000", 28},
      {9.99e-29, "0.0000000000000000000000000001", 28},
      {1e-40, "0.0000000000000000000000000000", 28},
  };
  for (const auto& c : cases) {
    const auto decimal = Decimal::from_double(c.value);
    // ASSERT leaves the test at the first empty result, so the dereferences below never touch an
    // empty optional.
    ASSERT_TRUE(decimal) << c.text;
    EXPECT_EQ(decimal->to_string(), c.text);
    EXPECT_EQ(decimal->scale(), c.scale) << c.text;
  }
}

TEST(Decimal, DoublesWithoutDecimalForm) {
  // The bound 2^96 is excluded: ±0x1p96 and 1e300 fail, while 0x1p95, checked after the loop,
  // succeeds.
  const double cases[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          0x1p96,
                          -0x1p96,
                          1e300};
  for (double value : cases) EXPECT_FALSE(Decimal::from_double(value)) << value;
  EXPECT_TRUE(Decimal::from_double(0x1p95));
}

TEST(Decimal, DoubleRoundTrip) {
  // Each value must come back as the very same double after from_double and to_double.
  for (double value : {2.5, -0.1, 123456.789, 1e20, 0.0, 7.25e-10}) {
    EXPECT_EQ(Decimal::from_double(value)->to_double(), value);
  }
  // The trailing zero of scale 2 has no effect on the double: 12.50 gives 12.5.
  EXPECT_EQ(Decimal(1250, 2).to_double(), 12.5);
}

TEST(Decimal, EqualityIncludesTheScale) {
  EXPECT_EQ(Decimal(25, 1), Decimal(25, 1));
  EXPECT_NE(Decimal(25, 1), Decimal(250, 2));
}

}  // namespace
}  // namespace welk_core::entity
