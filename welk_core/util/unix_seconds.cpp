/*
 * Returns seconds for a time given in seconds or milliseconds; beyond ten billion either way it is
 * divided by 1000.
 */
#include "welk_core/util/unix_seconds.hpp"

namespace welk_core::util {

std::int64_t unix_seconds(std::int64_t seconds_or_millis) {
  constexpr std::int64_t limit = 10'000'000'000;
  const bool millis = seconds_or_millis > limit || seconds_or_millis < -limit;
  return millis ? seconds_or_millis / 1000 : seconds_or_millis;
}

}  // namespace welk_core::util
