#include "welk_core/prose/markdown_syntax.hpp"

#include <algorithm>
#include <array>

namespace welk_core::prose {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || (c >= '0' && c <= '9'); }

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

namespace {

constexpr std::array<unsigned char, 256> markup_roles = [] {
  std::array<unsigned char, 256> roles{};
  const auto add = [&](std::string_view chars, unsigned role) {
    for (const char c : chars) roles[static_cast<unsigned char>(c)] |= role;
  };
  add("\\*_`![]<&", inline_markup);
  add(" \t>[#-*+=`~_<0123456789.)", line_start_markup);
  add(" \t\\#\n\r", line_end_markup);
  add(std::string_view("\r\0", 2), never_itself);
  return roles;
}();

}  // namespace

unsigned markup_role(char c) { return markup_roles[static_cast<unsigned char>(c)]; }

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
  if (block.starts_with("<![CDATA[")) return lacks("]]>");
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

std::size_t raw_html_end(std::string_view text, std::size_t at) {
  const std::string_view html = text.substr(at);
  const std::size_t size = html.size();
  // Each form as the parser's pattern has it; where a pattern holds a pair ("?" and a character
  // other than ">"), the pair is taken whole.
  if (html.starts_with("<!---->")) return at + 7;
  if (html.starts_with("<!--")) {
    // Neither ">" nor "->" right after the start, no "--" before the end.
    std::size_t k = 4 + (size > 4 && html[4] == '-' ? 1 : 0);
    if (k >= size || html[k] == '>' || html[k] == '-') return at;
    for (++k; k < size; ++k) {
      if (html[k] != '-') continue;
      if (k + 1 < size && html[k + 1] != '-') {
        ++k;
        continue;
      }
      return html.substr(k).starts_with("-->") ? at + k + 3 : at;
    }
    return at;
  }
  if (html.starts_with("<?")) {
    for (std::size_t k = 2; k + 1 < size; ++k) {
      if (html[k] != '?') continue;
      if (html[k + 1] == '>') return at + k + 2;
      ++k;
    }
    return at;
  }
  if (html.starts_with("<![CDATA[")) {
    for (std::size_t k = 9; k + 1 < size; ++k) {
      if (html[k] != ']') continue;
      if (html[k + 1] != ']') {
        ++k;
        continue;
      }
      if (k + 2 < size && html[k + 2] == '>') return at + k + 3;
      k += 2;
    }
    return at;
  }
  const auto blank = [&](std::size_t k) {
    return k < size && (html[k] == ' ' || (html[k] >= '\t' && html[k] <= '\r'));
  };
  if (size > 2 && html[1] == '!' && html[2] >= 'A' && html[2] <= 'Z') {
    // A declaration: its name in capitals, white space, anything up to ">".
    std::size_t k = 2;
    while (k < size && html[k] >= 'A' && html[k] <= 'Z') ++k;
    if (!blank(k)) return at;
    const std::size_t close = html.find('>', k);
    return close == std::string_view::npos ? at : at + close + 1;
  }
  // A tag: its name, then for an opening one attributes, each with a value or none.
  const auto skip_blanks = [&](std::size_t k) {
    while (blank(k)) ++k;
    return k;
  };
  const auto name_end = [&](std::size_t k, auto first, auto rest) {
    if (k >= size || !first(html[k])) return k;
    ++k;
    while (k < size && rest(html[k])) ++k;
    return k;
  };
  const auto letter = [](char c) { return is_ascii_alpha(c); };
  const auto tag_char = [](char c) { return is_ascii_alnum(c) || c == '-'; };
  const bool closing = html.starts_with("</");
  const std::size_t name_start = closing ? 2 : 1;
  std::size_t i = name_end(name_start, letter, tag_char);
  if (i == name_start) return at;
  if (closing) {
    i = skip_blanks(i);
    return i < size && html[i] == '>' ? at + i + 1 : at;
  }
  const auto attribute_start = [](char c) { return is_ascii_alpha(c) || c == '_' || c == ':'; };
  const auto attribute_char = [](char c) {
    return is_ascii_alnum(c) || c == '_' || c == '.' || c == ':' || c == '-';
  };
  for (;;) {
    const std::size_t after_blanks = skip_blanks(i);
    const std::size_t name = name_end(after_blanks, attribute_start, attribute_char);
    if (after_blanks == i || name == after_blanks) {
      i = after_blanks;
      break;
    }
    i = name;
    const std::size_t equals = skip_blanks(i);
    if (equals >= size || html[equals] != '=') continue;
    std::size_t value = skip_blanks(equals + 1);
    if (value >= size) return at;
    if (html[value] == '"' || html[value] == '\'') {
      const std::size_t close = html.find(html[value], value + 1);
      if (close == std::string_view::npos) return at;
      i = close + 1;
      continue;
    }
    const std::size_t unquoted = value;
    while (value < size && !blank(value) &&
           std::string_view("\"'=<>`").find(html[value]) == std::string_view::npos)
      ++value;
    if (value == unquoted) return at;
    i = value;
  }
  if (i < size && html[i] == '/') ++i;
  return i < size && html[i] == '>' ? at + i + 1 : at;
}

bool is_autolink_url(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon < 2 || colon > 32 || !is_ascii_alpha(url[0])) {
    return false;
  }
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = url[i];
    if (!is_ascii_alnum(c) && c != '+' && c != '.' && c != '-') return false;
  }
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '<' || c == '>') return false;
    if (c == '&' && starts_entity(url, i)) return false;
  }
  return true;
}

}  // namespace welk_core::prose
