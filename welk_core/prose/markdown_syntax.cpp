/*
 * Mirrors parts of CommonMark's lexical rules with ASCII-only tests that ignore the locale:
 * punctuation, the shape of an entity reference, and HTML blocks. `html_block_end_of` sorts a
 * block's opening line by the marker that ends the block. `closes_html_block` tests a line for
 * that marker, and `opens_html_block_to_the_end` combines the two on the first line.
 */
#include "welk_core/prose/markdown_syntax.hpp"

#include <algorithm>

namespace welk_core::prose {

namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// Only the shape is checked: "&", an optional "#", at least one ASCII letter or digit, then ";".
// For "&amp;" at 0, `first` is 1 and `i` stops at 4 on ";", so the result is true. For "&;", `i`
// equals `first`, so the result is false.
bool starts_entity(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') ++i;
  const std::size_t first = i;
  while (i < text.size() && is_ascii_alnum(text[i])) ++i;
  return i > first && i < text.size() && text[i] == ';';
}

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `lower` must already be lowercase; only `text` is folded.
bool starts_with_lower(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

// Only positions holding '<' are tried, since each marker it is used with begins with '<'.
bool contains_lower(std::string_view text, std::string_view lower) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (starts_with_lower(text.substr(at), lower)) return true;
  }
  return false;
}

}  // namespace

// Order matters here: "<!--" and "<![CDATA[" also start with "<!", so they must be tested before
// the declaration check. "<Pre>" gives ClosingTag through case folding, while "<preview>" falls
// through to BlankLine because 'v' is not a delimiter.
HtmlBlockEnd html_block_end_of(std::string_view start) {
  start.remove_prefix(std::min(start.find_first_not_of(" \t"), start.size()));
  if (start.starts_with("<!--")) return HtmlBlockEnd::Comment;
  if (start.starts_with("<?")) return HtmlBlockEnd::Instruction;
  if (starts_with_lower(start, "<![cdata[")) return HtmlBlockEnd::Cdata;  // whatever its case
  // The parser's declarations start with a capital letter; a textarea is a block of its own
  // kind to it, which a blank line ends.
  if (start.size() > 2 && start[1] == '!' && start[2] >= 'A' && start[2] <= 'Z')
    return HtmlBlockEnd::Declaration;
  for (const std::string_view tag : {"pre", "script", "style"}) {
    const std::string_view rest = start.substr(1);
    if (!starts_with_lower(rest, tag)) continue;
    if (rest.size() == tag.size() ||
        std::string_view(" \t\v\f\r\n>").find(rest[tag.size()]) != std::string_view::npos)
      return HtmlBlockEnd::ClosingTag;
  }
  return HtmlBlockEnd::BlankLine;
}

// A BlankLine block never closes on a line of its own text. For ClosingTag, any of the three
// closers ends any of the three kinds, in any letter case.
bool closes_html_block(HtmlBlockEnd end, std::string_view line) {
  switch (end) {
    case HtmlBlockEnd::BlankLine: return false;
    case HtmlBlockEnd::ClosingTag:
      return contains_lower(line, "</pre>") || contains_lower(line, "</script>") ||
             contains_lower(line, "</style>");
    case HtmlBlockEnd::Comment: return line.find("-->") != std::string_view::npos;
    case HtmlBlockEnd::Instruction: return line.find("?>") != std::string_view::npos;
    case HtmlBlockEnd::Declaration: return line.find('>') != std::string_view::npos;
    case HtmlBlockEnd::Cdata: return line.find("]]>") != std::string_view::npos;
  }
  return false;
}

// Up to three leading spaces are allowed; a tab stops the count. "<!-- a" gives true, because it
// is a comment with no "-->". "<div>" gives false, because it is a BlankLine kind.
bool opens_html_block_to_the_end(std::string_view markdown) {
  const std::size_t indent = std::min(markdown.find_first_not_of(' '), markdown.size());
  if (indent > 3 || !markdown.substr(indent).starts_with('<')) return false;
  const HtmlBlockEnd end = html_block_end_of(markdown);
  return end != HtmlBlockEnd::BlankLine && !closes_html_block(end, markdown.substr(indent));
}

}  // namespace welk_core::prose
