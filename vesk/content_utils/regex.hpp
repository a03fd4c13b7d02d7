#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace vesk::content_utils {

// A PCRE2 pattern compiled once, with UTF, Unicode character classes and the line feed as the
// only newline. An invalid pattern is a programming error: the constructor throws
// std::logic_error.
class Regex {
 public:
  explicit Regex(std::string_view pattern);

  // `subject` with every non-overlapping match, leftmost first, replaced by `replacement`, in
  // which "$1" stands for the first group. `subject` must be valid UTF-8. Matching has no step
  // limit, so the result does not depend on the size of `subject`; should PCRE2 run out of
  // memory, that is logged and `subject` is returned unchanged.
  std::string replace_all(std::string_view subject, std::string_view replacement) const;

  // The text of the first group of the leftmost match in `subject`, or nullopt when nothing
  // matches (invalid UTF-8 included; running out of memory is logged).
  std::optional<std::string_view> first_group(std::string_view subject) const;

 private:
  struct CodeFree {
    void operator()(pcre2_real_code_8* code) const;
  };
  std::unique_ptr<pcre2_real_code_8, CodeFree> code_;
};

}  // namespace vesk::content_utils
