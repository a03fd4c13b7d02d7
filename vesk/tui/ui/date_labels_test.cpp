/*
 * Checks relative_time_label, local_date and due_label under fixed time zones, mostly Shanghai
 * with `now` at Wednesday 2024-06-12 14:30. Each test sets a ScopedTimeZone so local days follow
 * that zone. Each case pairs an instant or a text with the exact label expected.
 */
#include "vesk/tui/ui/date_labels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "welk_core/util/time_zone_test_support.hpp"

namespace vesk::tui::ui {
namespace {

using welk_core::util::ScopedTimeZone;
using welk_core::util::utc;
// Shanghai is UTC+8 all year: local wall time = UTC + 8 h.
std::int64_t shanghai(int year, int month, int day, int hour = 0, int minute = 0) {
  return utc(year, month, day, hour, minute) - 8 * 3600;
}

// Wednesday 2024-06-12 14:30 in Shanghai.
const std::int64_t now = shanghai(2024, 6, 12, 14, 30);

struct LabelCase {
  std::int64_t time;
  std::string label;
};

// Cases sit on each boundary: 0, 1 and 2 days ago, 3 and 7 days for weekday and time, 8 and 13 for
// weekday and date, and 14 for the full date. 9e15 seconds in either direction lies off the
// calendar.
TEST(RelativeTimeLabel, DaysAgoSelectTheShape) {
  ScopedTimeZone zone("Asia/Shanghai");
  const std::vector<LabelCase> cases = {
      {shanghai(2024, 6, 12, 9, 5), "09:05"},
      {shanghai(2024, 6, 12, 0, 0), "00:00"},
      {shanghai(2024, 6, 12, 23, 59), "23:59"},
      {shanghai(2024, 6, 11, 23, 59), "昨天 23:59"},
      {shanghai(2024, 6, 10, 0, 0), "前天 00:00"},
      {shanghai(2024, 6, 9, 14, 5), "周日 14:05"},  // 3 days
      {shanghai(2024, 6, 5, 8, 0), "周三 08:00"},   // 7 days
      {shanghai(2024, 6, 4, 8, 0), "周二 06-04"},   // 8 days
      {shanghai(2024, 5, 30, 8, 0), "周四 05-30"},  // 13 days
      {shanghai(2024, 5, 29, 8, 0), "2024-05-29"},  // 14 days
      {shanghai(2023, 1, 2, 8, 0), "2023-01-02"},
      {shanghai(2024, 6, 13, 0, 0), "周四 06-13"},  // tomorrow: future dates show the month and day
      {shanghai(2025, 1, 1, 9, 0), "周三 01-01"},
      {0, "1970-01-01"},
      {-86400, "1969-12-31"},
      {9'000'000'000'000'000, "Invalid date"},
      {-9'000'000'000'000'000, "Invalid date"},
  };
  for (const LabelCase& c : cases) EXPECT_EQ(relative_time_label(c.time, now), c.label) << c.time;
}

TEST(RelativeTimeLabel, DaysAreCountedInTheLocalZone) {
  // 17:00 UTC on the 11th is 01:00 on the 12th in Shanghai.
  const std::int64_t time = utc(2024, 6, 11, 17, 0);
  {
    ScopedTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(relative_time_label(time, now), "01:00");
  }
  {
    ScopedTimeZone zone("UTC");
    // In UTC, now is 06:30 on the 12th while the time is 17:00 on the 11th, one local day earlier.
    EXPECT_EQ(relative_time_label(time, now), "昨天 17:00");
  }
}

TEST(LocalDate, IsTodaysLocalMidnight) {
  {
    ScopedTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(local_date(now), shanghai(2024, 6, 12));
    EXPECT_EQ(local_date(shanghai(2024, 6, 12, 0, 0)), shanghai(2024, 6, 12));
    // One second before local midnight still belongs to the previous day.
    EXPECT_EQ(local_date(shanghai(2024, 6, 12, 0, 0) - 1), shanghai(2024, 6, 11));
  }
  {
    // Sao Paulo skipped midnight on 2018-11-04 (00:00 -03 became 01:00 -02): the day starts at
    // the first instant after the gap.
    ScopedTimeZone zone("America/Sao_Paulo");
    // 15:00 UTC is 13:00 at -02 on the 4th. The day's first instant, 01:00 -02, is 03:00 UTC.
    EXPECT_EQ(local_date(utc(2018, 11, 4, 15, 0)), utc(2018, 11, 4, 3, 0));
  }
}

// The fallback, 2024-06-01, lies 11 days before now, so its label is weekday plus month-day. Only
// the first keyword match counts, and a failing date lets later rules such as "due: today" still
// apply.
TEST(DueLabel, TakesTheFirstRuleThatGivesADate) {
  ScopedTimeZone zone("Asia/Shanghai");
  const std::int64_t fallback = shanghai(2024, 6, 1, 10, 0);
  const std::string fallback_label = "周六 06-01";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Deadline: 2024-06-12 09:30", "09:30"},
      {"ship it\nDUE:   2024-06-11 \t 08:15 sharp", "昨天 08:15"},
      {"到期：2024-06-12", "00:00"},
      {"截止:2024-06-10", "前天 00:00"},
      {"due：2024-06-05 and more", "周三 00:00"},
      {"due: 2024-06-12 24:00", "00:00"},  // no such hour: the date alone still counts
      {"due: 2024-06-10 then due: 2024-06-11", "前天 00:00"},
      {"due: 2024-13-01 10:00", fallback_label},  // month 13
      {"due: 2024-02-30", fallback_label},
      {"due: 2024-13-01 and due: today", "23:59"},
      {"Due: Today", "23:59"},
      {"plan: 到期：今天", "23:59"},
      {"due: tomorrow", "周四 06-13"},
      {"到期：明天", "周四 06-13"},
      {"due today", fallback_label},
      {"due 2024-06-12", fallback_label},
      {"", fallback_label},
      {"\xff due: 2024-06-12", fallback_label},  // not UTF-8: nothing is searched
  };
  for (const auto& [content, label] : cases)
    EXPECT_EQ(due_label(content, fallback, now), label) << content;
}

TEST(DueLabel, ATimeTheZoneSkipsOrRepeatsFallsBackToTheDate) {
  ScopedTimeZone zone("America/New_York");
  // 02:30 did not exist on 2024-03-10 and 01:30 happened twice on 2024-11-03.
  EXPECT_EQ(due_label("due: 2024-03-10 02:30", 0, utc(2024, 3, 12, 16, 0)), "前天 00:00");
  EXPECT_EQ(due_label("due: 2024-11-03 01:30", 0, utc(2024, 11, 4, 17, 0)), "昨天 00:00");
  // 03:30 on that day happened once, so the time is kept.
  EXPECT_EQ(due_label("due: 2024-11-03 03:30", 0, utc(2024, 11, 4, 17, 0)), "昨天 03:30");
}

}  // namespace
}  // namespace vesk::tui::ui
