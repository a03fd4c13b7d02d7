#pragma once

// Civil dates and the machine's local clock (the process's TZ).

#include <cstdint>
#include <optional>
#include <string>

namespace welk_core::util {

// A proleptic Gregorian calendar date.
struct CivilDate {
  std::int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31

  friend auto operator<=>(const CivilDate&, const CivilDate&) = default;
};

// Days since 1970-01-01; the date need not be valid (day 0 is the last of the previous month).
std::int64_t days_from_civil(const CivilDate& date);
CivilDate civil_from_days(std::int64_t days);

// Weekday of a day number: 0 Monday .. 6 Sunday.
int weekday_of_days(std::int64_t days);

// Whether the date exists (month 1..12, day within the month).
bool is_valid_date(const CivilDate& date);

// An instant as the machine's local clock shows it.
struct LocalDateTime {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;

  std::int64_t days() const { return days_from_civil(date); }
};

// Unix seconds in the local time zone, or nullopt when the instant lies outside the calendar's
// years -262144..262143 (which the labels show as "Invalid date").
std::optional<LocalDateTime> to_local(std::int64_t unix_seconds);

// Day number of the local date of a time that to_local accepts.
std::optional<std::int64_t> local_days(std::int64_t unix_seconds);

// The instants at which the local clock shows the given wall time: none inside a gap of the
// zone, two inside an overlap.
struct LocalInstants {
  std::optional<std::int64_t> earliest;
  std::optional<std::int64_t> latest;

  bool unique() const { return earliest && latest == earliest; }
};
LocalInstants local_instants(const CivilDate& date, int hour, int minute, int second);

// The wall time as one instant: the earliest where it occurs twice, and where the zone skips it,
// the instant just after the gap at the same distance from the day's start.
std::int64_t local_instant_nearest(const CivilDate& date, int hour, int minute, int second);

// "%Y-%m-%d" and "%m-%d" of a date, "%H:%M" of a time: zero-padded.
std::string format_ymd(const CivilDate& date);
std::string format_md(const CivilDate& date);
std::string format_hm(const LocalDateTime& time);

}  // namespace welk_core::util
