/*
 * Wraps PCRE2 so a pattern is compiled once, JIT-compiled when possible, and then matched or
 * substituted many times. Both replace_all and first_group build fresh match data from the
 * compiled code for each call and share one process-wide match context whose step and depth limits
 * are raised to the maximum. A JIT stack-limit failure is retried through the interpreter by
 * with_interpreter_fallback. Remaining failures are logged through a lazily created logger rather
 * than thrown; only the constructor throws.
 */
#include "vesk/content_utils/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <stdexcept>

#include "welk_core/util/log.hpp"

namespace vesk::content_utils {

namespace {

struct CompileContextFree {
  void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

struct MatchContextFree {
  void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};

std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(code, buffer, sizeof buffer);
  // pcre2_get_error_message writes a zero-terminated, possibly truncated message, so the buffer
  // can be read as a C string.
  return reinterpret_cast<const char*>(buffer);
}

// Matching without PCRE2's step and depth limits, so that no result depends on the size of the
// text: the fixed patterns never backtrack without bound.
pcre2_match_context* unlimited_context() {
  // Built on first use; the function-local static gives thread-safe one-time initialisation and
  // frees the context at exit.
  static const std::unique_ptr<pcre2_match_context, MatchContextFree> context = [] {
    std::unique_ptr<pcre2_match_context, MatchContextFree> created(
        pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(created.get(), UINT32_MAX);
    pcre2_set_depth_limit(created.get(), UINT32_MAX);
    return created;
  }();
  return context.get();
}

// The JIT's own stack is small; the interpreter keeps its backtracking on the heap.
template <class Match>
int with_interpreter_fallback(Match match) {
  const int rc = match(0U);
  // Only a JIT stack overflow is retried, with PCRE2_NO_JIT; any other code, including no match,
  // is returned as is.
  return rc == PCRE2_ERROR_JIT_STACKLIMIT ? match(PCRE2_NO_JIT) : rc;
}

const std::shared_ptr<spdlog::logger>& regex_log() {
  static const std::shared_ptr<spdlog::logger> log = welk_core::util::logger("vesk::content_utils");
  return log;
}

}  // namespace

void Regex::CodeFree::operator()(pcre2_code* code) const { pcre2_code_free(code); }

Regex::Regex(std::string_view pattern) {
  std::unique_ptr<pcre2_compile_context, CompileContextFree> context(
      pcre2_compile_context_create(nullptr));
  // With LF as the only newline, (?m)^ and $ anchor only around '\n', not '\r'.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                            PCRE2_UTF | PCRE2_UCP, &error, &offset, context.get()));
  if (!code_)
    throw std::logic_error("invalid pattern " + std::string(pattern) + ": " + error_text(error));
  pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE);  // without JIT support matching still works
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
  std::unique_ptr<pcre2_match_data, MatchDataFree> match(
      pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  // First guess at the output size; a larger result is handled by the retry below.
  std::string out(subject.size() + 16, '\0');
  for (;;) {
    PCRE2_SIZE length = out.size();
    const int rc = with_interpreter_fallback([&](std::uint32_t jit) {
      // Reset on every attempt, because a failed JIT attempt may already have overwritten length.
      length = out.size();
      return pcre2_substitute(
          code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
          PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_NO_UTF_CHECK | jit,
          match.get(), unlimited_context(), reinterpret_cast<PCRE2_SPTR>(replacement.data()),
          replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    });
    // PCRE2_SUBSTITUTE_OVERFLOW_LENGTH makes a too-small buffer report the size needed, e.g. 40
    // bytes for a 39-byte result.
    if (rc == PCRE2_ERROR_NOMEMORY) {
      out.resize(length);  // the length it needs, terminator included
      continue;
    }
    if (rc < 0) {
      // Only running out of memory is left: the text goes through this pattern unchanged.
      regex_log()->error("Replacing matches of a pattern failed on a text of {} bytes: {}",
                         subject.size(), error_text(rc));
      return std::string(subject);
    }
    // On success length excludes the terminator, so this trims the spare bytes.
    out.resize(length);
    return out;
  }
}

std::optional<std::string_view> Regex::first_group(std::string_view subject) const {
  std::unique_ptr<pcre2_match_data, MatchDataFree> match(
      pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  const int rc = with_interpreter_fallback([&](std::uint32_t jit) {
    return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                       jit, match.get(), unlimited_context());
  });
  // These bounds enclose PCRE2's UTF-8 error codes, which count as no match and are not logged.
  const bool invalid_utf8 = rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21;
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && !invalid_utf8) {
    regex_log()->error("Matching a pattern failed on a text of {} bytes: {}", subject.size(),
                       error_text(rc));
  }
  // A return of at least 2 means capture pair 1 lies within the reported range.
  if (rc < 2) return std::nullopt;
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(match.get());
  // Group 1 may still be unset when it did not take part in the match.
  if (offsets[2] == PCRE2_UNSET) return std::nullopt;
  return subject.substr(offsets[2], offsets[3] - offsets[2]);
}

}  // namespace vesk::content_utils
