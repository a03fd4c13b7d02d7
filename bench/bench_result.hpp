#pragma once

// The one line per figure that `make bench` gathers into its closing table.

#include <fmt/core.h>

#include <cstdio>
#include <string_view>

inline void bench_result(std::string_view what, std::string_view figure, std::string_view target,
                         bool met) {
  fmt::print("bench-result\t{}\t{}\t{}\t{}\n", what, figure, target, met ? "met" : "missed");
  std::fflush(stdout);
}
