#pragma once

#include <cstdint>

namespace welk_core::util {

// A time that may be Unix seconds or milliseconds, in seconds: beyond ±10,000,000,000 it is
// milliseconds (truncated toward zero), so dates before 1970 sent in milliseconds come back too.
std::int64_t unix_seconds(std::int64_t seconds_or_millis);

}  // namespace welk_core::util
