#include "welk_core/prose/document_to_markdown.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <fmt/core.h>

#include "welk_core/prose/markdown_syntax.hpp"
#include "welk_core/prose/markdown_to_document.hpp"

// The writer keeps two promises: a save settles at once (save . load . save = save), and a page
// loaded and saved again is unchanged. Its method: a block's text is written as it stands
// whenever reading that back gives the same block; only where it would not, the characters the
// reader would take for markup (the shared table of markup roles) are escaped, first those the
// block around the text adds, then, for text other programs wrote, those inside it. Each form is
// checked by reading it back with the reader that does not settle, which the saving reader's own
// settling builds on, so the two never call each other in a circle.

namespace welk_core::prose {

namespace {

bool mark_on(const AttributeMap& attributes, const char* key) {
  const auto it = attributes.find(key);
  return it != attributes.end() && it->second.is_boolean() && it->second.get<bool>();
}

void append_marked(std::string& out, std::string_view insert, const AttributeMap* attributes) {
  if (attributes == nullptr || attributes->empty()) {
    out += insert;
    return;
  }
  const bool bold = mark_on(*attributes, "bold");
  const bool italic = mark_on(*attributes, "italic");
  const bool code = mark_on(*attributes, "code");
  const bool strike = mark_on(*attributes, "strike");
  if (bold) out += "**";
  if (italic) out += '*';
  if (code) out += '`';
  if (strike) out += "~~";
  out += insert;
  if (strike) out += "~~";
  if (code) out += '`';
  if (italic) out += '*';
  if (bold) out += "**";
}

void append_delta(std::string& out, const Block& block) {
  if (!block.data || !block.data->delta) return;
  for (const DeltaOp& op : *block.data->delta) {
    append_marked(out, op.insert, op.attributes ? &*op.attributes : nullptr);
  }
}

// Each line of `text` behind "> "; a final line feed ends the last line, CR LF counts as LF.
void append_quote(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out += "> ";
    out += line;
    out += '\n';
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

// A fence longer than any run of its character in the code, so the code cannot close it early.
// Backquotes unless the language holds one, which a backquote fence does not allow.
std::string code_fence(std::string_view code, const std::optional<std::string>& language) {
  const char mark = language && language->find('`') != std::string::npos ? '~' : '`';
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : code) {
    run = c == mark ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max<std::size_t>(3, longest + 1), mark);
}

// The reader resolves entities in a fence's info string, then escapes: an entity the language
// holds literally is written with its ampersand as an entity, line ends and white space at its
// ends as references, a backslash before punctuation and a first character that would join the
// fence are escaped.
void append_info_string(std::string& out, std::string_view language) {
  for (std::size_t i = 0; i < language.size(); ++i) {
    const char c = language[i];
    if (c == '&' && starts_entity(language, i)) {
      out += "&amp;";
      continue;
    }
    // Line ends would end the fence's line, white space at its ends would be trimmed.
    const bool edge = i == 0 || i + 1 == language.size();
    if (c == '\n' || c == '\r' || (edge && (c == ' ' || c == '\t'))) {
      out += fmt::format("&#{};", int{c});
      continue;
    }
    const bool escape = c == '\\' ? i + 1 < language.size() && is_ascii_punctuation(language[i + 1])
                                  : i == 0 && c == '~';  // it would lengthen a fence of tildes
    if (escape) out += '\\';
    out += c;
  }
}

// Whether `text` has several lines, none of them blank: only then is it one underlined heading.
bool underlines_as_heading(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return false;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t nl = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, nl - start);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return false;
    start = nl + 1;
  }
  return true;
}

std::uint32_t item_number(const Block& block) {
  return block.data && block.data->order ? *block.data->order : 1U;
}

// Appends the Markdown of `block` with `text` as its text; an ordered item takes `delimiter`
// ("." or ")") after its number.
void append_block_with_text(std::string& out, const Block& block, std::string_view text,
                            char delimiter) {
  const BlockData* data = block.data ? &*block.data : nullptr;
  switch (block.type) {
    case BlockType::Paragraph:
      out += text;
      out += '\n';
      break;
    case BlockType::Heading1:
    case BlockType::Heading2:
    case BlockType::Heading3:
    case BlockType::Heading4:
    case BlockType::Heading5:
    case BlockType::Heading6: {
      const std::size_t level =
          static_cast<std::size_t>(block.type) - static_cast<std::size_t>(BlockType::Heading1) + 1;
      if (level <= 2 && underlines_as_heading(text)) {
        // A heading of several lines only reads back as one in the underlined form.
        out += text;
        out += level == 1 ? "\n===\n" : "\n---\n";
        break;
      }
      out.append(level, '#');
      out += ' ';
      // A line break would end the heading's line.
      for (const char c : text) c == '\n' ? void(out += "&#10;") : void(out += c);
      out += '\n';
      break;
    }
    case BlockType::Quote: append_quote(out, text); break;
    case BlockType::Code: {
      const std::optional<std::string> no_language;
      const std::optional<std::string>& language = data ? data->language : no_language;
      const std::string fence = code_fence(text, language);
      out += fence;
      if (language) append_info_string(out, *language);
      out += '\n';
      out += text;
      out += '\n';
      out += fence;
      out += '\n';
      break;
    }
    case BlockType::BulletList:
      out += "- ";
      out += text;
      out += '\n';
      break;
    case BlockType::TodoList:
      out += (data && data->checked == true) ? "- [x] " : "- [ ] ";
      out += text;
      out += '\n';
      break;
    case BlockType::OrderedList:
      out += std::to_string(item_number(block));
      out += delimiter;
      out += ' ';
      out += text;
      out += '\n';
      break;
    case BlockType::Divider: out += "---\n"; break;
    case BlockType::Image:
      out += "![";
      out += text;
      out += "](";
      if (data && data->url) out += *data->url;
      out += ")\n";
      break;
    case BlockType::Callout:
      out += data && data->icon ? std::string_view(*data->icon) : std::string_view("💡");
      out += ' ';
      out += text;
      out += '\n';
      break;
  }
}

// The kinds whose text the Markdown reader makes from what it reads, so that text must read
// back as itself.
bool text_reads_back(BlockType type) {
  switch (type) {
    case BlockType::Code:
    case BlockType::Divider:
    case BlockType::Image:
    case BlockType::Callout: return false;
    default: return true;
  }
}

bool is_line_start(std::string_view text, std::size_t at) {
  return at == 0 || text[at - 1] == '\n';
}

// Whether the line from `at` holds only `mark`, spaces and tabs: a thematic break or underline.
bool only_marks_on_line(std::string_view text, std::size_t at, char mark) {
  const std::string_view line = text.substr(at, text.find('\n', at) - at);
  return line.find_first_not_of(std::string{mark, ' ', '\t'}) == std::string_view::npos;
}

// Whether `at` stands between two word characters, where "_" neither opens nor closes emphasis.
bool inside_word(std::string_view text, std::size_t at) {
  const auto word = [](char c) {
    return is_ascii_alnum(c) || static_cast<unsigned char>(c) >= 0x80;
  };
  return at > 0 && at + 1 < text.size() && word(text[at - 1]) && word(text[at + 1]);
}

// Whether a line starting at `at` opens a block, or loses its leading white space.
bool opens_block(std::string_view text, std::size_t at) {
  const char c = text[at];
  const auto spaced = [&](std::size_t after) {
    return after >= text.size() || text[after] == ' ' || text[after] == '\t' || text[after] == '\n';
  };
  switch (c) {
    case ' ':
    case '\t':
    case '>':
    case '[': return true;
    case '#': {
      std::size_t end = at;
      while (end < text.size() && text[end] == '#') ++end;
      return end - at <= 6 && spaced(end);
    }
    case '-':
    case '*': return spaced(at + 1) || only_marks_on_line(text, at, c);
    case '+': return spaced(at + 1);
    case '=': return only_marks_on_line(text, at, '=');
    case '`':
    case '~': return text.substr(at, 3) == std::string(3, c);
    default: {
      std::size_t end = at;
      while (end < text.size() && end - at < 9 && text[end] >= '0' && text[end] <= '9') ++end;
      return end > at && end < text.size() && (text[end] == '.' || text[end] == ')') &&
             spaced(end + 1);
    }
  }
}

// Whether the link destination from `at` to its ")" is one the reader gives back as written: no
// white space, title, angle brackets or nested parentheses.
bool plain_destination(std::string_view text, std::size_t at) {
  const std::size_t end = text.find(')', at);
  const std::string_view destination =
      text.substr(at, end == std::string_view::npos ? end : end - at);
  return destination.find_first_of(" \t\n\"'(<") == std::string_view::npos;
}

// Whether a single backquote at `at` opens a code span the reader would fence otherwise: one
// whose content holds backquotes or a line break, or has a space at both ends. `at` moves past
// the span.
bool code_span_changes(std::string_view text, std::size_t& at) {
  // A span closes at the next run of exactly one backquote.
  std::size_t close = text.find('`', at + 1);
  while (close != std::string_view::npos) {
    std::size_t run_end = close;
    while (run_end < text.size() && text[run_end] == '`') ++run_end;
    if (run_end - close == 1) break;
    close = text.find('`', run_end);
  }
  if (close == std::string_view::npos) return false;  // stays a backquote
  const std::string_view content = text.substr(at + 1, close - at - 1);
  at = close;
  return content.find_first_of("`\n") != std::string_view::npos ||
         (content.size() > 1 && content.front() == ' ' && content.back() == ' ');
}

// Whether `text`, written as it stands, might read back as other text. False only for text that
// surely reads back unchanged (emphasis with "*", code spans, plain links and most punctuation
// do); the rest is checked by reading it.
bool may_read_back_differently(std::string_view text, BlockType type) {
  const bool heading = type >= BlockType::Heading1 && type <= BlockType::Heading6;
  if (heading && (text.find('\n') != std::string_view::npos || text.ends_with('#'))) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned role = markup_role(c);
    if (role == 0) continue;
    if ((role & never_itself) ||
        ((role & line_start_markup) && is_line_start(text, i) && opens_block(text, i))) {
      return true;
    }
    const char next = i + 1 < text.size() ? text[i + 1] : '\n';
    switch (c) {
      case '\\':
      case '<': return true;
      // An entity reads as what it stands for, and the reader stores it as typed, so it reads
      // back as itself.
      case '!':
        if (next == '[') return true;
        break;
      case '_':
        if (!inside_word(text, i)) return true;
        break;
      case '`':
        if (next == '`' || code_span_changes(text, i)) return true;
        break;
      case ']':
        if (next == '(' && !plain_destination(text, i + 2)) return true;
        break;
      case ' ':
      case '\t':
        if (next == '\n') return true;  // dropped before a line break
        break;
      case '\n':
        if (next == '\n') return true;  // an empty line ends the paragraph
        break;
      default: break;
    }
  }
  return false;
}

// How a block's text holds its characters: as Markdown whose escapes stand, as the reader makes
// it; as the characters themselves, as other programs may have written it; or as characters
// none of which may read as markup (raw HTML that cannot stay HTML).
enum class TextForm { Markdown, Literal, Characters };

// Where an autolink or, in the reader's Markdown, raw HTML that starts at `at` ends; `at` itself
// when none starts there. In the reader's Markdown a "<" that is no escape or autolink starts raw
// HTML.
std::size_t angle_markup_end(std::string_view text, std::size_t at, TextForm form) {
  const std::size_t close = text.find('>', at);
  if (close != std::string_view::npos && is_autolink_url(text.substr(at + 1, close - at - 1)))
    return close + 1;
  return form == TextForm::Markdown ? raw_html_end(text, at) : at;
}

// Where the destination and title of a link that start at `at`, right after its "](", end: past
// their ")", or `at` where the parser finds no link's tail there (a destination without angle
// brackets holds no white space, one with them no line break).
std::size_t link_tail_end(std::string_view text, std::size_t at) {
  const auto space = [&](std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    return c == ' ' || (c >= '\t' && c <= '\r');
  };
  const auto past_spaces = [&](std::size_t i) {
    while (i < text.size() && space(i)) ++i;
    return i;
  };
  std::size_t i = past_spaces(at);
  if (i < text.size() && text[i] == '<') {
    for (++i; i < text.size() && text[i] != '>'; ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '\n' || text[i] == '<') {
        return at;
      }
    }
    if (i >= text.size()) return at;
    ++i;
  } else {
    int parentheses = 0;
    for (; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
        ++i;
      } else if (c == '(') {
        ++parentheses;
      } else if (c == ')') {
        if (parentheses == 0) break;
        --parentheses;
      } else if (c <= ' ' || c == 0x7f) {
        break;
      }
    }
    if (i >= text.size() || parentheses > 0) return at;
  }
  // A title after white space; the parser takes the longest it can, so a closing mark after a
  // backslash may stand inside it when another follows.
  if (const std::size_t open = past_spaces(i);
      open > i && open < text.size() &&
      (text[open] == '"' || text[open] == '\'' || text[open] == '(')) {
    const char close = text[open] == '(' ? ')' : text[open];
    std::size_t end = std::string_view::npos;
    for (std::size_t j = open + 1; j < text.size(); ++j) {
      if (text[j] == close) {
        end = j;
        if (text[j - 1] != '\\') break;
      } else if (close == ')' && text[j] == '(' && text[j - 1] != '\\') {
        break;
      }
    }
    if (end != std::string_view::npos) i = end + 1;
  }
  i = past_spaces(i);
  return i < text.size() && text[i] == ')' ? i + 1 : at;
}

// Where a block's later lines start: at the start of the line (within a quote's or heading's
// marks), as far as a code block's within it, or at an item's content.
enum class LaterLines { AtStart, PastBlocks, IntoItem };

// Whether the line from `at`, written where it stands, ends a paragraph before it: an empty line,
// one that underlines it as a heading, or one that opens a block that may interrupt a paragraph.
bool ends_paragraph(std::string_view text, std::size_t at) {
  std::size_t start = at;
  while (start < text.size() && start - at < 3 && text[start] == ' ') ++start;
  const std::string_view line = text.substr(start, text.find('\n', start) - start);
  const auto blank_from = [&](std::size_t from) {
    return line.find_first_not_of(" \t", from) == std::string_view::npos;
  };
  if (blank_from(0)) return true;
  const char c = line.front();
  const std::size_t run = std::min(line.find_first_not_of(c), line.size());
  // A marker followed by white space and content starts an item.
  const auto starts_item = [&](std::size_t after) {
    return after < line.size() && (line[after] == ' ' || line[after] == '\t') && !blank_from(after);
  };
  const auto thematic_break = [&] {
    return only_marks_on_line(text, start, c) && std::ranges::count(line, c) >= 3;
  };
  switch (c) {
    case '>': return true;
    case '#': return run <= 6 && (run == line.size() || line[run] == ' ' || line[run] == '\t');
    case '=': return blank_from(run);
    case '-': return blank_from(run) || thematic_break() || starts_item(1);
    case '*': return thematic_break() || starts_item(1);
    case '_': return thematic_break();
    case '+': return starts_item(1);
    case '`': return run >= 3 && line.find('`', run) == std::string_view::npos;
    case '~': return run >= 3;
    case '<': return opens_html_block(line, true);
    default: {
      // Only a list numbered from 1 may interrupt a paragraph.
      const std::size_t digits = std::min(line.find_first_not_of("0123456789"), line.size());
      if (digits == 0 || digits > 9 || digits == line.size()) return false;
      return line.substr(0, digits).find_first_not_of('0') == digits - 1 &&
             line[digits - 1] == '1' && (line[digits] == '.' || line[digits] == ')') &&
             starts_item(digits + 1);
    }
  }
}

// The code spans of a block's text as the parser finds them, asked for in the order of the text.
// The parser looks for a span's closing run of backquotes, as long as the opening one, up to the
// paragraph's end; once a look found none, it keeps where it last passed a run of each length, and
// an opening run with no run of its length kept past it closes nothing, though one may follow.
class CodeSpans {
 public:
  CodeSpans(std::string_view text, TextForm form, LaterLines later = LaterLines::AtStart)
      : text_(text), form_(form), later_(later) {}

  // Where the span whose opening run starts at `at` ends; `at` itself where none does.
  std::size_t end_at(std::size_t at) {
    if (at < read_) return at == opened_at_ ? opened_end_ : at;
    while (read_ < at) {
      const char c = text_[read_];
      if (form_ == TextForm::Markdown && c == '\\' && read_ + 1 < text_.size() &&
          is_ascii_punctuation(text_[read_ + 1])) {
        read_ += 2;
      } else if (c == '<') {
        read_ = std::max(read_ + 1, angle_markup_end(text_, read_, form_));
      } else if (c == ']' && text_.substr(read_ + 1, 1) == "(") {
        // A link's destination and title, which the parser takes with the link.
        read_ = std::max(read_ + 2, link_tail_end(text_, read_ + 2));
      } else if (c == '`') {
        open(read_);
      } else {
        ++read_;
      }
    }
    if (read_ > at || text_[at] != '`') return at;
    open(at);
    return opened_end_;
  }

  // Leaves the text before `at` out of the spans read after (an HTML block's lines).
  void pass(std::size_t at) { read_ = std::max(read_, at); }

 private:
  // Reads the run of backquotes at `at` as the parser does, and the span it opens.
  void open(std::size_t at) {
    std::size_t length = 0;
    while (at + length < text_.size() && text_[at + length] == '`') ++length;
    opened_at_ = at;
    opened_end_ = close(at + length, length).value_or(at);
    read_ = std::max(opened_end_, at + length);
  }

  std::optional<std::size_t> close(std::size_t from, std::size_t length) {
    if (length > longest_code_fence || (looked_to_end_ && last_run_[length] <= from))
      return std::nullopt;
    for (std::size_t at = text_.find('`', from); at != std::string_view::npos;
         at = text_.find('`', at)) {
      const std::size_t start = at;
      while (at < text_.size() && text_[at] == '`') ++at;
      if (at - start <= longest_code_fence) last_run_[at - start] = start;
      if (at - start == length) {
        if (start >= paragraph_end(from)) return std::nullopt;
        return at;
      }
    }
    looked_to_end_ = true;
    return std::nullopt;
  }

  // Where the first line after `from` that ends the paragraph starts, the text's end where none
  // does; lines indented past blocks end it only where empty. Asked in the order of the text.
  std::size_t paragraph_end(std::size_t from) {
    if (from <= paragraph_end_) return paragraph_end_;
    paragraph_end_ = text_.size();
    for (std::size_t nl = text_.find('\n', from); nl != std::string_view::npos;
         nl = text_.find('\n', nl + 1)) {
      const bool ends = later_ == LaterLines::PastBlocks
                            ? text_.find_first_not_of(" \t", nl + 1) == text_.find('\n', nl + 1)
                            : ends_paragraph(text_, nl + 1);
      if (ends) {
        paragraph_end_ = nl + 1;
        break;
      }
    }
    return paragraph_end_;
  }

  std::string_view text_;
  TextForm form_;
  LaterLines later_;
  std::size_t paragraph_end_ = 0;                   // of the paragraph last asked for
  std::size_t read_ = 0;                            // the text before is read
  std::size_t opened_at_ = std::string_view::npos;  // the last opening run read, and its span's end
  std::size_t opened_end_ = 0;
  std::array<std::size_t, longest_code_fence + 1> last_run_ = {};
  bool looked_to_end_ = false;
};

// Where markup whose inside is taken literally, a code span, an autolink or raw HTML, that starts
// at `at` ends; `at` itself when none starts there.
std::size_t literal_markup_end(std::string_view text, std::size_t at, TextForm form,
                               CodeSpans& code_spans) {
  if (form == TextForm::Characters) return at;  // its markup characters are all escaped
  if (text[at] == '`') return code_spans.end_at(at);
  if (text[at] == '<') return angle_markup_end(text, at, form);
  return at;
}

// Whether "[" at `at` opens a link the text holds: its label is followed by the destination.
// Anywhere else at the start of a line it might read as a definition or a task item's check box.
bool opens_link(std::string_view text, std::size_t at) {
  int depth = 0;
  CodeSpans code_spans(text, TextForm::Markdown);
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;  // an escaped character
    } else if (const std::size_t end = literal_markup_end(text, i, TextForm::Markdown, code_spans);
               end > i) {
      i = end - 1;  // brackets in a code span or an autolink are its own
    } else if (text[i] == '[') {
      ++depth;
    } else if (text[i] == ']' && --depth == 0) {
      return i + 1 < text.size() && text[i + 1] == '(';
    } else if (text[i] == ']' && i + 1 < text.size() && text[i + 1] == '(') {
      // An inner link's or image's brackets in its destination or title are its own.
      i = std::max(i + 1, link_tail_end(text, i + 2) - 1);
    }
  }
  return false;
}

// Whether "[" at `at` could start a link reference definition: the first "]" after it that is not
// escaped, with no "[" between, is followed by ":". Code spans are no part of a label.
bool could_open_definition(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '[') {
      return false;
    } else if (text[i] == ']') {
      return i + 1 < text.size() && text[i + 1] == ':';
    }
  }
  return false;
}

// Whether the character at `at` would open a block, or end or change the line, where it stands
// at the start or end of a line of the block.
bool block_escape_needed(std::string_view text, std::size_t at) {
  const char c = text[at];
  const char next = at + 1 < text.size() ? text[at + 1] : '\0';
  if (c == '\\') return next == '\n';  // a hard line break
  // The run of "#" ending the text after white space would close a heading.
  if (c == '#' && text.find_first_not_of('#', at) == std::string_view::npos &&
      (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t')) {
    return true;
  }
  // A line of only "*" or "_" and white space holds no emphasis: all its marks are escaped, as one
  // left bare beside an escape or a reference could open emphasis.
  if (c == '*' || c == '_') {
    const std::size_t line = text.rfind('\n', at);
    if (only_marks_on_line(text, line == std::string_view::npos ? 0 : line + 1, c)) return true;
  }
  if (!is_line_start(text, at)) {
    if (c != '.' && c != ')') return false;
    // "2." or "2)" opening a line starts an ordered list.
    std::size_t digits = at;
    while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
    return digits < at && is_line_start(text, digits);
  }
  switch (c) {
    // On a later line only after an item's HTML block could it start a definition, which cannot
    // interrupt a paragraph, and only where it reads as a label.
    case '[': return !opens_link(text, at) && (at == 0 || could_open_definition(text, at));
    case '#':
    case '>':
    case '-':
    case '+':
    case '=': return true;
    case '*':
      return next == ' ' || next == '\t' || next == '\n' || next == '\0' ||
             only_marks_on_line(text, at, '*');
    case '_': return only_marks_on_line(text, at, '_');  // a thematic break
    case '`':
    case '~': return text.substr(at, 3) == std::string(3, c);
    default: return false;
  }
}

// Whether the character at `at` of text written by another program, which holds its characters
// as themselves, would read back as markup: raw HTML, an entity, an image, an escape, emphasis
// with "_", or a block.
bool literal_escape_needed(std::string_view text, std::size_t at) {
  const char c = text[at];
  if ((markup_role(c) & inline_markup) == 0) return block_escape_needed(text, at);
  switch (c) {
    case '\\':
    case '<': return true;
    case '&': return starts_entity(text, at);
    case '!': return at + 1 < text.size() && text[at + 1] == '[';
    case '_': return !inside_word(text, at);
    default: return block_escape_needed(text, at);
  }
}

// Whether the character at `at` of text none of whose characters may read as markup needs an
// escape: as other programs' text, and emphasis with "*", code spans and links besides.
bool character_escape_needed(std::string_view text, std::size_t at) {
  const char c = text[at];
  return c == '*' || c == '`' || c == '[' || c == ']' || literal_escape_needed(text, at);
}

// Whether a run of "*" or "_" ends right before `at`, unescaped and after a character other than
// white space, which flanks it as punctuation or a letter does.
bool follows_bare_run_after_text(std::string_view text, std::size_t at) {
  if (at == 0 || (text[at - 1] != '*' && text[at - 1] != '_')) return false;
  std::size_t run = at - 1;
  while (run > 0 && text[run - 1] == text[at - 1]) --run;
  if (run == 0) return false;
  const char before = text[run - 1];
  if (before == '\\') {
    // Escaped by an odd number of backslashes; after an even one, after a backslash itself.
    const std::size_t backslashes = run - (text.find_last_not_of('\\', run - 1) + 1);
    return backslashes % 2 == 0;
  }
  return before != ' ' && before != '\t' && before != '\n';
}

// Whether the line of `text` from `line_start` opens an HTML block as a later line of a
// paragraph: raw HTML after at most three spaces.
bool line_opens_html_block(std::string_view text, std::size_t line_start) {
  const std::size_t start = std::min(text.find_first_not_of(' ', line_start), text.size());
  return start - line_start < 4 && opens_html_block(text.substr(start), true);
}

// `text` escaped where it would not read back in its block, code spans and autolinks left as
// they are. White space at the edges of lines becomes a character reference and an empty line a
// line feed reference, so neither ends the line or the block; so does a line break before raw
// HTML that would open a block, unless the later lines are indented out of its reach or into an
// item, whose HTML block it then is (white space before it kept, which it holds there).
std::string escaped(std::string_view text, TextForm form, LaterLines later = LaterLines::AtStart) {
  const auto needs_escape = form == TextForm::Markdown     ? block_escape_needed
                            : form == TextForm::Characters ? character_escape_needed
                                                           : literal_escape_needed;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  CodeSpans code_spans(text, form, later);
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  const auto delimiter = [](char c) { return c == '*' || c == '_'; };
  // A run of "*" or "_" between white space stands for itself. Beside a reference, whose "&" and
  // ";" are punctuation, it could open or close emphasis, so it is escaped.
  std::size_t escape_marks_until = 0;
  const auto append_reference = [&](std::string_view reference, std::size_t at) {
    if (form == TextForm::Markdown) {
      std::size_t run = at;
      while (run > 0 && delimiter(text[run - 1]) && text[run - 1] == text[at - 1]) --run;
      const std::size_t length = at - run;
      const bool bare = out.ends_with(text.substr(run, length)) &&
                        (out.size() == length || out[out.size() - length - 1] != '\\');
      // After other punctuation too, where no marker before it could make it a closing one.
      const bool opens_beside_reference =
          run == 0 || blank(text[run - 1]) ||
          (!is_ascii_alnum(text[run - 1]) &&
           text.substr(0, run).find(text[run]) == std::string_view::npos);
      if (run < at && opens_beside_reference && bare) {
        out.resize(out.size() - length);
        for (std::size_t k = run; k < at; ++k) (out += '\\') += text[k];
      }
      // A backslash as itself, not escaped, would escape the "&".
      const std::size_t kept = out.find_last_not_of('\\');
      if ((out.size() - (kept == std::string::npos ? 0 : kept + 1)) % 2 == 1) out += '\\';
      std::size_t end = at + 1;
      while (end < text.size() && delimiter(text[end]) && text[end] == text[at + 1]) ++end;
      if (end > at + 1 && (end == text.size() || blank(text[end]))) escape_marks_until = end;
    }
    out += reference;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (markup_role(c) == 0) {
      out += c;
      continue;
    }
    if (i < escape_marks_until) {
      (out += '\\') += c;
      continue;
    }
    if (later == LaterLines::IntoItem && form == TextForm::Markdown && (c == ' ' || c == '<') &&
        (i > 0 ? is_line_start(text, i) && line_opens_html_block(text, i)
               : opens_html_block(text))) {
      // The item's HTML block, whose lines hold no escapes and no code span's backquotes, and the
      // empty line after it, which may be what ends it.
      std::size_t end = i + html_block_end(text.substr(i), i > 0);
      if (text.compare(end, 2, "\n\n") == 0) end += 2;
      out += text.substr(i, end - i);
      code_spans.pass(end);
      i = end - 1;
      continue;
    }
    if (form == TextForm::Markdown && c == '\\' && i + 1 < text.size() &&
        is_ascii_punctuation(text[i + 1])) {
      out += text.substr(i, 2);  // an escape
      ++i;
      continue;
    }
    if (const std::size_t end = literal_markup_end(text, i, form, code_spans); end > i) {
      out += text.substr(i, end - i);
      i = end - 1;
      continue;
    }
    if (form == TextForm::Literal && c == '`') {
      // A run that closes no span here might close one once a line after it no longer ends the
      // paragraph; one too long to open a span stays bare.
      const std::size_t run = std::min(text.find_first_not_of('`', i), text.size()) - i;
      if (run <= longest_code_fence)
        for (std::size_t k = 0; k < run; ++k) out += "\\`";
      else
        out.append(run, '`');
      i += run - 1;
      continue;
    }
    const bool before_line_break = i + 1 < text.size() && text[i + 1] == '\n';
    if (form == TextForm::Markdown && (c == ' ' || c == '\t') && before_line_break &&
        follows_bare_run_after_text(text, i)) {
      // A reference would stand beside the run as punctuation and let it open emphasis: the
      // line break is the reference instead.
      (out += c) += "&#10;";
      ++i;
      continue;
    }
    if ((c == ' ' || c == '\t') && (before_line_break || is_line_start(text, i))) {
      append_reference(c == ' ' ? "&#32;" : "&#9;", i);
      continue;
    }
    if (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {  // a line ending of its own
      append_reference("&#13;", i);
      continue;
    }
    // Raw HTML at the start of a line could open an HTML block there, which ends the text's block.
    // (Raw HTML that runs on over the line was copied whole above.)
    const bool before_html = form == TextForm::Markdown && later == LaterLines::AtStart &&
                             i + 1 < text.size() && text[i + 1] == '<' &&
                             opens_html_block(text.substr(i + 1), true);
    if (c == '\n' && ((i > 0 && is_line_start(text, i)) || before_html)) {
      append_reference("&#10;", i);
      continue;
    }
    // A later line of a paragraph continues it, where a "[" starts no definition; in an item it
    // may follow the item's HTML block.
    const bool continues_paragraph =
        form == TextForm::Markdown && later != LaterLines::IntoItem && c == '[' && i > 0;
    if (!continues_paragraph && needs_escape(text, i)) out += '\\';
    out += c;
  }
  return out;
}

LaterLines later_lines(const Block& block) {
  return is_list_block_type(block.type) ? LaterLines::IntoItem : LaterLines::AtStart;
}

// The text of the one block like `block` (its kind, check mark and number) that `markdown`
// reads as, if it reads as one.
std::optional<std::string> read_back_text(std::string_view markdown, const Block& block) {
  struct Collect final : BlockSink {
    std::vector<Block> blocks;
    void add(Block block) override { blocks.push_back(std::move(block)); }
  } read;
  if (!markdown_to_blocks(markdown, read, false) || read.blocks.size() != 1) return std::nullopt;
  const Block& back = read.blocks.front();
  const auto checked = [](const Block& b) { return b.data && b.data->checked == true; };
  if (back.type != block.type || checked(back) != checked(block) ||
      item_number(back) != item_number(block)) {
    return std::nullopt;
  }
  return delta_to_markdown(back);
}

// Whether a later line of `text` opens an HTML block where it stands; a line within raw HTML
// that an earlier line opens is that HTML's.
bool later_line_opens_html_block(std::string_view text) {
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos;
       nl = text.find('\n', nl + 1)) {
    if (line_opens_html_block(text, nl + 1) &&
        literal_markup_around(text, nl + 1) == std::string_view::npos)
      return true;
  }
  return false;
}

// Whether the block's later lines may be indented as far as a code block's (past an item's
// content) and still be its own; a heading's only where it is underlined, an item's only where
// no later line is its HTML block, which that would make text.
bool takes_lines_indented(const Block& block, std::string_view text) {
  return block.type == BlockType::Paragraph || block.type == BlockType::Quote ||
         (is_list_block_type(block.type) && !later_line_opens_html_block(text)) ||
         ((block.type == BlockType::Heading1 || block.type == BlockType::Heading2) &&
          underlines_as_heading(text));
}

// The lines of `text` after its first, indented by `width` spaces; empty lines stay empty.
std::string indented(std::string_view text, std::size_t width) {
  std::string out;
  out.reserve(text.size() + width * 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] != '\n') out.append(width, ' ');
  }
  return out;
}

std::size_t item_content_width(const Block& item) {
  return item.type == BlockType::OrderedList ? std::to_string(item_number(item)).size() + 2 : 2;
}

// The lines of an item's text after its first, indented to the item's content, so that a line
// that starts a block of its own (raw HTML) stays in the item.
std::string indented_into_item(std::string_view text, const Block& item) {
  return indented(text, item_content_width(item));
}

// The lines of an item's text after its first, each indented as its own: the lines of its HTML
// blocks, and a line that starts a paragraph after one, into the item; a paragraph's later line,
// which may open a block within raw HTML over lines, as far as a code block's.
std::string indented_by_line(std::string_view text, const Block& item) {
  const std::size_t width = item_content_width(item);
  std::string out;
  out.reserve(text.size() + width * 8);
  bool in_paragraph = true;
  for (std::size_t line = 0; line < text.size();) {
    const bool html_block =
        line_opens_html_block(text, line) &&
        (line == 0 || literal_markup_around(text, line) == std::string_view::npos);
    const std::size_t end = html_block ? line + html_block_end(text.substr(line))
                                       : std::min(text.find('\n', line), text.size());
    if (line > 0) out.append(html_block || !in_paragraph ? width : width + 4, ' ');
    for (std::size_t nl = text.find('\n', line); html_block && nl < end;
         nl = text.find('\n', nl + 1)) {
      out.append(text.substr(line, nl + 1 - line)).append(width, ' ');
      line = nl + 1;
    }
    out += text.substr(line, end - line);
    if (end < text.size()) out += '\n';
    in_paragraph = !html_block;
    line = end + 1;
  }
  return out;
}

// The lines of the block's text after its first, indented as far as a code block's within it.
std::string indented_past_blocks(std::string_view text, const Block& block) {
  return indented(text, (is_list_block_type(block.type) ? item_content_width(block) : 0) + 4);
}

// The block's text is Markdown whose text runs the reader left as typed where they read back so
// and escaped elsewhere. What is left is the block's own: a line that would open another block,
// white space at a line's edge, an empty line. Where the text as it stands would not read back,
// an item's later lines are indented into it, or else those are escaped, and the text reads back
// holding those escapes and nothing more; where no escape can stand, a paragraph's later lines
// are indented. None where even that does not read back.
std::optional<std::string> markdown_keeping_markup(const Block& block, char delimiter) {
  const std::string text = delta_to_markdown(block);
  std::string written;
  if (!text_reads_back(block.type) || !may_read_back_differently(text, block.type)) {
    append_block_with_text(written, block, text, delimiter);
    return written;
  }
  const auto reads_back = [&](const std::string& form, const std::string& as) {
    written.clear();
    append_block_with_text(written, block, form, delimiter);
    return read_back_text(written, block) == as;
  };
  const bool item = is_list_block_type(block.type) && text.find('\n') != std::string::npos;
  if (reads_back(text, text) || (item && reads_back(indented_into_item(text, block), text))) {
    return written;
  }
  // Raw HTML opening an item's later line, indented into the item, is the item's HTML block.
  const std::string edges_escaped = escaped(text, TextForm::Markdown, later_lines(block));
  if (reads_back(edges_escaped, edges_escaped) ||
      (item && reads_back(indented_into_item(edges_escaped, block), edges_escaped))) {
    return written;
  }
  // Indented as far as a code block's, a later line of a paragraph opens no block, and the
  // paragraph takes it without the indent: where an escape cannot stand (raw HTML over lines).
  if (takes_lines_indented(block, text)) {
    const std::string edges_escaped_within =
        escaped(text, TextForm::Markdown, LaterLines::PastBlocks);
    if (reads_back(indented_past_blocks(text, block), text) ||
        reads_back(indented_past_blocks(edges_escaped_within, block), edges_escaped_within)) {
      return written;
    }
  }
  // An item with an HTML block, its first line or a later one, whose paragraph holds raw HTML
  // over lines.
  if (item && (reads_back(indented_by_line(text, block), text) ||
               reads_back(indented_by_line(edges_escaped, block), edges_escaped))) {
    return written;
  }
  return std::nullopt;
}

// Text that other programs wrote holds its characters as themselves and may not read back as
// Markdown: then the characters that would read as markup are escaped too, outside the code spans
// and autolinks it holds.
void append_block(std::string& out, const Block& block, char delimiter) {
  if (const std::optional<std::string> written = markdown_keeping_markup(block, delimiter)) {
    out += *written;
    return;
  }
  append_block_with_text(out, block, escaped(delta_to_markdown(block), TextForm::Literal),
                         delimiter);
}

}  // namespace

std::string apply_inline_marks(std::string_view insert, const AttributeMap* attributes) {
  std::string out;
  append_marked(out, insert, attributes);
  return out;
}

bool may_read_back_differently(const Block& block) {
  if (!text_reads_back(block.type)) return false;
  // The reader's blocks hold one run without marks: its text is the block's, needing no copy.
  const std::optional<std::vector<DeltaOp>>* delta = block.data ? &block.data->delta : nullptr;
  if (delta && *delta && (*delta)->size() == 1 && !(*delta)->front().attributes) {
    return may_read_back_differently((*delta)->front().insert, block.type);
  }
  return may_read_back_differently(delta_to_markdown(block), block.type);
}

std::string delta_to_markdown(const Block& block) {
  std::string out;
  append_delta(out, block);
  return out;
}

std::string literal_markdown(std::string_view text) { return escaped(text, TextForm::Characters); }

std::size_t literal_markup_around(std::string_view text, std::size_t at) {
  CodeSpans code_spans(text, TextForm::Markdown);
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
      ++i;  // an escape
      continue;
    }
    const std::size_t end = literal_markup_end(text, i, TextForm::Markdown, code_spans);
    if (end > at) return i;
    if (end > i) i = end - 1;
  }
  return std::string_view::npos;
}

std::string markup_as_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  CodeSpans code_spans(text, TextForm::Markdown);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::size_t end = i + 1;
    if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
      end = i + 2;  // an escape
    } else if (c == '&' && starts_entity(text, i)) {
      end = text.find(';', i) + 1;
    } else if (c == '`') {
      end = std::max(end, code_spans.end_at(i));
    } else if (c == '<' && i >= 2 && text.substr(i - 2, 2) == "](") {
      // A link's destination in angle brackets.
    } else if (c == '\\' || c == '<' || c == '_') {
      out += '\\';
    }
    out.append(text.substr(i, end - i));
    i = end - 1;
  }
  return out;
}

std::optional<std::string> block_markdown_keeping_markup(const Block& block) {
  return markdown_keeping_markup(block, '.');
}

std::string block_markdown(const Block& block, bool escape_edges, bool lines_indented) {
  std::string out;
  std::string text = delta_to_markdown(block);
  const bool indent = lines_indented && takes_lines_indented(block, text);
  if (escape_edges)
    text = escaped(text, TextForm::Markdown, indent ? LaterLines::PastBlocks : later_lines(block));
  if (indent) {
    text = indented_past_blocks(text, block);
  } else if (is_list_block_type(block.type)) {
    text = indented_into_item(text, block);
  }
  append_block_with_text(out, block, text, '.');
  return out;
}

std::string item_markdown_by_line(const Block& item, bool escape_edges) {
  std::string text = delta_to_markdown(item);
  if (escape_edges) text = escaped(text, TextForm::Markdown, LaterLines::IntoItem);
  std::string out;
  append_block_with_text(out, item, indented_by_line(text, item), '.');
  return out;
}

void BlockMarkdownWriter::add(const Block& block) {
  if (open_html_paragraph_) {
    // Its HTML block would take this block and all after it.
    out_.resize(open_html_paragraph_at_);
    append_block_with_text(out_, *open_html_paragraph_,
                           literal_markdown(delta_to_markdown(*open_html_paragraph_)), delimiter_);
    open_html_paragraph_.reset();
  }
  if (previous_ && !(is_list_block_type(*previous_) && is_list_block_type(block.type)))
    out_ += '\n';
  const std::size_t start = out_.size();
  if (block.type == BlockType::OrderedList) {
    // Ordered items in a row read as one list numbered on from its first item, so an item that
    // does not go on with the numbering starts a list of its own with the other delimiter.
    const std::uint32_t number = item_number(block);
    if (previous_ != BlockType::OrderedList) {
      delimiter_ = '.';
    } else if (number != previous_number_ + 1) {
      delimiter_ = delimiter_ == '.' ? ')' : '.';
    }
    previous_number_ = number;
  }
  append_block(out_, block, delimiter_);
  if (block.type == BlockType::Paragraph &&
      opens_html_block_to_the_end(std::string_view(out_).substr(start))) {
    open_html_paragraph_ = block;
    open_html_paragraph_at_ = start;
  }
  previous_ = block.type;
}

void blocks_to_markdown(const DocumentWrapper& wrapper, std::string& out) {
  BlockMarkdownWriter writer(out);
  for (const Block& block : wrapper.document.children) writer.add(block);
}

std::string document_to_markdown(const DocumentWrapper& wrapper) {
  std::string out;
  blocks_to_markdown(wrapper, out);
  return out;
}

}  // namespace welk_core::prose
