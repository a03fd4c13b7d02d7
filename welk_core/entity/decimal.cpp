/*
 * Converts a finite double to a `Decimal`, a signed 128-bit mantissa with a decimal scale, by way
 * of its shortest round-trip scientific text. Digits beyond `max_scale` are rounded half to even,
 * and magnitudes at or above 2^96 are refused. Conversion back to text writes the mantissa's
 * digits with a point inserted `scale_` places from the right, and `to_double` parses that text.
 */
#include "welk_core/entity/decimal.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace welk_core::entity {
namespace {

// 2^96, the bound on the mantissa's magnitude.
constexpr unsigned __int128 mantissa_limit = static_cast<unsigned __int128>(1) << 96;

}  // namespace

std::optional<Decimal> Decimal::from_double(double value) {
  // Refuses NaN, infinities and any magnitude of 2^96 or more before formatting.
  if (!std::isfinite(value) || std::fabs(value) >= 0x1p96) return std::nullopt;

  // The shortest round-trip form in scientific notation: "-d.ddde-XX".
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return std::nullopt;
  std::string_view text(buffer, end - buffer);

  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t e = text.find('e');
  int exponent = 0;
  // Skips a '+' after the 'e', which `from_chars` does not accept; "e-01" parses as -1.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);

  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  // value = digits × 10^power
  int power = exponent - static_cast<int>(digits.size() - 1);

  // Beyond the largest scale, drop digits with rounding half to even.
  const int excess = -static_cast<int>(max_scale) - power;
  if (excess > 0) {
    const int kept = static_cast<int>(digits.size()) - excess;
    bool up = false;
    // A negative `kept` means every digit lies beyond the rounding position, so the value rounds
    // to 0 and `up` stays false.
    if (kept >= 0) {
      const std::string_view dropped = std::string_view(digits).substr(kept);
      // Looks at the digits after the first dropped one to tell an exact half from more than half.
      const bool rest_zero = dropped.find_first_not_of('0', 1) == std::string_view::npos;
      const bool kept_odd = kept > 0 && (digits[kept - 1] - '0') % 2 == 1;
      // Half to even: keeping "12" of "125" stays 12, while "135" becomes 14; "126" always rounds
      // up.
      up = dropped[0] > '5' || (dropped[0] == '5' && (!rest_zero || kept_odd));
      digits.resize(kept);
    } else {
      digits.clear();
    }
    // With no digits kept, a "0" is left to round, so dropping "6" from "6" gives "1".
    if (digits.empty()) digits.push_back('0');
    if (up) {
      std::size_t i = digits.size();
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      // Carry through all nines: "99" rounded up becomes "100".
      if (i == 0) {
        // All nines became zeros: one more digit, a leading one.
        digits[0] = '1';
        digits.push_back('0');
      } else {
        ++digits[i - 1];
      }
    }
    // After rounding, the scale is exactly `max_scale`.
    power = -static_cast<int>(max_scale);
  }

  unsigned __int128 magnitude = 0;
  for (char c : digits) magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  std::uint32_t scale = 0;
  if (power >= 0) {
    for (int i = 0; i < power; ++i) magnitude *= 10;
  } else {
    scale = static_cast<std::uint32_t>(-power);
  }
  // Rounding up can reach the limit, so the bound is checked again on the final magnitude.
  if (magnitude >= mantissa_limit) return std::nullopt;
  const auto mantissa = static_cast<__int128>(magnitude);
  return Decimal(negative ? -mantissa : mantissa, scale);
}

std::string Decimal::to_string() const {
  // Negates in unsigned arithmetic, so the most negative mantissa does not overflow.
  unsigned __int128 magnitude = mantissa_ < 0 ? -static_cast<unsigned __int128>(mantissa_)
                                              : static_cast<unsigned __int128>(mantissa_);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  // Pads with zeros so at least one digit precedes the point: mantissa 5 with scale 3 becomes
  // "0005", written "0.005".
  if (digits.size() <= scale_) digits.insert(0, scale_ + 1 - digits.size(), '0');

  std::string text = mantissa_ < 0 ? "-" : "";
  // The integer part is every digit except the last `scale_`.
  text.append(digits, 0, digits.size() - scale_);
  if (scale_ > 0) {
    text.push_back('.');
    text.append(digits, digits.size() - scale_, std::string::npos);
  }
  return text;
}

double Decimal::to_double() const {
  // strtod rounds the exact decimal text correctly.
  return std::strtod(to_string().c_str(), nullptr);
}

}  // namespace welk_core::entity
