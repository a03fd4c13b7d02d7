/*
 * Turns Unix-second instants into short labels relative to the local date of `now`, and finds the
 * due date named in an item's text. relative_time_label picks the label's shape from the number of
 * local days between the two instants. due_label tries a keyword with date and time, then a
 * keyword with the date alone, then the phrases for today and tomorrow, and otherwise labels the
 * fallback. All day arithmetic goes through the local time helpers, so every result follows the
 * process's time zone.
 */
#include "vesk/tui/ui/date_labels.hpp"

#include <array>
#include <charconv>
#include <optional>

#include <fmt/core.h>

#include "vesk/content_utils/regex.hpp"
#include "welk_core/util/local_time.hpp"
#include "welk_core/util/lower_case.hpp"

namespace vesk::tui::ui {

namespace {

using welk_core::util::civil_from_days;
using welk_core::util::CivilDate;
using welk_core::util::format_hm;
using welk_core::util::format_md;
using welk_core::util::format_ymd;
using welk_core::util::is_valid_date;
using welk_core::util::local_days;
using welk_core::util::local_instant_nearest;
using welk_core::util::local_instants;
using welk_core::util::LocalInstants;
using welk_core::util::to_local;
using welk_core::util::weekday_of_days;

// Indexed by weekday_of_days, with Monday as 0.
constexpr std::array<std::string_view, 7> weekday_names = {"周一", "周二", "周三", "周四",
                                                           "周五", "周六", "周日"};

// The date (and time) an item's text names after a due keyword.
const content_utils::Regex& due_date_time_pattern() {
  // Tried before the date-only pattern, since that pattern also matches text with a time and would
  // drop the time. Keywords match in any case, and the colon may be ASCII or full-width.
  static const content_utils::Regex pattern(
      R"((?i)(?:due|deadline|到期|截止)[:：]\s*(\d{4}-\d{2}-\d{2}\s+\d{2}:\d{2}))");
  return pattern;
}

// Still matches when the time after the date fails to parse, so "due: 2024-06-12 24:00" keeps its
// date.
const content_utils::Regex& due_date_pattern() {
  static const content_utils::Regex pattern(
      R"((?i)(?:due|deadline|到期|截止)[:：]\s*(\d{4}-\d{2}-\d{2}))");
  return pattern;
}

// A run of ASCII digits of exactly `count` characters at `pos`, advancing `pos`.
std::optional<int> read_digits(std::string_view text, std::size_t& pos, std::size_t count) {
  // On failure pos is left unmoved; it only advances once all `count` characters have parsed.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + count, value);
  if (ec != std::errc{} || end != text.data() + pos + count) return std::nullopt;
  pos += count;
  return value;
}

bool read_char(std::string_view text, std::size_t& pos, char c) {
  // Advances only on a match, so a failed check leaves pos at the offending character.
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// "YYYY-MM-DD" of a valid date at `pos`.
std::optional<CivilDate> read_date(std::string_view text, std::size_t& pos) {
  const auto year = read_digits(text, pos, 4);
  if (!year || !read_char(text, pos, '-')) return std::nullopt;
  const auto month = read_digits(text, pos, 2);
  if (!month || !read_char(text, pos, '-')) return std::nullopt;
  const auto day = read_digits(text, pos, 2);
  if (!day) return std::nullopt;
  const CivilDate date{*year, *month, *day};
  // Rejects dates such as 2024-02-30 or month 13, so due_label moves on to its next rule.
  if (!is_valid_date(date)) return std::nullopt;
  return date;
}

// The instant of a captured "YYYY-MM-DD" or "YYYY-MM-DD HH:MM" when that local time exists
// exactly once. The capture's digits may be any Unicode digits; only ASCII ones parse.
std::optional<std::int64_t> parse_due(std::string_view capture, bool with_time) {
  std::size_t pos = 0;
  const auto date = read_date(capture, pos);
  if (!date) return std::nullopt;
  int hour = 0;
  int minute = 0;
  if (with_time) {
    // The pattern guarantees white space here; it is matched by any run of it.
    while (pos < capture.size() && capture[pos] != ':' &&
           !(capture[pos] >= '0' && capture[pos] <= '9')) {
      ++pos;
    }
    const auto h = read_digits(capture, pos, 2);
    if (!h || !read_char(capture, pos, ':')) return std::nullopt;
    const auto m = read_digits(capture, pos, 2);
    // An hour such as 24 makes the time form fail, and due_label then retries with the date-only
    // pattern.
    if (!m || *h > 23 || *m > 59) return std::nullopt;
    hour = *h;
    minute = *m;
  }
  // Any characters left after the parsed fields make the capture fail rather than being ignored.
  if (pos != capture.size()) return std::nullopt;
  const LocalInstants instants = local_instants(*date, hour, minute, 0);
  // A local time that a DST change skips or repeats has no single instant. The time form then
  // fails, and the date alone gives midnight.
  if (!instants.unique()) return std::nullopt;
  return instants.earliest;
}

std::int64_t end_of_local_day(std::int64_t days) {
  // The nearest instant to 23:59:59, so a day whose end is shifted by the zone still gets a time.
  return local_instant_nearest(civil_from_days(days), 23, 59, 59);
}

}  // namespace

std::int64_t local_date(std::int64_t now) {
  const auto today = local_days(now);
  // A `now` off the calendar falls back to day 0. A skipped midnight resolves to the first instant
  // after the gap.
  return local_instant_nearest(civil_from_days(today.value_or(0)), 0, 0, 0);
}

std::string relative_time_label(std::int64_t unix_seconds, std::int64_t now) {
  const auto time = to_local(unix_seconds);
  const auto today = local_days(now);
  if (!time || !today) return "Invalid date";
  // Negative for future times, which fall into the weekday with month-day branch below, however
  // far ahead they are.
  const std::int64_t days_ago = *today - time->days();
  if (days_ago == 0) return format_hm(*time);
  if (days_ago == 1) return "昨天 " + format_hm(*time);
  if (days_ago == 2) return "前天 " + format_hm(*time);
  const std::string_view weekday =
      weekday_names[static_cast<std::size_t>(weekday_of_days(time->days()))];
  if (days_ago >= 3 && days_ago <= 7) return fmt::format("{} {}", weekday, format_hm(*time));
  // Covers 8 to 13 days ago and every day in the future.
  if (days_ago < 14) return fmt::format("{} {}", weekday, format_md(time->date));
  return format_ymd(time->date);
}

std::string due_label(std::string_view content, std::int64_t fallback, std::int64_t now) {
  if (const auto capture = due_date_time_pattern().first_group(content)) {
    if (const auto due = parse_due(*capture, true)) return relative_time_label(*due, now);
  }
  if (const auto capture = due_date_pattern().first_group(content)) {
    if (const auto due = parse_due(*capture, false)) return relative_time_label(*due, now);
  }
  const auto today = local_days(now);
  if (today) {
    // The phrases are searched literally after lower-casing: "due today", with no colon, does not
    // match.
    const std::string lower = welk_core::util::to_lower_case(content);
    if (lower.find("due: today") != std::string::npos ||
        lower.find("到期：今天") != std::string::npos) {
      // The end of today is used, so the label shows 23:59; tomorrow's end shows tomorrow's
      // weekday and date.
      return relative_time_label(end_of_local_day(*today), now);
    }
    if (lower.find("due: tomorrow") != std::string::npos ||
        lower.find("到期：明天") != std::string::npos) {
      return relative_time_label(end_of_local_day(*today + 1), now);
    }
  }
  return relative_time_label(fallback, now);
}

}  // namespace vesk::tui::ui
