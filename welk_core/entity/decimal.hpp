#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace welk_core::entity {

// A decimal number as mantissa × 10^-scale. The scale is the count of stored fractional
// digits and is kept as given: 12.50 stays 12.50, it is not 12.5.
class Decimal {
 public:
  static constexpr std::uint32_t max_scale = 28;

  // `mantissa` must fit in 96 bits and `scale` be at most `max_scale`.
  constexpr Decimal(__int128 mantissa, std::uint32_t scale) : mantissa_(mantissa), scale_(scale) {}

  // The shortest decimal that reads back as `value`, with at most `max_scale` fractional digits
  // (rounded half to even beyond that). NaN, the infinities and magnitudes of 2^96 or more have
  // no decimal form.
  static std::optional<Decimal> from_double(double value);

  // "-" when negative, the integer digits, then "." and exactly `scale` digits when scale > 0.
  std::string to_string() const;

  // The nearest double.
  double to_double() const;

  __int128 mantissa() const { return mantissa_; }
  std::uint32_t scale() const { return scale_; }

  // Equal mantissa and scale: 2.5 and 2.50 are different stored values.
  friend bool operator==(const Decimal&, const Decimal&) = default;

 private:
  __int128 mantissa_;
  std::uint32_t scale_;
};

}  // namespace welk_core::entity
