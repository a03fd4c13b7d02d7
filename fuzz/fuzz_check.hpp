#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant ends the run like a crash: the fuzzer keeps the input, the corpus replay
// fails.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)
