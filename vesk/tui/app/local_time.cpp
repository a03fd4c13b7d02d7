#include "vesk/tui/app/local_time.hpp"

#include <fmt/format.h>

#include "vesk/tui/ui/local_time.hpp"

namespace vesk::tui::app {

LocalDay local_day(std::int64_t now) {
  const auto local = ui::to_local(now);
  if (!local) return {now, now};
  return {ui::local_instant_nearest(local->date, 0, 0, 0),
          ui::local_instant_nearest(local->date, 23, 59, 59)};
}

std::string format_timestamp(std::int64_t seconds) {
  const auto local = ui::to_local(seconds);
  if (!local) return "Invalid date";
  return fmt::format("{} {:02}:{:02}:{:02}", ui::format_ymd(local->date), local->hour, local->minute,
                     local->second);
}

}  // namespace vesk::tui::app
