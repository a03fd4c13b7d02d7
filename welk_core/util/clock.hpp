#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace welk_core::util {

// "Now" as whole Unix seconds (UTC). Operations read it once; tests inject a fixed one.
using Clock = std::function<std::int64_t()>;

inline std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace welk_core::util
