#pragma once

// Test support: waiting for something another thread or process does, instead of sleeping for
// a guessed time. The limit is generous because the machine may be busy; a test that waits for
// it has failed anyway.

#include <chrono>
#include <thread>

namespace welk_core::util {

inline constexpr std::chrono::seconds eventually_limit{30};

// Looks at `done` every 10 ms until it holds; false when it still does not after `limit`.
template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds limit = eventually_limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= give_up) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace welk_core::util
