#pragma once

// Test support: a fixed local time zone from tzdata for the length of a test, and Unix seconds of
// a UTC wall time written out, so expectations need none of the code under test.

#include <ctime>

#include <cstdint>
#include <optional>
#include <string>

#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::util {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) {
    tz_.emplace("TZ", zone);
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  ~ScopedTimeZone() {
    tz_.reset();
    ::tzset();
  }

 private:
  std::optional<welk_core::util::ScopedEnv> tz_;
};

inline std::int64_t utc(int year, int month, int day, int hour = 0, int minute = 0,
                        int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<std::int64_t>(::timegm(&tm));
}

}  // namespace welk_core::util
