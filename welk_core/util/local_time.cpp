/*
 * Converts between Unix seconds, day numbers since 1970-01-01 and proleptic Gregorian dates, and
 * reads the process's local clock through localtime_r. The day arithmetic is pure integer math and
 * uses floor_div so that negative days and years round down. local_tm is the one path to
 * localtime_r: it first refuses instants outside the calendar's years. to_local, local_days,
 * local_instants and local_instant_nearest all get zone offsets from it, and treat its nullopt as
 * an instant they cannot show.
 */
#include "welk_core/util/local_time.hpp"

#include <time.h>

#include <algorithm>
#include <array>
#include <ctime>

#include <fmt/core.h>

namespace welk_core::util {

namespace {

constexpr std::int64_t seconds_per_day = 86400;

// The calendar's range (years -262144 to 262143) in Unix seconds.
const std::int64_t first_second = days_from_civil({-262144, 1, 1}) * seconds_per_day;
// Adding a whole day less one second gives the last second of 262143-12-31.
const std::int64_t last_second =
    days_from_civil({262143, 12, 31}) * seconds_per_day + seconds_per_day - 1;

// Rounds toward negative infinity: floor_div(-7, 2) is -3 - 1 = -4, where -7 / 2 alone gives -3.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::optional<std::tm> local_tm(std::int64_t unix_seconds) {
  // Keeping results inside the calendar's years means every date handed back stays within the
  // range that CivilDate's arithmetic covers.
  if (unix_seconds < first_second || unix_seconds > last_second) return std::nullopt;
  const time_t t = static_cast<time_t>(unix_seconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return tm;
}

}  // namespace

// Counts years from March, so that a leap day falls at the end of its year. For 1970-01-01: y =
// 1969, era = 4, yoe = 369, mp = 10, doy = 306, doe = 135080, and 4 * 146097 + 135080 - 719468 =
// 0.
std::int64_t days_from_civil(const CivilDate& date) {
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (date.month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Takes out the extra leap days so that dividing by 365 gives the year within the 400-year era.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted in the previous March-based year, so they move back to the
  // next year.
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int weekday_of_days(std::int64_t days) {
  // 1970-01-01 was a Thursday (3).
  return static_cast<int>(((days % 7) + 7 + 3) % 7);
}

bool is_valid_date(const CivilDate& date) {
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  // Out-of-range days roll over, so 2023-02-29 comes back as 2023-03-01 and fails the comparison.
  return civil_from_days(days_from_civil(date)) == date;
}

std::optional<LocalDateTime> to_local(std::int64_t unix_seconds) {
  const auto tm = local_tm(unix_seconds);
  if (!tm) return std::nullopt;
  // tm counts years from 1900 and months from 0; the year is widened before the addition.
  return LocalDateTime{{std::int64_t{tm->tm_year} + 1900, tm->tm_mon + 1, tm->tm_mday},
                       tm->tm_hour,
                       tm->tm_min,
                       tm->tm_sec};
}

std::optional<std::int64_t> local_days(std::int64_t unix_seconds) {
  const auto tm = local_tm(unix_seconds);
  if (!tm) return std::nullopt;
  // Shifts the instant by the zone's offset east of UTC, so an instant of -3600 at offset +7200
  // falls on day 0.
  return floor_div(unix_seconds + tm->tm_gmtoff, seconds_per_day);
}

LocalInstants local_instants(const CivilDate& date, int hour, int minute, int second) {
  const std::int64_t wall =
      days_from_civil(date) * seconds_per_day + hour * 3600 + minute * 60 + second;
  // Zone offsets stay within a day of UTC: every offset in force near the wall time is one of
  // these.
  std::array<std::optional<long>, 5> offsets;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    // Samples the offsets at the wall time read as UTC, plus or minus 12 and 24 hours.
    if (const auto tm = local_tm(wall + (static_cast<std::int64_t>(i) - 2) * seconds_per_day / 2)) {
      offsets[i] = tm->tm_gmtoff;
    }
  }
  LocalInstants out;
  for (const auto& offset : offsets) {
    if (!offset) continue;
    // A candidate counts only if the zone really uses that offset at the resulting instant, that
    // is, if the clock there shows the wall time.
    const std::int64_t instant = wall - *offset;
    const auto tm = local_tm(instant);
    if (!tm || tm->tm_gmtoff != *offset) continue;
    // Repeated offsets give the same instant, so keeping only the minimum and maximum removes
    // duplicates.
    if (!out.earliest || instant < *out.earliest) out.earliest = instant;
    if (!out.latest || instant > *out.latest) out.latest = instant;
  }
  return out;
}

std::int64_t local_instant_nearest(const CivilDate& date, int hour, int minute, int second) {
  const LocalInstants instants = local_instants(date, hour, minute, second);
  if (instants.earliest) return *instants.earliest;
  // In a gap: the offset before the gap carries the wall time past it.
  const std::int64_t wall =
      days_from_civil(date) * seconds_per_day + hour * 3600 + minute * 60 + second;
  const auto before = local_tm(wall - seconds_per_day);
  // If the day before is also out of range, the wall time is taken as UTC.
  return wall - (before ? before->tm_gmtoff : 0);
}

std::string format_ymd(const CivilDate& date) {
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::string format_md(const CivilDate& date) {
  return fmt::format("{:02}-{:02}", date.month, date.day);
}

std::string format_hm(const LocalDateTime& time) {
  return fmt::format("{:02}:{:02}", time.hour, time.minute);
}

}  // namespace welk_core::util
