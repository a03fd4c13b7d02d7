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

bool starts_entity(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') ++i;
  const std::size_t first = i;
  while (i < text.size() && is_ascii_alnum(text[i])) ++i;
  return i > first && i < text.size() && text[i] == ';';
}

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_lower(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool contains_lower(std::string_view text, std::string_view lower) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (starts_with_lower(text.substr(at), lower)) return true;
  }
  return false;
}

}  // namespace

bool opens_html_block_to_the_end(std::string_view markdown) {
  const std::size_t indent = std::min(markdown.find_first_not_of(' '), markdown.size());
  if (indent > 3) return false;
  const std::string_view block = markdown.substr(indent);
  if (!block.starts_with('<')) return false;
  const auto lacks = [&](std::string_view end) {
    return block.find(end) == std::string_view::npos;
  };
  if (block.starts_with("<!--")) return lacks("-->");
  if (block.starts_with("<?")) return lacks("?>");
  if (starts_with_lower(block, "<![cdata[")) return lacks("]]>");  // whatever its case
  // The parser's declarations start with a capital letter; a textarea is a block of its own
  // kind to it, which a blank line ends.
  if (block.size() > 2 && block[1] == '!' && block[2] >= 'A' && block[2] <= 'Z') return lacks(">");
  for (const std::string_view tag : {"pre", "script", "style"}) {
    const std::string_view rest = block.substr(1);
    if (!starts_with_lower(rest, tag)) continue;
    const char after = rest.size() > tag.size() ? rest[tag.size()] : '\n';
    if (after != ' ' && after != '\t' && after != '>' && after != '\n' && after != '\r') continue;
    return !contains_lower(block, "</pre>") && !contains_lower(block, "</script>") &&
           !contains_lower(block, "</style>");
  }
  return false;
}

}  // namespace welk_core::prose
