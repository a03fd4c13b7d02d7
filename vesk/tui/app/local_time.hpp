#pragma once

// Days and timestamps in the local time zone (the process's TZ).

#include <cstdint>
#include <string>

namespace vesk::tui::app {

// The local day holding the instant `now`: its 00:00:00 and its 23:59:59 as Unix seconds; where
// a daylight-saving change skips or repeats either time, the nearest instant that exists.
struct LocalDay {
  std::int64_t start = 0;
  std::int64_t end = 0;
};
LocalDay local_day(std::int64_t now);

inline std::int64_t end_of_today(std::int64_t now) { return local_day(now).end; }

// "%Y-%m-%d %H:%M:%S" in the local time zone, or "Invalid date" outside years -262144..262143.
std::string format_timestamp(std::int64_t seconds);

}  // namespace vesk::tui::app
