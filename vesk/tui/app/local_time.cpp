/*
 * Converts Unix seconds to local-time values through welk_core's conversion, with a fallback for
 * instants it cannot convert.
 */
#include "vesk/tui/app/local_time.hpp"

#include <fmt/format.h>

#include "welk_core/util/local_time.hpp"

namespace vesk::tui::app {

namespace util = welk_core::util;

LocalDay local_day(std::int64_t now) {
  const auto local = util::to_local(now);
  // When the instant cannot be converted, both bounds collapse to now itself, so the day has zero
  // length.
  if (!local) return {now, now};
  return {util::local_instant_nearest(local->date, 0, 0, 0),
          util::local_instant_nearest(local->date, 23, 59, 59)};
}

std::string format_timestamp(std::int64_t seconds) {
  const auto local = util::to_local(seconds);
  if (!local) return "Invalid date";
  return fmt::format("{} {:02}:{:02}:{:02}", util::format_ymd(local->date), local->hour,
                     local->minute, local->second);
}

}  // namespace vesk::tui::app
