#include "welk_core/prose/markdown_to_document.hpp"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "markdown/markdown_events.hpp"
#include "welk_core/prose/document_to_markdown.hpp"
#include "welk_core/prose/markdown_syntax.hpp"
#include "welk_core/util/utf8.hpp"

namespace welk_core::prose {

namespace {

using markdown::MarkdownEvent;
using markdown::MarkdownEventKind;
using markdown::MarkdownEventSink;
using markdown::MarkdownTag;

constexpr std::uint32_t largest_item_number = 999'999'999;

struct ListFrame {
  std::uint32_t number = 1;  // of the next item of an ordered list
  bool ordered = false;
  std::optional<bool> task = std::nullopt;  // the current item's marker: checked or not
  bool item_block_made = false;
};

struct LinkFrame {
  std::size_t start = 0;        // where its "[" stands in the text
  std::size_t plain_start = 0;  // and in the plain text
  std::string text = {};        // its text runs as the parser reported them
  bool plain = true;            // its text is text runs alone
  // Where the escapes added to brackets of its text typed bare stand, and whether the source
  // gave each of its brackets.
  std::vector<std::size_t> bracket_escapes = {};
  bool brackets_typed_known = true;
};

// Whether the HTML block whose lines are `html` ends only at an empty line, so that it would take
// a line written right after it.
bool html_block_ends_at_empty_line(std::string_view html) {
  struct Sink final : MarkdownEventSink {
    bool paragraph = false;
    void on_event(const MarkdownEvent& e) override {
      paragraph =
          paragraph || (e.kind == MarkdownEventKind::Start && e.tag == MarkdownTag::Paragraph);
    }
  } sink;
  std::string text(html);
  if (!text.ends_with('\n')) text += '\n';
  text += 'a';
  markdown::read_markdown_events(text, {}, sink);
  return !sink.paragraph;
}

bool parentheses_balance(std::string_view url) {
  int depth = 0;
  for (const char c : url) {
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (depth < 0) return false;
  }
  return depth == 0;
}

// A link or image destination written so that it reads back as the same destination: in angle
// brackets when it holds a space, control characters and the spaces at its ends (which the
// parser trims) as references, escaped where the parser would otherwise read it differently.
std::string markdown_destination(std::string_view url) {
  const std::size_t first = std::min(url.find_first_not_of(' '), url.size());
  const std::size_t last = url.find_last_not_of(' ');  // npos when all are spaces
  const bool pointy =
      url.substr(first, last == std::string_view::npos ? 0 : last + 1 - first).find(' ') !=
      std::string_view::npos;
  const bool escape_parentheses = !pointy && !parentheses_balance(url);
  std::string out;
  out.reserve(url.size() + 2);
  if (pointy) out += '<';
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '&' && starts_entity(url, i)) {
      out += "&amp;";  // entities are decoded before backslash escapes
      continue;
    }
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7f || (c == ' ' && (i < first || i > last))) {
      out += fmt::format("&#{};", int{c});  // a line end would end the destination
      continue;
    }
    if (c == '\\' || c == '<' || c == '>' || (escape_parentheses && (c == '(' || c == ')')))
      out += '\\';
    out += c;
  }
  if (pointy) out += '>';
  return out;
}

// A link title between quotation marks, escaped so that it reads back as the same title.
std::string markdown_title(std::string_view title) {
  std::string out = " \"";
  for (std::size_t i = 0; i < title.size(); ++i) {
    const char c = title[i];
    if (c == '&' && starts_entity(title, i)) {
      out += "&amp;";
      continue;
    }
    // A line feed before what could open a block or be trimmed from the line would end the
    // paragraph or change the title; a carriage return is a line's end of its own.
    const char next = i + 1 < title.size() ? title[i + 1] : '\n';
    if (c == '\n' && (next == '\n' || next == '\r' || (markup_role(next) & line_start_markup))) {
      out += "&#10;";
      continue;
    }
    if (c == '\r') {
      out += "&#13;";
      continue;
    }
    // A backslash ending the title is a reference: escaped before the closing quote, it would
    // let the parser, which takes the longest title it can, read that quote as escaped where
    // another quote follows in the text.
    if (c == '\\' && i + 1 == title.size()) {
      out += "&#92;";
      continue;
    }
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Characters of delimiter-run flanking: the ends of a block count as white space, a vertical tab
// does not. Bytes of other characters are neither, so a run next to one is taken to be able to
// open and close.
bool flanking_space(char c) {
  return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool flanking_punctuation(char c) { return is_ascii_punctuation(c); }

// Whether a run of `mark` between `before` and `after` can open or close emphasis.
struct Flanking {
  bool opens = false;
  bool closes = false;
};
Flanking flanking(char mark, char before, char after) {
  const auto other = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  if (other(before) || other(after)) return {true, true};
  const bool left =
      !flanking_space(after) &&
      (!flanking_punctuation(after) || flanking_space(before) || flanking_punctuation(before));
  const bool right =
      !flanking_space(before) &&
      (!flanking_punctuation(before) || flanking_space(after) || flanking_punctuation(after));
  if (mark == '*') return {left, right};
  return {left && (!right || flanking_punctuation(before)),
          right && (!left || flanking_punctuation(after))};
}

// Where a text run stands in the block's text.
struct RunContext {
  char before = '\0';    // the character before the run, '\0' at the start of the block
  char after = '\0';     // the character after it, '\0' at the end of the block
  bool in_link = false;  // the run is part of a link's text
  // The run follows an opening emphasis marker, or a closing one follows it: white space there
  // came from a reference, as the marker could not open or close beside white space.
  bool after_opener = false;
  bool before_closer = false;
  // Emphasis markers are open around the run, so a marker in it that can only close would
  // close one of them.
  bool star_open = false;
  bool underscore_open = false;
  // The run's white space that the block's text is trimmed of, at the block's start or end: it
  // is no neighbour, a character next to it stands at the block's edge.
  std::size_t trimmed_before = 0;                     // the run's first characters up to here
  std::size_t trimmed_from = std::string_view::npos;  // the run's characters from here
  // The run's first character up to here, and its last one from here, were typed as references
  // beside an emphasis marker: as references they flank it as punctuation, as typed.
  std::size_t first_reference_end = 0;
  std::size_t last_reference_start = std::string_view::npos;
  // Per character of the run in a link's text, whether it was typed escaped; empty where the
  // source does not say. In the text of a link that opens the block, after "]:" in a code span
  // or raw HTML of it, the block reads as a link reference definition unless the rest would be
  // no destination and title: with `keep_typed_escapes`, the typed escapes of its parentheses or
  // quotation marks, which may be what keeps them from being one, stay.
  std::string_view typed_escapes = {};
  bool keep_typed_escapes = false;
  // Where the escapes added to brackets typed bare are noted, in the text appended to.
  std::vector<std::size_t>* bracket_escapes = nullptr;
};

// Whether the "&" at `at` of `source` starts a reference to "&" itself.
bool references_ampersand(std::string_view source, std::size_t at) {
  const std::size_t end = source.find(';', at);
  if (end == std::string_view::npos) return false;
  std::string_view name = source.substr(at + 1, end - at - 1);
  if (name == "amp" || name == "AMP") return true;
  if (!name.starts_with('#')) return false;
  name.remove_prefix(1);
  int base = 10;
  if (name.starts_with('x') || name.starts_with('X')) {
    base = 16;
    name.remove_prefix(1);
  }
  unsigned value = 0;
  const auto [stop, error] = std::from_chars(name.data(), name.data() + name.size(), value, base);
  return !name.empty() && name.size() <= (base == 10 ? 7U : 6U) && error == std::errc{} &&
         stop == name.data() + name.size() && value == '&';
}

// Fills `escaped` with whether `source`, which reads as `text`, escapes each character of it, and
// tells whether that is known: a reference in the source is taken for the one character it stands
// for, and where the two then fall apart, it is not.
bool find_typed_escapes(std::string_view source, std::string_view text, std::string& escaped) {
  escaped.assign(text.size(), '\0');
  std::size_t j = 0;
  for (std::size_t k = 0; k < text.size(); ++k, ++j) {
    if (j + 1 < source.size() && source[j] == '\\' && is_ascii_punctuation(source[j + 1])) {
      escaped[k] = '\1';
      ++j;
    } else if (j < source.size() && source[j] == '&' &&
               (text[k] != '&' || references_ampersand(source, j))) {
      const std::size_t end = source.find(';', j);
      if (end == std::string_view::npos) return false;
      char32_t code_point = 0;
      k += std::max<std::size_t>(util::decode_utf8(text.substr(k), code_point), 1) - 1;
      j = end;
      continue;
    }
    if (j >= source.size() || source[j] != text[k]) return false;
  }
  return j == source.size();
}

// Appends the text run `run` to `out`, escaped where the reader would take it for markup in
// this place, so that the block's text reads back as the same runs; other characters are
// appended as they are. Spaces at the edges of lines and the starts of lines are the writer's,
// which knows the block the text goes in. Returns whether a "*" or "_" was left unescaped.
bool append_escaped_run(std::string& out, std::string_view run, const RunContext& at) {
  // A line feed or carriage return of the text is no line's end, and white space inside emphasis
  // next to its marker came from a reference, which flanks the marker as punctuation: as white
  // space it would keep the marker from opening or closing. Each is written as its reference, and
  // stands beside its neighbours as one.
  const auto as_reference = [&](std::size_t k) {
    const char c = run[k];
    const bool beside_marker =
        (k == 0 && at.after_opener) || (k + 1 == run.size() && at.before_closer);
    return c == '\n' || c == '\r' || ((c == ' ' || c == '\t' || c == '\f') && beside_marker) ||
           k < at.first_reference_end || k >= at.last_reference_start;
  };
  const auto char_at = [&](std::size_t k, char outside) {
    if (k < at.trimmed_before || k >= std::min(run.size(), at.trimmed_from)) return outside;
    return as_reference(k) ? '&' : run[k];
  };
  bool delimiter_left = false;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const char c = run[i];
    if (as_reference(i)) {
      const std::size_t end = i < at.first_reference_end     ? at.first_reference_end
                              : i >= at.last_reference_start ? run.size()
                                                             : i + 1;
      char32_t code_point = static_cast<unsigned char>(c);
      util::decode_utf8(run.substr(i, end - i), code_point);
      out += fmt::format("&#{};", static_cast<std::uint32_t>(code_point));
      i = end - 1;
      continue;
    }
    const bool typed_escaped = i < at.typed_escapes.size() && at.typed_escapes[i] != '\0';
    if ((markup_role(c) & inline_markup) == 0) {
      if (at.keep_typed_escapes && typed_escaped) out += '\\';
      out += c;
      continue;
    }
    const char before = i > 0 ? char_at(i - 1, at.before) : at.before;
    const char after = char_at(i + 1, at.after);
    switch (c) {
      case '*':
      case '_': {
        std::size_t end = i;
        while (end < run.size() && run[end] == c) ++end;
        const Flanking can = flanking(c, before, char_at(end, at.after));
        const bool open_around = c == '*' ? at.star_open : at.underscore_open;
        // A run that touches a marker of its character would join it.
        const bool joins_marker =
            (i == 0 && at.before == c) || (end == run.size() && at.after == c);
        const bool escape = joins_marker || can.opens || (can.closes && open_around);
        delimiter_left = delimiter_left || !escape;
        for (; i < end; ++i) {
          if (escape) out += '\\';
          out += c;
        }
        --i;
        continue;
      }
      case '\\':
        if (flanking_punctuation(after) || after == '\n') out += '\\';
        break;
      case '`': out += '\\'; break;
      case '!':
        if (after == '[') out += '\\';
        break;
      case '[':
      case ']':
        if (at.in_link || (c == ']' && after == '(')) {
          if (at.bracket_escapes != nullptr && !typed_escaped)
            at.bracket_escapes->push_back(out.size());
          out += '\\';
        }
        break;
      case '<':
        if (!flanking_space(after)) out += '\\';
        break;
      case '&':
        if (starts_entity(run, i)) {
          out += "&amp;";
          continue;
        }
        break;
      default: break;
    }
    out += c;
  }
  return delimiter_left;
}

Block text_block(BlockType type, std::string text) {
  Block block{type, BlockData{}};
  block.data->delta.emplace().push_back(
      DeltaOp{std::move(text), std::nullopt});  // no copy of the text
  return block;
}

// The containers that hold the reading position, innermost last: what pending text belongs to.
enum class Container { Quote, Item };

// A block's text in its two forms: text runs escaped wherever they might read as markup, and
// text runs as they were typed (as the parser reported them where the source does not say).
struct BlockText {
  std::string escaped;
  std::string plain;
  bool operator==(const BlockText&) const = default;
};

struct Collect final : BlockSink {
  std::vector<Block> blocks;
  void add(Block block) override { blocks.push_back(std::move(block)); }
};

class BlockBuilder final : public MarkdownEventSink {
 public:
  // Without `keep_emphasis`, emphasis is read as none: its markers are left out.
  BlockBuilder(BlockSink& blocks, bool settle, bool keep_emphasis = true)
      : blocks_(blocks), settle_(settle), keep_emphasis_(keep_emphasis) {}
  // Reads a block back for the checks of another builder: hands on each text block's two texts
  // and checks nothing itself.
  BlockBuilder(BlockSink& blocks, std::vector<BlockText>& texts)
      : blocks_(blocks), read_texts_(&texts) {}

  // Whether a quote or heading without text, or link reference definitions, were left out.
  bool left_out() const { return left_out_; }

  // Reads `markdown` into blocks, then hands on the paragraph of raw HTML still waiting to see
  // whether a block follows it. Task lists alone: tables and strikethrough stay text.
  void read(std::string_view markdown) {
    markdown::read_markdown_events(markdown, {}, *this);
    if (open_html_paragraph_) blocks_.add(std::move(*open_html_paragraph_));
    open_html_paragraph_.reset();
  }

  void on_event(const MarkdownEvent& event) override {
    if (std::exchange(line_break_pending_, false)) end_line(event);
    switch (event.kind) {
      case MarkdownEventKind::Start: start(event); break;
      case MarkdownEventKind::End: end(event); break;
      case MarkdownEventKind::Text: append_text(event.text, event.source); break;
      case MarkdownEventKind::Code: append_code_span(event.text); break;
      // What the line break is depends on what starts the next line.
      case MarkdownEventKind::SoftBreak:
      case MarkdownEventKind::HardBreak: line_break_pending_ = true; break;
      case MarkdownEventKind::TaskMarker:
        if (!list_stack_.empty()) list_stack_.back().task = event.checked;
        break;
      case MarkdownEventKind::ThematicBreak:
        keep_pending_text();
        add(Block{BlockType::Divider, std::nullopt});
        break;
      // Raw HTML is kept as the text it is, so nothing the user typed is lost.
      case MarkdownEventKind::Html:
        append_markup(event.text);
        holds_html_ = true;
        break;
      case MarkdownEventKind::InlineHtml: append_inline_html(event.text); break;
      case MarkdownEventKind::LinkDefinitions: left_out_ = true; break;
    }
  }

 private:
  // Right after another line break, a line break would leave an empty line, which ends the
  // block; before raw HTML that was typed out of an HTML block's reach (on an item's lazy line),
  // it would let that open one. There the line break is the reference.
  void end_line(const MarkdownEvent& next) {
    if (image_depth_ == 0 && next.kind == MarkdownEventKind::InlineHtml &&
        opens_html_block(next.text, true)) {
      // The text as typed keeps the line break, which the writer's escapes make the reference.
      append_markup("&#10;");
      plain_text_.resize(plain_text_.size() - std::string_view("&#10;").size());
      plain_text_ += '\n';
      return;
    }
    append_markup(pending_text_.empty() && current_text_.ends_with('\n') ? "&#10;" : "\n");
  }

  // Hands the block on. A paragraph of raw HTML that runs on to the end of the text (one that an
  // item ended) waits: once a block follows it, it becomes the characters it holds, as written as
  // it stands it would take that block and all after it.
  void add(Block block) {
    ++added_;
    if (open_html_paragraph_) {
      std::string& text = open_html_paragraph_->data->delta->front().insert;
      text = literal_markdown(text);
      blocks_.add(std::move(*open_html_paragraph_));
      open_html_paragraph_.reset();
    }
    if (block.type == BlockType::Paragraph &&
        opens_html_block_to_the_end(block.data->delta->front().insert)) {
      open_html_paragraph_ = std::move(block);
      return;
    }
    blocks_.add(std::move(block));
  }

  // Raw HTML within a paragraph's lines. White space that opens a later line of it is left out,
  // as the parser leaves it out of every such line but a lazy one: written back, no line but a
  // lazy one would keep it.
  void append_inline_html(std::string_view html) {
    std::string kept;
    kept.reserve(html.size());
    for (std::size_t i = 0; i < html.size(); ++i) {
      if (i > 0 && html[i - 1] == '\n') i = std::min(html.find_first_not_of(" \t", i), html.size());
      if (i < html.size()) kept += html[i];
    }
    if (image_depth_ == 0 && util::trim_unicode_whitespace(pending_text_).empty() &&
        util::trim_unicode_whitespace(current_text_).empty()) {
      leading_html_ = kept;
    }
    html_over_lines_ = html_over_lines_ || kept.find('\n') != std::string::npos;
    append_markup(kept);
    holds_html_ = true;
  }

  // Backquotes one longer than any run inside, padded where the code's own edges would
  // otherwise be read as part of the fence or stripped, so the span reads back unchanged. Past
  // the longest fence the parser reads, the shortest run length the code lacks: the fence it was
  // read with is one, so there is always one.
  void append_code_span(std::string_view code) {
    if (image_depth_ > 0) return;  // an image's description is dropped
    std::bitset<longest_code_fence + 2>
        runs;  // the run lengths inside, those past the longest fence as one
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = 0; i <= code.size(); ++i) {
      if (i < code.size() && code[i] == '`') {
        ++run;
      } else if (run > 0) {
        runs.set(std::min(run, longest_code_fence + 1));
        longest = std::max(longest, run);
        run = 0;
      }
    }
    std::size_t fence_length = longest + 1;
    if (fence_length > longest_code_fence) {
      fence_length = 1;
      while (fence_length < longest_code_fence && runs[fence_length]) ++fence_length;
    }
    const std::string fence(fence_length, '`');
    const bool all_spaces = code.find_first_not_of(' ') == std::string_view::npos;
    const bool pad = !code.empty() && (code.front() == '`' || code.back() == '`' ||
                                       (!all_spaces && code.front() == ' ' && code.back() == ' '));
    std::string span = fence;
    if (pad) span += ' ';
    span += code;
    if (pad) span += ' ';
    span += fence;
    // Two code spans meet where the markers between them are left out: a fence would join the
    // other's, so a star stands between them as the character it was typed as.
    if (pending_text_.empty() && current_text_.size() == code_span_end_) append_markup("\\*");
    // Right after a backquote its fence would join that one's run.
    touching_backquote_ =
        touching_backquote_ || (pending_text_.empty() && current_text_.ends_with('`'));
    append_markup(span);
    code_span_end_ = current_text_.size();
  }

  void start(const MarkdownEvent& event) {
    switch (event.tag) {
      case MarkdownTag::Heading:
        keep_pending_text();
        heading_added_at_ = added_;
        heading_level_ = event.heading_level;
        break;
      case MarkdownTag::BlockQuote:
        keep_pending_text();
        quote_added_at_.push_back(added_);
        in_quote_ = true;
        containers_.push_back(Container::Quote);
        break;
      // Within a list item the HTML is part of the item's text, as a paragraph would be; once the
      // item's block is made (before an image), the HTML is a block of its own, as elsewhere.
      case MarkdownTag::HtmlBlock:
        if (list_stack_.empty() || list_stack_.back().item_block_made) {
          keep_pending_text();
        } else {
          if (!pending_text_.empty() || (!current_text_.empty() && !current_text_.ends_with('\n')))
            append_markup("\n");  // a tight item reports no end of the paragraph before it
          item_html_block_at_ = {current_text_.size(), plain_text_.size()};
        }
        opened_by_html_block_ =
            opened_by_html_block_ ||
            (pending_text_.empty() && util::trim_unicode_whitespace(current_text_).empty());
        break;
      case MarkdownTag::CodeBlock:
        keep_pending_text();
        in_code_block_ = true;
        code_language_.reset();
        if (!event.text.empty()) code_language_ = std::string(event.text);
        break;
      case MarkdownTag::List:
        keep_pending_text();
        list_stack_.push_back(
            ListFrame{event.list_start ? static_cast<std::uint32_t>(*event.list_start) : 1U,
                      event.list_start.has_value()});
        break;
      case MarkdownTag::Item:
        keep_pending_text();
        containers_.push_back(Container::Item);
        break;
      case MarkdownTag::Image:
        if (image_depth_++ > 0) break;
        // Within a link the image stays inline, so the link keeps its text; elsewhere it becomes
        // a block of its own and the text before it is kept ahead of that block.
        if (links_.empty()) keep_pending_text();
        image_destination_ = markdown_destination(event.text);
        break;
      case MarkdownTag::Emphasis: open_emphasis(1); break;
      case MarkdownTag::Strong: open_emphasis(2); break;
      case MarkdownTag::Link:
        if (image_depth_ > 0) break;  // an image's description is dropped, links in it too
        flush_text('[');
        links_.push_back(LinkFrame{current_text_.size(), plain_text_.size()});
        append_to_both("[");
        break;
      default: break;  // paragraphs; tables and strikethrough stay text
    }
  }

  void end(const MarkdownEvent& event) {
    switch (event.tag) {
      case MarkdownTag::Paragraph:
        // Within a list the paragraph is part of the item's text, taken at the item's end; a line
        // break keeps it apart from a paragraph after it (the item's end trims a last one).
        if (list_stack_.empty()) {
          add_text_block(take_trimmed());
        } else {
          append_markup("\n");
        }
        break;
      case MarkdownTag::HtmlBlock:
        if (list_stack_.empty() || list_stack_.back().item_block_made) {
          add_text_block(take_trimmed(), true);
          break;
        }
        escape_html_running_into_block();
        if (!current_text_.ends_with('\n')) append_markup("\n");
        // An empty line keeps what follows in the item out of the HTML block, as it was typed.
        if (html_block_ends_at_empty_line(
                std::string_view(current_text_).substr(item_html_block_at_.text)))
          append_markup("\n");
        item_paragraph_at_ = {current_text_.size(), plain_text_.size()};
        break;
      case MarkdownTag::Heading: {
        std::string text = take_trimmed();
        if (!text.empty()) add_heading(std::move(text));
        left_out_ = left_out_ || added_ == heading_added_at_;
        heading_level_ = 0;
        break;
      }
      case MarkdownTag::BlockQuote: {
        std::string text = take_trimmed();
        if (!text.empty()) add_text_block_as_read(text_block(BlockType::Quote, std::move(text)));
        left_out_ = left_out_ || added_ == quote_added_at_.back();
        quote_added_at_.pop_back();
        in_quote_ = false;
        containers_.pop_back();
        break;
      }
      case MarkdownTag::CodeBlock: {
        std::string text = std::move(current_text_);
        current_text_.clear();
        plain_text_.clear();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        Block block = text_block(BlockType::Code, std::move(text));
        block.data->language = std::move(code_language_);
        code_language_.reset();
        in_code_block_ = false;
        add(std::move(block));
        break;
      }
      case MarkdownTag::List:
        if (!list_stack_.empty()) list_stack_.pop_back();
        break;
      case MarkdownTag::Item:
        end_item();
        containers_.pop_back();
        break;
      case MarkdownTag::Image: end_image(); break;
      case MarkdownTag::Emphasis:
      case MarkdownTag::Strong: close_emphasis(); break;
      case MarkdownTag::Link:
        if (image_depth_ == 0) end_link(event.text, event.title);
        break;
      default: break;  // tables and strikethrough stay text
    }
  }

  // In the item's text its HTML block is the lines after its paragraph: raw HTML that opens in
  // the paragraph without an end there, which is text, would run on into those lines and make
  // them that HTML. Its "<" is escaped, in the text and in its typed form. A run of backquotes is
  // left as it is: an escape would split it, and a part of it could close a code span opened
  // before it.
  void escape_html_running_into_block() {
    const auto escape = [](std::string& text, std::size_t paragraph, std::size_t block,
                           auto&& shift) {
      const auto around = [&] {
        const std::size_t at =
            literal_markup_around(std::string_view(text).substr(paragraph), block - paragraph);
        return at == std::string_view::npos ? at : paragraph + at;
      };
      for (std::size_t at = around(); at != std::string_view::npos; ++block, at = around()) {
        if (text[at] == '`') break;
        text.insert(at, 1, '\\');
        shift(at);
      }
    };
    escape(current_text_, item_paragraph_at_.text, item_html_block_at_.text,
           [&](std::size_t at) { move_positions(at, 1); });
    escape(plain_text_, item_paragraph_at_.plain, item_html_block_at_.plain, [](std::size_t) {});
  }

  void end_image() {
    if (--image_depth_ > 0) return;
    if (image_destination_.empty()) return;
    std::string image = "![image](" + image_destination_ + ")";
    image_destination_.clear();
    if (links_.empty()) {
      add(text_block(BlockType::Paragraph, std::move(image)));
    } else {
      append_markup(image);
    }
  }

  // The link's text has been appended behind its "[": close it with the destination and title,
  // or write it back as an autolink when that is what it was.
  void end_link(std::string_view url, std::string_view title) {
    flush_text(']');
    const LinkFrame link = std::move(links_.back());
    links_.pop_back();
    if (may_read_as_definition(link)) {
      leave_brackets_as_typed(link);
      opened_by_definition_like_link_ = true;
    }
    // Links hold only inline content, so nothing takes the text while one is open. An email's
    // autolink is written as a link to its "mailto:" address, but in a link's text, where no
    // link stands, as it was typed.
    const bool autolink = link.text == url || (!links_.empty() && url.starts_with("mailto:") &&
                                               url.substr(7) == link.text);
    if (title.empty() && link.plain && autolink && is_autolink_url(url)) {
      current_text_.resize(link.start);
      plain_text_.resize(link.plain_start);
      append_to_both(fmt::format("<{}>", link.text));
      return;
    }
    // Without a destination the title would be read as one.
    const std::string destination =
        url.empty() && !title.empty() ? "<>" : markdown_destination(url);
    append_to_both(fmt::format("]({}{})", destination, title.empty() ? "" : markdown_title(title)));
  }

  // Whether the link opens the block and "]:" stands in its text so far (in a code span or raw
  // HTML), which could make the block read as a link reference definition.
  bool may_read_as_definition(const LinkFrame& link) const {
    return current_text_.find("]:", link.start) != std::string::npos &&
           util::trim_unicode_whitespace(std::string_view(current_text_).substr(0, link.start))
               .empty();
  }

  // The brackets of such a link's text as typed: an escape added to one could complete a
  // definition's label. A "]" right before "(" could then close a link where the typed one did
  // not (a marker left out between them, a line break dropped from the destination after them),
  // so the "(" is escaped instead.
  void leave_brackets_as_typed(const LinkFrame& link) {
    if (!link.brackets_typed_known) return;
    const std::vector<std::size_t>& escapes = link.bracket_escapes;
    for (auto at = escapes.rbegin(); at != escapes.rend(); ++at) {
      if (current_text_.compare(*at + 1, 2, "](") == 0) {
        std::swap(current_text_[*at], current_text_[*at + 1]);
        continue;
      }
      current_text_.erase(*at, 1);
      move_positions(*at + 1, -1);
    }
  }

  void end_item() {
    std::string text = take_trimmed();
    if (list_stack_.empty()) {
      add_text_block(std::move(text));
      return;
    }
    ListFrame& frame = list_stack_.back();
    if (frame.item_block_made) {
      add_text_block(std::move(text), taken_opened_by_html_block_);
    } else {
      add_text_block_as_read(item_block(frame, item_text(std::move(text))));
    }
    // Past the longest number an item's marker holds, the items after keep that number, which
    // the writer gives a list of its own.
    if (frame.ordered && frame.number < largest_item_number) ++frame.number;
    frame.task.reset();
    frame.item_block_made = false;
  }

  // An item's text, which its own HTML block may open, and else keeps its raw HTML as characters
  // where it would open one (after white space the item's text is trimmed of): that block would
  // hold its markup as raw text.
  std::string item_text(std::string text) {
    if (!taken_opened_by_html_block_ && opens_html_block(text)) keep_html_start_inline(text);
    return text;
  }

  // Raw HTML at the start of the text, where it opened no HTML block, would open one written at
  // the block's start: it becomes the characters it holds, or where it is not known, its "<" is
  // escaped. The text as typed may not start with it (after a reference to white space, which
  // the text is trimmed of), and then stays.
  void keep_html_start_inline(std::string& text) {
    const std::string& html = taken_leading_html_;
    for (std::string* form : {&text, &taken_plain_}) {
      if (!html.empty() && form->starts_with(html)) {
        form->replace(0, html.size(), literal_markdown(html));
      } else if (form == &text || opens_html_block(*form)) {
        form->insert(0, 1, '\\');
      }
    }
  }

  static Block item_block(const ListFrame& frame, std::string text) {
    if (frame.task) {
      Block block = text_block(BlockType::TodoList, std::move(text));
      block.data->checked = *frame.task;
      return block;
    }
    if (!frame.ordered) return text_block(BlockType::BulletList, std::move(text));
    Block block = text_block(BlockType::OrderedList, std::move(text));
    block.data->order = frame.number;
    return block;
  }

  // A paragraph's text: a quote block inside a block quote, else a paragraph block. Text that
  // would open an HTML block, where it was not one (its start followed an image), keeps that HTML
  // as its characters: the block would hold its markup as raw text, and may run on over the
  // blocks after it.
  void add_text_block(std::string text, bool html_block = false) {
    if (text.empty()) return;
    if (!html_block && opens_html_block(text)) keep_html_start_inline(text);
    add_text_block_as_read(
        text_block(in_quote_ ? BlockType::Quote : BlockType::Paragraph, std::move(text)));
  }

  // A heading's text. Over lines it is written underlined, its first line at the line's start:
  // there raw HTML it starts with (after an image) would open an HTML block.
  void add_heading(std::string text) {
    if (heading_level_ <= 2 && text.find('\n') != std::string::npos && opens_html_block(text))
      keep_html_start_inline(text);
    add_text_block_as_read(text_block(heading_block_type(heading_level_), std::move(text)));
  }

  // Text still pending when a block or an image starts is what the user wrote before it in the
  // innermost heading, list item or quote: it becomes that block now so that nothing is lost.
  void keep_pending_text() {
    std::string text = take_trimmed();
    if (text.empty()) return;
    if (heading_level_ != 0) {
      add_heading(std::move(text));
    } else if (!containers_.empty() && containers_.back() == Container::Item &&
               !list_stack_.empty() && !list_stack_.back().item_block_made) {
      add_text_block_as_read(item_block(list_stack_.back(), item_text(std::move(text))));
      list_stack_.back().item_block_made = true;
    } else {
      add_text_block(std::move(text));
    }
  }

  // A text run as the parser reported it. Runs are escaped once what follows them is known,
  // since that decides whether their last characters would read back as markup.
  void append_text(std::string_view text, std::string_view source) {
    if (image_depth_ > 0) return;
    if (in_code_block_) {
      current_text_ += text;
      return;
    }
    pending_text_ += text;
    pending_source_ += source.empty() ? text : source;
    pending_source_known_ = pending_source_known_ && !source.empty();
    if (!links_.empty()) links_.back().text += text;
  }

  void append_to_both(std::string_view markup) {
    current_text_ += markup;
    plain_text_ += markup;
  }

  // Markup the block's text holds as Markdown: emphasis markers, code spans, line breaks, images,
  // raw HTML.
  void append_markup(std::string_view markup, bool closing_marker = false) {
    if (image_depth_ > 0) return;
    flush_text(markup.front(), closing_marker);
    reference_before_opener(markup.front());
    append_to_both(markup);
    if (!links_.empty()) links_.back().plain = false;
  }

  // Emphasis right after a "*" starts with "_", or the two would read back as one marker run:
  // "**_a_**", not "***a***"; but "x***a*b**" after a letter. Strong emphasis right inside
  // emphasis reads back as "***a***" does.
  void open_emphasis(std::size_t length) {
    if (image_depth_ > 0) return;
    if (!keep_emphasis_) return;
    const bool right_inside =
        !emphasis_.empty() && emphasis_.back().opened_at == current_text_.size();
    const bool inside_emphasis =
        std::ranges::any_of(emphasis_, [](const Emphasis& e) { return e.length == 1; });
    const auto leave_out = [&] { emphasis_.push_back(Emphasis{"", length, current_text_.size()}); };
    // Strong emphasis right inside strong emphasis shows as that one does: its markers are left
    // out, as four markers in a row read back as they were only where nothing stands before them.
    if (length == 2 && right_inside && emphasis_.back().length == 2) return leave_out();
    // Emphasis inside emphasis shows as that one does. Written with "*" right after text, its
    // opening marker could close the outer one instead, so it is left out there.
    const std::string_view before = pending_text_.empty() ? current_text_ : pending_text_;
    const bool after_marker = pending_text_.empty() && !markers_.empty() &&
                              markers_.back().at + markers_.back().length == current_text_.size();
    const bool after_text = !before.empty() && !after_marker && before.back() != ' ' &&
                            before.back() != '\t' && before.back() != '\n';
    if (length == 1 && after_text && inside_emphasis) return leave_out();
    const bool after_star = pending_text_.empty() && current_text_.ends_with('*');
    // Nor could it be written with "_" right inside one whose "*" opens right after a letter, as
    // the "_" after the stars is punctuation: it is left out there too.
    if (length == 1 && after_star && right_inside && inside_emphasis && stars_follow_letter())
      return leave_out();
    const bool inside_emphasis_marker = right_inside && emphasis_.back().marker.size() == 1;
    // Right after a letter, "**_" could not open: the "_" after "**" is punctuation.
    const bool strong_opened_after_letter =
        right_inside && emphasis_.back().marker == "**" && stars_follow_letter();
    const char mark =
        after_star && !(length == 2 && inside_emphasis_marker) && !strong_opened_after_letter ? '_'
                                                                                              : '*';
    std::string marker(length, mark);
    append_markup(marker);
    markers_.push_back(Marker{current_text_.size() - length, length, true});
    emphasis_.push_back(Emphasis{std::move(marker), length, current_text_.size()});
  }

  // Whether the run of "*" the text ends with follows a character other than white space and
  // punctuation, after which a run of markers opens only before a letter.
  bool stars_follow_letter() const {
    const std::size_t run = current_text_.find_last_not_of('*');
    if (run == std::string::npos) return false;
    return !flanking_space(current_text_[run]) && !flanking_punctuation(current_text_[run]);
  }

  // A block's text runs are stored as typed where that reads as the runs did: surely so when no
  // run needed an escape and nothing stands at the block's edges, else when the block written
  // and read again gives the same texts. Where the block's edges need escapes (a line that would
  // start a list), those are added to the text as typed, and nothing else. Otherwise the runs
  // keep their escapes. Where the text may still not read back as itself (its markup reads
  // differently where it stands, or the writer would add escapes, which read back as typed), it
  // is stored as the next save would store it.
  void add_text_block_as_read(Block block) {
    std::string& text = block.data->delta->front().insert;
    // A link that opens the block reads as a link reference definition where what kept its label
    // from being one was left out (an image without a destination) or escaped: an empty image
    // after its "[", which shows as nothing, keeps it a link.
    if (taken_opened_by_definition_like_link_) {
      for (std::string* form : {&text, &taken_plain_}) {
        if (form->starts_with('[') && markdown::link_definition_end(*form + '\n') > 0)
          form->insert(1, "![]()");
      }
    }
    if (read_texts_ != nullptr) {
      read_texts_->push_back(BlockText{text, std::move(taken_plain_)});
      add(std::move(block));
      return;
    }
    const bool markers_may_not_read_back = std::exchange(may_not_read_back_, false);
    const bool unsure = markers_may_not_read_back || taken_plain_ != text;
    if (taken_plain_ != text) {
      const BlockText both{text, std::move(taken_plain_)};
      text = both.plain;
      const bool surely = taken_plain_surely_reads_back_ && !markers_may_not_read_back &&
                          !may_read_back_differently(block);
      if (surely || read_back(block_markdown(block, false), block) == both) {
        add(std::move(block));
        return;
      }
      // Raw HTML over lines may hold a line that opens a block where it stands: indented, the
      // paragraph takes it as typed, and settling finds the form the writer writes.
      // An item with an HTML block too has each later line indented as its own.
      const bool indent = taken_html_over_lines_;
      const bool by_line = indent && is_list_block_type(block.type);
      if (!indent ||
          (read_back(block_markdown(block, false, true), block) != both &&
           !(by_line && read_back(item_markdown_by_line(block, false), block) == both))) {
        std::optional<BlockText> edges_escaped = read_back(block_markdown(block, true), block);
        const auto kept = [&] { return edges_escaped && edges_escaped->escaped == both.escaped; };
        if (indent && !kept()) edges_escaped = read_back(block_markdown(block, true, true), block);
        if (by_line && !kept())
          edges_escaped = read_back(item_markdown_by_line(block, true), block);
        text = kept() ? std::move(edges_escaped->plain) : both.escaped;
      }
    }
    if (settle_ && (unsure || may_read_back_differently(block)))
      settle_text(block, taken_html_over_lines_);
    add(std::move(block));
  }

  // When the writer finds no Markdown that reads back as the block, the block's text becomes one
  // that the writer's Markdown reads back as with the text's markup kept; failing that, the text
  // its Markdown reads as without emphasis, whose stars and underscores are then characters;
  // failing that, that text with its markup as text, its escapes and references kept; only
  // failing all, one it reads back as with the markup escaped as literal characters. With
  // `indent` (raw HTML over lines), the text's escaped form is read with its later lines indented.
  static void settle_text(Block& block, bool indent) {
    if (settle_text_on(block, false, indent)) return;
    std::string& text = block.data->delta->front().insert;
    const std::string first = text;
    if (std::optional<std::string> plain =
            read_unsettled(block_markdown(block, true, indent), block, false)) {
      text = std::move(*plain);
      if (settle_text_on(block, false, indent)) return;
    }
    text = markup_as_text(text);
    if (settle_text_on(block, false, indent)) return;
    text = first;
    settle_text_on(block, true, indent);
  }

  // Settles the block's text on the one the writer's Markdown reads back as, if the writer finds
  // Markdown for that, else on the one its text with its escapes reads back as, when a few rounds
  // settle on one, and tells whether it did; with `literal`, the writer may escape the text's
  // markup as literal characters. Otherwise the text stays as it is.
  static bool settle_text_on(Block& block, bool literal, bool indent) {
    std::string& text = block.data->delta->front().insert;
    const auto written_reads_back_as = [&]() -> std::optional<std::string> {
      if (literal) {
        std::string written;
        BlockMarkdownWriter(written).add(block);
        return read_unsettled(written, block);
      }
      const std::optional<std::string> written = block_markdown_keeping_markup(block);
      if (!written) return std::nullopt;
      return read_unsettled(*written, block);
    };
    std::string first = text;
    for (int round = 0; round < 4; ++round) {
      std::optional<std::string> back = written_reads_back_as();
      if (back == text) return true;
      // What the text with its edges escaped reads as keeps its markup, where the writer's last
      // resort would make it literal: it is taken first when the writer's Markdown reads as it.
      // An item's later lines are indented each as its own, as the writer's may be: indented
      // alike, raw HTML over lines in its paragraph would become text.
      std::optional<std::string> edges = read_unsettled(indent && is_list_block_type(block.type)
                                                            ? item_markdown_by_line(block, true)
                                                            : block_markdown(block, true, indent),
                                                        block);
      if (edges && *edges != text && *edges != back) {
        std::string tried = std::exchange(text, *edges);
        if (written_reads_back_as() == text) return true;
        text = std::move(tried);
      }
      std::string tried = std::exchange(text, back.value_or(text));
      if (back && written_reads_back_as() == text) return true;
      text = std::move(tried);
      if (!edges || *edges == text) break;
      text = std::move(*edges);
    }
    text = std::move(first);
    return false;
  }

  // The text of the one block of `block`'s kind that `markdown` reads as, unsettled.
  static std::optional<std::string> read_unsettled(std::string_view markdown, const Block& block,
                                                   bool keep_emphasis = true) {
    Collect read;
    BlockBuilder reader(read, false, keep_emphasis);
    reader.read(markdown);
    if (read.blocks.size() != 1 || read.blocks.front().type != block.type || reader.left_out())
      return std::nullopt;
    return std::move(read.blocks.front().data->delta->front().insert);
  }

  // The texts of the one block of `block`'s kind that `markdown` reads as.
  static std::optional<BlockText> read_back(std::string_view markdown, const Block& block) {
    Collect read;
    std::vector<BlockText> texts;
    BlockBuilder reader(read, texts);
    reader.read(markdown);
    if (read.blocks.size() != 1 || texts.size() != 1 || read.blocks.front().type != block.type ||
        reader.left_out())
      return std::nullopt;
    return std::move(texts.front());
  }

  void close_emphasis() {
    if (image_depth_ > 0 || !keep_emphasis_ || emphasis_.empty()) return;
    if (emphasis_.back().marker.empty()) {
      emphasis_.pop_back();
      return;
    }
    const std::string& marker = emphasis_.back().marker;
    append_markup(marker, true);
    markers_.push_back(Marker{current_text_.size() - marker.size(), marker.size(), false});
    emphasis_.pop_back();
  }

  // Whether every emphasis marker of the text surely opens, or closes, where it stands, and each
  // has its partner in the text (an image that splits emphasis takes the text before it).
  bool markers_read_back() const {
    const std::string_view text = current_text_;
    const auto other = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    int open = 0;
    for (const Marker& m : markers_) {
      open += m.opens ? 1 : -1;
      if (open < 0) return false;
      const char before = m.at > 0 ? text[m.at - 1] : '\0';
      const char after = m.at + m.length < text.size() ? text[m.at + m.length] : '\0';
      if (other(before) || other(after)) return false;
      const Flanking can = flanking(text[m.at], before, after);
      // A marker that could open and close pairs by the lengths of the runs around it.
      if (!(m.opens ? can.opens : can.closes) || (can.opens && can.closes)) return false;
    }
    return open == 0;
  }

  // Emphasis right inside emphasis, written with "_" after the outer one's "*", cannot close
  // right before a letter, where the "*" it was typed with could. It shows as the outer one does,
  // so its markers are left out; the text gathered so far is then taken in its escaped form, whose
  // markers are the same.
  void leave_out_underscores_before_letter(char next) {
    // A link notes places in both texts, which this would move.
    if (markers_.empty() || !links_.empty() || flanking_space(next) || flanking_punctuation(next))
      return;
    const Marker closer = markers_.back();
    if (closer.opens || closer.length != 1 || current_text_[closer.at] != '_' ||
        closer.at + 1 != current_text_.size() ||
        std::ranges::none_of(emphasis_, [](const Emphasis& e) { return e.marker == "*"; }))
      return;
    int depth = 0;
    std::size_t opener = markers_.size() - 1;
    while (opener-- > 0) {
      const Marker& m = markers_[opener];
      if (m.opens && depth == 0) break;
      depth += m.opens ? -1 : 1;
    }
    if (opener >= markers_.size() || current_text_[markers_[opener].at] != '_') return;
    const std::size_t opener_at = markers_[opener].at;
    const auto leave_out = [&](std::size_t index) {
      const Marker m = markers_[index];
      markers_.erase(markers_.begin() + static_cast<std::ptrdiff_t>(index));
      // Between code spans, whose fences would join, a star stands as the character it was typed
      // as, as where two code spans meet when they are read.
      const bool between_code_spans = m.at > 0 && current_text_[m.at - 1] == '`' &&
                                      current_text_.compare(m.at + m.length, 1, "`") == 0;
      const std::string_view kept = between_code_spans ? "\\*" : "";
      current_text_.replace(m.at, m.length, kept);
      move_positions(m.at + m.length, static_cast<std::ptrdiff_t>(kept.size()) -
                                          static_cast<std::ptrdiff_t>(m.length));
    };
    leave_out(markers_.size() - 1);
    leave_out(opener);
    // Emphasis right inside it, opening with "*" right after a "*", would then meet that one: it
    // shows as the outer one as well, and its markers are left out too.
    if (opener < markers_.size() && markers_[opener].opens && markers_[opener].at == opener_at &&
        markers_[opener].length == 1 && opener_at > 0 && current_text_[opener_at - 1] == '*' &&
        current_text_[opener_at] == '*') {
      std::size_t inner_closer = opener + 1;
      for (int depth = 0; inner_closer < markers_.size(); ++inner_closer) {
        if (markers_[inner_closer].opens) {
          ++depth;
        } else if (depth == 0) {
          break;
        } else {
          --depth;
        }
      }
      if (inner_closer < markers_.size()) {
        leave_out(inner_closer);
        leave_out(opener);
      }
    }
    // The places noted in the typed form are then those in the escaped one.
    plain_text_ = current_text_;
    item_paragraph_at_.plain = item_paragraph_at_.text;
    item_html_block_at_.plain = item_html_block_at_.text;
  }

  // A letter right before an opening marker with punctuation after it was typed as a reference:
  // only so could the marker open. Where the source did not give it, it becomes one now, in the
  // text and its typed form alike.
  void reference_before_opener(char next) {
    if (markers_.empty() || !markers_.back().opens ||
        markers_.back().at + markers_.back().length != current_text_.size() ||
        !is_ascii_punctuation(next) || next == current_text_.back())
      return;
    std::size_t run = markers_.back().at;  // of the marker's character, others' markers too
    while (run > 0 && current_text_[run - 1] == current_text_.back()) --run;
    if (run == 0 || !is_ascii_alnum(current_text_[run - 1])) return;
    const std::size_t from_end = current_text_.size() - (run - 1);
    // A backslash standing for itself before the letter would escape the reference's "&".
    const auto as_reference = [&](std::string& text, std::size_t at) {
      const std::size_t backslashes = at == 0 ? 0 : at - (text.find_last_not_of('\\', at - 1) + 1);
      std::string reference = fmt::format("&#{};", int{text[at]});
      if (backslashes % 2 == 1) reference.insert(0, 1, '\\');
      text.replace(at, 1, reference);
      return reference.size();
    };
    const std::size_t length = as_reference(current_text_, run - 1);
    as_reference(plain_text_, plain_text_.size() - from_end);
    move_positions(run, static_cast<std::ptrdiff_t>(length) - 1);
  }

  // The text was edited: the places noted in it from `from` on move by `by`.
  void move_positions(std::size_t from, std::ptrdiff_t by) {
    const auto move = [&](std::size_t& at) {
      if (at != std::string::npos && at >= from) at += by;
    };
    for (Marker& m : markers_) move(m.at);
    for (Emphasis& e : emphasis_) move(e.opened_at);
    move(code_span_end_);
  }

  void flush_text(char after, bool before_closer = false) {
    if (pending_text_.empty()) return;
    reference_before_opener(pending_text_.front());
    leave_out_underscores_before_letter(pending_text_.front());
    RunContext at{
        .before = current_text_.empty() ? '\0' : current_text_.back(),
        .after = after,
        .in_link = !links_.empty(),
        .after_opener = !markers_.empty() && markers_.back().opens &&
                        markers_.back().at + markers_.back().length == current_text_.size(),
        .before_closer = before_closer};
    const std::string_view kept = util::trim_unicode_whitespace(pending_text_);
    if (util::trim_unicode_whitespace(current_text_).empty()) {
      at.before = '\0';
      at.trimmed_before = kept.empty() ? pending_text_.size() : kept.data() - pending_text_.data();
    }
    if (after == '\0')
      at.trimmed_from = kept.empty() ? 0 : kept.data() + kept.size() - pending_text_.data();
    // A reference beside a marker decides whether it opens or closes, as the letter it stands
    // for would not. Where the source does not say, a letter after a closing marker with
    // punctuation before it was one: as a letter it would keep the marker from closing.
    const bool after_marker =
        !markers_.empty() && markers_.back().at + markers_.back().length == current_text_.size();
    if (!pending_source_known_ && after_marker && !markers_.back().opens &&
        is_ascii_alnum(pending_text_.front())) {
      std::size_t run = markers_.back().at;  // of the marker's character, others' markers too
      while (run > 0 && current_text_[run - 1] == current_text_[markers_.back().at]) --run;
      if (run > 0 && is_ascii_punctuation(current_text_[run - 1])) at.first_reference_end = 1;
    }
    if (pending_source_known_) {
      if (after_marker && pending_source_.starts_with('&') && !pending_text_.starts_with('&')) {
        char32_t code_point = 0;
        at.first_reference_end =
            std::max<std::size_t>(util::decode_utf8(pending_text_, code_point), 1);
      }
      if ((after == '*' || after == '_') && pending_source_.ends_with(';') &&
          !pending_text_.ends_with(';')) {
        std::size_t start = pending_text_.size() - 1;
        while (start > 0 && start + 4 > pending_text_.size() &&
               (static_cast<unsigned char>(pending_text_[start]) & 0xC0) == 0x80) {
          --start;
        }
        at.last_reference_start = std::max(start, at.first_reference_end);
      }
    }
    for (const Emphasis& e : emphasis_) {
      if (!e.marker.empty()) (e.marker.front() == '*' ? at.star_open : at.underscore_open) = true;
    }
    if (!links_.empty()) {
      LinkFrame& link = links_.back();
      if (pending_source_known_ &&
          find_typed_escapes(pending_source_, pending_text_, typed_escapes_)) {
        at.typed_escapes = typed_escapes_;
        at.keep_typed_escapes = may_read_as_definition(link);
        at.bracket_escapes = &link.bracket_escapes;
      } else {
        link.brackets_typed_known = false;
      }
    }
    const std::size_t before = current_text_.size();
    delimiter_left_ = append_escaped_run(current_text_, pending_text_, at) || delimiter_left_;
    // A run whose characters need no escape here reads the same as typed, as long as its typed
    // ends flank the markup around it as its characters do: an escape or a reference starts and
    // ends with punctuation.
    const auto same_flanking = [](char typed, char read) {
      return typed == read || (is_ascii_punctuation(typed) && is_ascii_punctuation(read));
    };
    // Runs the source does not give are as typed as their escaped form says.
    std::string_view typed = pending_source_known_ ? std::string_view(pending_source_)
                                                   : std::string_view(current_text_).substr(before);
    plain_surely_reads_back_ = plain_surely_reads_back_ &&
                               current_text_.size() - before == pending_text_.size() &&
                               same_flanking(typed.front(), pending_text_.front()) &&
                               same_flanking(typed.back(), pending_text_.back());
    if (!pending_source_known_ && plain_text_.ends_with('\n')) {
      // The parser drops white space typed at the start of a line: there it was a reference.
      const std::size_t white = std::min(typed.find_first_not_of(" \t"), typed.size());
      for (const char c : typed.substr(0, white)) plain_text_ += c == ' ' ? "&#32;" : "&#9;";
      typed.remove_prefix(white);
      if (white > 0) plain_surely_reads_back_ = false;
    }
    plain_text_ += typed;
    pending_text_.clear();
    pending_source_.clear();
    pending_source_known_ = true;
  }

  std::string take_trimmed() {
    flush_text('\0');
    // A "*" or "_" of the text next to markers may pair with them where the Markdown it came
    // from kept them apart.
    may_not_read_back_ = std::exchange(touching_backquote_, false) ||
                         std::exchange(holds_html_, false) ||
                         (!markers_.empty() && (delimiter_left_ || !markers_read_back()));
    markers_.clear();
    delimiter_left_ = false;
    taken_opened_by_html_block_ = std::exchange(opened_by_html_block_, false);
    taken_leading_html_ = std::exchange(leading_html_, {});
    taken_html_over_lines_ = std::exchange(html_over_lines_, false);
    taken_opened_by_definition_like_link_ = std::exchange(opened_by_definition_like_link_, false);
    taken_plain_ = util::trim_unicode_whitespace(plain_text_);
    plain_text_.clear();
    taken_plain_surely_reads_back_ = std::exchange(plain_surely_reads_back_, true);
    std::string text(util::trim_unicode_whitespace(current_text_));
    current_text_.clear();
    item_paragraph_at_ = {};
    code_span_end_ = std::string::npos;
    // A backslash that ends the text is itself, so one escaped for a line break trimmed away is
    // left as it reads back.
    const std::size_t backslashes =
        text.size() - std::min(text.size(), text.find_last_not_of('\\') + 1);
    if (backslashes > 0 && backslashes % 2 == 0) text.pop_back();
    return text;
  }

  BlockSink& blocks_;
  std::size_t added_ = 0;                    // blocks handed on
  std::vector<std::size_t> quote_added_at_;  // of the open quotes, when each opened
  std::size_t heading_added_at_ = 0;         // and of the heading
  // A quote or heading without text, or link reference definitions a paragraph started with,
  // were left out of the blocks.
  bool left_out_ = false;
  std::optional<Block> open_html_paragraph_;
  bool settle_ = true;
  bool keep_emphasis_ = true;
  std::vector<BlockText>* read_texts_ = nullptr;  // set when reading a block back
  std::string current_text_;
  std::string plain_text_;               // current_text_ with the text runs as typed
  std::string taken_plain_;              // the plain form of the text taken last
  bool plain_surely_reads_back_ = true;  // of the text being gathered
  bool taken_plain_surely_reads_back_ = true;
  std::vector<ListFrame> list_stack_;
  std::vector<Container> containers_;
  std::optional<std::string> code_language_;
  bool in_quote_ = false;
  int heading_level_ = 0;  // of the heading being read, 0 outside headings
  int image_depth_ = 0;
  std::string image_destination_;  // of the outermost image being read, written for Markdown
  std::vector<LinkFrame> links_;   // the open links, innermost last
  struct Emphasis {
    std::string marker;     // as written, empty where it is left out
    std::size_t length;     // 1 for emphasis, 2 for strong emphasis
    std::size_t opened_at;  // where the text after its marker begins
  };
  std::vector<Emphasis> emphasis_;    // open emphasis and strong emphasis, innermost last
  std::string pending_text_;          // the latest text runs, not yet escaped
  std::string pending_source_;        // and as they were typed
  bool pending_source_known_ = true;  // the source gave each of them
  std::string typed_escapes_;         // of the run being escaped, in a link's text
  bool in_code_block_ = false;
  bool line_break_pending_ = false;  // a line ended, and what starts the next one is unknown
  struct Marker {
    std::size_t at;  // in the text being gathered
    std::size_t length;
    bool opens;
  };
  std::vector<Marker> markers_;              // the emphasis markers of the text being gathered
  bool may_not_read_back_ = false;           // the text taken last, as it was gathered
  bool holds_html_ = false;                  // the text being gathered holds raw HTML
  bool html_over_lines_ = false;             // and some of it runs over lines
  bool taken_html_over_lines_ = false;       // the text taken last did
  bool opened_by_html_block_ = false;        // and starts with an HTML block
  bool taken_opened_by_html_block_ = false;  // the text taken last did
  // The text being gathered opens with a link whose text holds "]:", and the text taken last did.
  bool opened_by_definition_like_link_ = false;
  bool taken_opened_by_definition_like_link_ = false;
  std::string leading_html_;         // the raw HTML that starts the text being gathered, if any
  std::string taken_leading_html_;   // and the text taken last
  bool touching_backquote_ = false;  // the text being gathered has a code span after a backquote
  std::size_t code_span_end_ = std::string::npos;  // where the last code span ends in the text
  // Where in the text and its typed form the item's paragraph before its next HTML block starts
  // (after the one before), and that block.
  struct TextAt {
    std::size_t text = 0, plain = 0;
  };
  TextAt item_paragraph_at_;
  TextAt item_html_block_at_;
  bool delimiter_left_ = false;  // the text being gathered holds a "*" or "_" of a text run
};

}  // namespace

bool opens_html_block(std::string_view text, bool continuing) {
  if (!text.starts_with('<')) return false;
  struct Sink final : MarkdownEventSink {
    bool html = false;
    void on_event(const MarkdownEvent& e) override {
      html = html || (e.kind == MarkdownEventKind::Start && e.tag == MarkdownTag::HtmlBlock);
    }
  } sink;
  std::string line = continuing ? "a\n" : "";
  line += text.substr(0, text.find('\n'));
  markdown::read_markdown_events(line, {}, sink);
  return sink.html;
}

std::size_t html_block_end(std::string_view text, bool continuing) {
  struct Sink final : MarkdownEventSink {
    std::size_t lines = 0;  // of the first HTML block
    bool inside = false;
    bool done = false;
    void on_event(const MarkdownEvent& e) override {
      if (done) return;
      if (e.kind == MarkdownEventKind::Html) {
        lines += inside ? 1 : 0;
      } else if ((e.kind == MarkdownEventKind::Start || e.kind == MarkdownEventKind::End) &&
                 e.tag == MarkdownTag::HtmlBlock) {
        done = inside;
        inside = !inside;
      }
    }
  } sink;
  markdown::read_markdown_events((continuing ? "a\n" : "") + std::string(text), {}, sink);
  std::size_t end = text.find('\n');
  for (std::size_t line = 1; line < sink.lines && end != std::string_view::npos; ++line)
    end = text.find('\n', end + 1);
  return end == std::string_view::npos ? text.size() : end;
}

bool markdown_to_blocks(std::string_view markdown, BlockSink& sink, bool settle) {
  BlockBuilder builder(sink, settle);
  builder.read(markdown);
  return !builder.left_out();
}

DocumentContent markdown_to_document(std::string_view markdown) {
  struct Page final : BlockSink {
    DocumentContent document{"page", {}};
    void add(Block block) override { document.children.push_back(std::move(block)); }
  } page;
  markdown_to_blocks(markdown, page);
  return std::move(page.document);
}

}  // namespace welk_core::prose
