#include "vesk/content_utils/strip_markdown.hpp"

#include <array>
#include <utility>

#include "vesk/content_utils/content.hpp"
#include "vesk/content_utils/regex.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::content_utils {

namespace {

struct Rule {
  const char* pattern;
  const char* replacement;
};

// Applied in this order, each to the whole result of the one before.
constexpr std::array<Rule, 15> rules = {{
    {R"((?s)```\w*\n.*?```)", ""},         // fenced code blocks with their content
    {R"(`([^`]+)`)", "$1"},                // inline code
    {R"(\*\*([^*]+)\*\*)", "$1"},          // strong
    {R"(__([^_]+)__)", "$1"},              // strong
    {R"(\*([^*]+)\*)", "$1"},              // emphasis
    {R"(_([^_]+)_)", "$1"},                // emphasis
    {R"(~~([^~]+)~~)", "$1"},              // strikethrough
    {R"(!\[([^\]]*)\]\([^\)]+\))", "$1"},  // images, keeping the description
    {R"(\[([^\]]+)\]\([^\)]+\))", "$1"},   // links, keeping the text
    {R"((?m)^#+\s*)", ""},                 // heading marks
    {R"((?m)^>\s*)", ""},                  // quote marks
    {R"((?m)^\s*-\s*\[[ x]\]\s*)", ""},    // task-item prefixes
    {R"((?m)^\s*[-*+]\s+)", ""},           // bullets
    {R"((?m)^\s*\d+\.\s+)", ""},           // ordered-item numbers
    {R"((?m)^---+$)", ""},                 // thematic breaks
}};

const std::array<Regex, rules.size()>& compiled_rules() {
  static const std::array<Regex, rules.size()> compiled =
      []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Regex, rules.size()>{Regex(rules[I].pattern)...};
      }(std::make_index_sequence<rules.size()>{});
  return compiled;
}

}  // namespace

std::string strip_markdown(std::string_view content) {
  std::string text = content_to_markdown(content);  // valid UTF-8, as the patterns need
  const auto& compiled = compiled_rules();
  for (std::size_t i = 0; i < rules.size(); ++i)
    text = compiled[i].replace_all(text, rules[i].replacement);

  std::string line_text;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = welk_core::util::trim_unicode_whitespace(rest.substr(0, nl));
    if (!line.empty()) {
      if (!line_text.empty()) line_text += ' ';
      line_text += line;
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return line_text;
}

}  // namespace vesk::content_utils
