#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::tui::ui {

// Unix seconds of today's local midnight, today being the local date of `now`.
std::int64_t local_date(std::int64_t now);

// A time as a short label relative to the local date of `now`: "14:05" today, "昨天 14:05",
// "前天 14:05", "周三 14:05" within the week, "周三 06-12" within two weeks or in the future,
// "2024-06-12" before; "Invalid date" outside the calendar.
std::string relative_time_label(std::int64_t unix_seconds, std::int64_t now);

// The label of the due date an item's text names ("due: 2024-06-12 09:30", "到期：2024-06-12",
// "due: today", "due: tomorrow"), or of `fallback` when it names none.
std::string due_label(std::string_view content, std::int64_t fallback, std::int64_t now);

}  // namespace vesk::tui::ui
