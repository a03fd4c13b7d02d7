/*
 * Renders a stream of Markdown parser events into styled terminal lines. handle_event routes each
 * event to a block, inline or table handler. These handlers keep stacks of line styles, inline
 * styles, quote prefixes, list counters and task states, which push_line and push_span apply to
 * every line and span they write. Inline content goes onto the last line, or into the open table
 * cell. Code block text is gathered and highlighted at the block's end, through the cache when it
 * came as one text, while table rows are buffered and drawn as one boxed table at the table's end;
 * take_text first flushes a code block left open.
 */
#include "gant/tui/md_view/text_writer.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/core.h>

#include "gant/tui/buffer.hpp"
#include "gant/tui/display_width.hpp"
#include "gant/tui/md_view/md_log.hpp"
#include "gant/tui/md_view/syntax_set.hpp"

namespace gant::tui::md_view {

namespace {

using Kind = MarkdownEventKind;
using Tag = MarkdownTag;

TextStyle colored(TermColor::Kind fg, TextModifiers add = {}) {
  return TextStyle{.fg = TermColor{fg}, .add_modifier = add};
}

TextStyle modifier(TextModifier m) { return TextStyle{.add_modifier = m}; }

// Indexed by heading level minus one, with the level first clamped to 1..6: level 2 gets bold
// cyan, and level 9 falls to the last entry, bold blue.
const std::array<TextStyle, 6> kHeadingStyles = {
    colored(TermColor::White, TextModifier::Bold),   colored(TermColor::Cyan, TextModifier::Bold),
    colored(TermColor::Green, TextModifier::Bold),   colored(TermColor::Yellow, TextModifier::Bold),
    colored(TermColor::Magenta, TextModifier::Bold), colored(TermColor::Blue, TextModifier::Bold),
};
const TextStyle kBlockQuoteStyle = colored(TermColor::Green);
const TextStyle kCodeSpanStyle{.fg = TermColor{TermColor::Gray},
                               .bg = TermColor{TermColor::Black},
                               .add_modifier = TextModifier::Bold};
const TextStyle kLinkStyle = colored(TermColor::Blue, TextModifier::Underlined);
const TextStyle kListNumberStyle = colored(TermColor::LightBlue);
const TextStyle kTableStyle = modifier(TextModifier::Dim);
const TextStyle kCheckedTaskStyle = modifier(TextModifier::CrossedOut);
const TextStyle kDefaultStyle{};

// Lists nested deeper are indented as at kMaxNestingDepth, which also bounds the number field.
std::size_t drawn_depth(std::size_t depth) { return std::min(depth, kMaxNestingDepth); }

}  // namespace

void TextWriter::handle_event(const MarkdownEvent& event) {
  // The first event after an item's start decides the item's prefix. A task marker draws a circle
  // instead of a bullet or number and is consumed here. Any other event gets the regular prefix
  // first and is then handled as usual, so a numbered item takes a number only when no task marker
  // follows.
  if (item_prefix_pending_) {
    item_prefix_pending_ = false;
    if (event.kind == Kind::TaskMarker) {
      push_span(compute_task_prefix(event.checked));
      // The entry pushed at the item's start records the state, so the item's end knows to pop the
      // crossed-out style that a checked item pushes here.
      if (!task_states_.empty()) {
        task_states_.back() = event.checked;
        if (event.checked) line_styles_.push_back(kCheckedTaskStyle);
      }
      return;
    }
    push_span(compute_regular_prefix());
  }
  // Start and End events are routed by tag: inline formatting and links go to the inline handler,
  // table structure to the table handler, and everything else to the block handler. Every other
  // kind is inline content.
  if (event.kind == Kind::Start || event.kind == Kind::End) {
    switch (event.tag) {
      case Tag::Emphasis:
      case Tag::Strong:
      case Tag::Strikethrough:
      case Tag::Link:
      case Tag::Image: handle_inline_event(event); return;
      case Tag::Table:
      case Tag::TableHead:
      case Tag::TableRow:
      case Tag::TableCell: handle_table_event(event); return;
      default: handle_block_event(event); return;
    }
  }
  handle_inline_event(event);
}

void TextWriter::handle_block_event(const MarkdownEvent& event) {
  const bool start = event.kind == Kind::Start;
  switch (event.tag) {
    case Tag::Paragraph:
    case Tag::HtmlBlock:  // shown as the text it is
      // Cells take only inline content, so paragraph, heading and quote boundaries inside a table
      // draw nothing.
      if (in_table_) return;
      // Ending a paragraph only marks a blank line as due, so the gap appears only if another
      // block follows. Two paragraphs therefore get exactly one blank line between them: the due
      // blank line, then the new paragraph's own line.
      if (!start) {
        needs_newline_ = true;
        return;
      }
      push_due_blank_line();
      // Inside a list item the text continues on the item's line after its prefix; elsewhere the
      // paragraph opens a line of its own.
      if (!in_list_item_) push_empty_line();
      // Reset so the first line of an HTML block continues on the line just opened instead of
      // starting another.
      html_line_ended_ = false;
      return;
    case Tag::Heading:
      if (in_table_) return;
      if (!start) {
        // The heading style was pushed before the heading's line was opened, so push_line and
        // push_span gave that line and its spans the style; popping it keeps the style off later
        // lines.
        pop_line_style();
        needs_newline_ = true;
        return;
      }
      push_due_blank_line();
      line_styles_.push_back(
          kHeadingStyles[static_cast<std::size_t>(std::clamp(event.heading_level, 1, 6) - 1)]);
      push_empty_line();
      return;
    case Tag::BlockQuote:
      if (in_table_) return;
      if (!start) {
        if (!line_prefixes_.empty()) line_prefixes_.pop_back();
        pop_line_style();
        needs_newline_ = true;
        return;
      }
      push_due_blank_line();
      // Every line pushed while the quote is open starts with this prefix. Nested quotes stack one
      // prefix each, and at most kMaxNestingDepth of them are drawn.
      line_prefixes_.push_back({.content = "> "});
      line_styles_.push_back(kBlockQuoteStyle);
      // A quote in a list item starts its own lines, as a quote elsewhere does, instead of
      // running on in the item's line.
      in_list_item_ = false;
      return;
    case Tag::CodeBlock:
      if (start) {
        start_code_block(event.text);
      } else {
        end_code_block();
      }
      return;
    case Tag::List:
      if (!start) {
        if (!list_indices_.empty()) list_indices_.pop_back();
        needs_newline_ = true;
        return;
      }
      // Only a list outside any list gets the due blank line before it, pushed without clearing
      // the flag; the first item then opens its own line and clears the flag. A nested list starts
      // directly under its parent item's line.
      if (list_indices_.empty() && needs_newline_) push_empty_line();
      // The start number, or none for a bullet list; compute_regular_prefix counts it up item by
      // item.
      list_indices_.push_back(event.list_start);
      return;
    case Tag::Item:
      if (!start) {
        if (!task_states_.empty()) {
          // Comparing the optional with true holds only for a checked task, the one case that
          // pushed the crossed-out style.
          if (task_states_.back() == true) pop_line_style();
          task_states_.pop_back();
        }
        in_list_item_ = false;
        return;
      }
      // Each item opens a new line. Its prefix waits for the next event, because a task marker
      // changes it, and the item's task-state entry starts as none.
      push_empty_line();
      in_list_item_ = true;
      needs_newline_ = false;
      item_prefix_pending_ = true;
      task_states_.emplace_back();
      return;
    default: return;
  }
}

void TextWriter::handle_inline_event(const MarkdownEvent& event) {
  switch (event.kind) {
    case Kind::Start:
      switch (event.tag) {
        // Each inline style is pushed combined with the one below it, so emphasis inside strong
        // text is both italic and bold, and the emphasis's end restores plain bold.
        case Tag::Emphasis: push_inline_style(modifier(TextModifier::Italic)); break;
        case Tag::Strong: push_inline_style(modifier(TextModifier::Bold)); break;
        case Tag::Strikethrough: push_inline_style(modifier(TextModifier::CrossedOut)); break;
        // The destination is only remembered here. The link text arrives as ordinary text, and
        // pop_link appends the destination after it.
        case Tag::Link: push_link(event.text); break;
        case Tag::Image: md_log().warn("Image not yet supported"); break;
        default: break;
      }
      return;
    case Kind::End:
      switch (event.tag) {
        case Tag::Emphasis:
        case Tag::Strong:
        case Tag::Strikethrough: pop_inline_style(); break;
        case Tag::Link: pop_link(); break;
        default: break;
      }
      return;
    case Kind::Text: text(event.text); return;
    case Kind::Code:
      push_span({.content = std::string(event.text), .style = kCodeSpanStyle});
      return;
    case Kind::Html: {
      std::string_view line = event.text;
      // Each Html event carries one line of an HTML block. exchange returns whether the previous
      // line ended with a line feed while storing this line's answer. For the lines <div> and hi,
      // each ending in a line feed, the first stays on the opened line and the second starts a new
      // one.
      if (std::exchange(html_line_ended_, line.ends_with('\n'))) push_empty_line();
      if (line.ends_with('\n')) line.remove_suffix(1);
      text(line);
      return;
    }
    case Kind::InlineHtml: text(event.text); return;
    case Kind::SoftBreak:
    case Kind::HardBreak:
      // A table cell is drawn on one row of the box, so breaks inside it become spaces; elsewhere
      // each soft or hard break starts a new line.
      if (in_table_) {
        push_span({.content = " "});
      } else {
        push_empty_line();
      }
      return;
    case Kind::ThematicBreak: md_log().warn("Rule not yet supported"); return;
    // A task marker is consumed by handle_event right after an item's start; one arriving anywhere
    // else draws nothing.
    case Kind::TaskMarker: return;
  }
}

void TextWriter::handle_table_event(const MarkdownEvent& event) {
  const bool start = event.kind == Kind::Start;
  switch (event.tag) {
    case Tag::Table:
      if (start) {
        start_table(event.alignments);
      } else {
        end_table();
      }
      return;
    case Tag::TableHead:
      if (start) {
        in_table_head_ = true;
        row_cells_.clear();
      } else {
        table_header_ = std::exchange(row_cells_, {});
        in_table_head_ = false;
      }
      return;
    case Tag::TableRow:
      if (start) {
        row_cells_.clear();
        cell_spans_.clear();
      } else if (in_table_head_) {
        // A row inside the head becomes the header, just as cells gathered directly in the head do
        // at the head's end.
        table_header_ = std::exchange(row_cells_, {});
      } else if (!table_rows_hidden_ && (table_rows_.size() + 1) * drawn_table_columns() <=
                                            kMaxTableCells + table_written_cells_) {
        // A body row is kept while the cells drawn so far, this row included, exceed the written
        // cells by at most kMaxTableCells. Written cells include this row's, since they are
        // counted at each cell's end, so a fully written row adds the same to both sides and never
        // trips the bound. With 3 columns and one written cell per row, the gap grows by 2 per
        // row. Once a row is dropped, every later row is dropped too.
        table_rows_.push_back(std::exchange(row_cells_, {}));
      } else {
        // Dropped rows are shown as one marker row when the table ends.
        row_cells_.clear();
        table_rows_hidden_ = true;
      }
      return;
    case Tag::TableCell:
      if (start) {
        cell_spans_.clear();
      } else if (row_cells_.size() < kMaxTableColumns) {
        if (!cell_spans_.empty()) ++table_written_cells_;
        row_cells_.push_back(std::exchange(cell_spans_, {}));
      } else {
        cell_spans_.clear();
        table_columns_hidden_ = true;
      }
      return;
    default: return;
  }
}

const TextStyle& TextWriter::line_style() const {
  return line_styles_.empty() ? kDefaultStyle : line_styles_.back();
}

void TextWriter::pop_line_style() {
  if (!line_styles_.empty()) line_styles_.pop_back();
}

void TextWriter::push_due_blank_line() {
  if (!needs_newline_) return;
  push_empty_line();
  needs_newline_ = false;
}

namespace {

// Spans from `from` on with their control characters replaced by spaces, tabs reaching the next
// stop from the start of the spans: the toolkit's wrapping does not draw control characters.
void replace_controls(std::vector<StyledSpan>& spans, std::size_t from) {
  const auto has_controls = [](const StyledSpan& span) {
    return has_control_characters(span.content);
  };
  // Only spans from `from` on are checked, because push_span calls this after each appended span.
  // When any of them has controls, the whole line is walked so that tab stops count from the first
  // span.
  if (std::none_of(spans.begin() + static_cast<std::ptrdiff_t>(from), spans.end(), has_controls))
    return;
  std::size_t column = 0;
  for (StyledSpan& span : spans) {
    if (has_controls(span)) span.content = with_controls_as_spaces(span.content, column);
    // Columns advance by each span's width after replacement, so a tab in a later span lands on
    // the next stop measured from the line's start.
    column += display_width(span.content);
  }
}

}  // namespace

void TextWriter::push_line(StyledLine line) {
  // Controls are replaced before the quote prefixes are added, so tab stops in pushed lines count
  // from the content, not from the prefix.
  replace_controls(line.spans, 0);
  // The line's style is patched with the current line style, so an open heading, quote,
  // checked-task or table style reaches every line pushed while it is open.
  line.style = line.style.patch(line_style());
  if (!line_prefixes_.empty()) {
    // Quotes nested deeper are drawn at kMaxNestingDepth.
    const std::size_t drawn = drawn_depth(line_prefixes_.size());
    std::vector<StyledSpan> spans;
    spans.reserve(drawn + 1 + line.spans.size());
    spans.insert(spans.end(), line_prefixes_.begin(),
                 line_prefixes_.begin() + static_cast<std::ptrdiff_t>(drawn));
    // One space follows the prefixes: inside two quotes, a line starts with two "> " prefixes and
    // this space before its spans.
    spans.push_back({.content = " "});
    std::move(line.spans.begin(), line.spans.end(), std::back_inserter(spans));
    line.spans = std::move(spans);
  }
  text_.lines.push_back(std::move(line));
}

void TextWriter::push_span(StyledSpan span) {
  span.style = span.style.patch(line_style());
  // The span goes into the open table cell, onto the last line, or, when no line exists yet, onto
  // a new first line. Only the appended span is checked for control characters, but tab stops
  // still count from the start of the line.
  if (in_table_) {
    cell_spans_.push_back(std::move(span));
    replace_controls(cell_spans_, cell_spans_.size() - 1);
  } else if (!text_.lines.empty()) {
    std::vector<StyledSpan>& spans = text_.lines.back().spans;
    spans.push_back(std::move(span));
    replace_controls(spans, spans.size() - 1);
  } else {
    StyledLine line;
    line.spans.push_back(std::move(span));
    push_line(std::move(line));
  }
}

const TextStyle& TextWriter::inline_style() const {
  return inline_styles_.empty() ? kDefaultStyle : inline_styles_.back();
}

void TextWriter::push_inline_style(const TextStyle& style) {
  // The new top is the old top patched with the new style, so the top alone holds the combined
  // style of every open inline element, and popping restores the outer one.
  inline_styles_.push_back(inline_style().patch(style));
  // The stack is formatted only when debug logging is on.
  if (!md_log_enabled(spdlog::level::debug)) return;
  md_log().debug("Pushed inline style: {}", debug_string(inline_styles_.back()));
  std::string stack;
  for (const TextStyle& s : inline_styles_) {
    stack += stack.empty() ? "[" : ", ";
    stack += "{" + debug_string(s) + "}";
  }
  md_log().debug("Current inline styles: {}]", stack);
}

void TextWriter::pop_inline_style() {
  if (!inline_styles_.empty()) inline_styles_.pop_back();
}

StyledSpan TextWriter::compute_regular_prefix() {
  if (list_indices_.empty()) return {};
  // The prefix takes 4 columns per nesting level, capped by drawn_depth. A bullet at depth 2 is
  // four spaces and a bullet. A number is right-aligned in width minus 3 columns, so 12 at depth 2
  // becomes three spaces followed by 12, a dot and a space. A number wider than its field widens
  // the prefix.
  const std::size_t width = drawn_depth(list_indices_.size()) * 4;
  std::optional<std::uint64_t>& next = list_indices_.back();
  if (!next) return {.content = std::string(width - 4, ' ') + "\u2022 "};
  StyledSpan prefix{.content = fmt::format("{:>{}}. ", *next, width - 3),
                    .style = kListNumberStyle};
  *next += 1;
  return prefix;
}

StyledSpan TextWriter::compute_task_prefix(bool checked) const {
  const std::size_t depth = drawn_depth(list_indices_.size());
  // Task items are indented like bullets, 4 columns per level after the first, and never advance
  // the list's number. With no open list there is no indent.
  std::string content(depth == 0 ? 0 : depth * 4 - 4, ' ');
  content += checked ? "\u25C9 " : "\u25CB ";
  return {.content = std::move(content)};
}

void TextWriter::push_link(std::string_view destination) { link_ = std::string(destination); }

void TextWriter::pop_link() {
  // exchange clears the stored destination, so a link end without a matching start appends
  // nothing.
  std::optional<std::string> destination = std::exchange(link_, std::nullopt);
  if (!destination) return;
  push_span({.content = " ("});
  push_span({.content = std::move(*destination), .style = kLinkStyle});
  push_span({.content = ")"});
}

void TextWriter::text(std::string_view text) {
  // Text inside a code block is gathered whole for push_code_lines instead of being drawn now.
  if (in_code_block_) {
    code_texts_.emplace_back(text);
    return;
  }
  // A blank line due after the previous block comes before the first text.
  push_due_blank_line();
  if (text.find('\n') == std::string_view::npos) {
    push_span({.content = std::string(text), .style = inline_style()});
    return;
  }
  // A line feed the text holds (written as a character reference) breaks the line as a line
  // break does.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view part =
        text.substr(start, end == std::string_view::npos ? end : end - start);
    // For the text a, line feed, b, this gives span a, a new line, then span b. Empty parts are
    // skipped, so a trailing line feed only opens a new line for what follows.
    if (!part.empty()) push_span({.content = std::string(part), .style = inline_style()});
    if (end == std::string_view::npos) return;
    if (in_table_) {
      push_span({.content = " "});
    } else {
      push_empty_line();
    }
    start = end + 1;
  }
}

void TextWriter::start_code_block(std::string_view token) {
  in_code_block_ = true;
  code_token_ = std::string(token);
  // The blank line before the block, left out at the top of the document. Clearing needs_newline_
  // below keeps a due blank line from adding a second one.
  if (!text_.lines.empty()) push_empty_line();
  // The default style on top of the stack keeps an enclosing quote, checked-task or table style
  // off the code lines, while quote prefixes still apply.
  line_styles_.push_back(kDefaultStyle);
  set_code_highlighter(token);
  needs_newline_ = false;
}

void TextWriter::end_code_block() {
  push_code_lines();
  // A blank line is made due after the block only when its last line has spans, so a block that
  // ends in an empty line gets no second gap.
  if (!text_.lines.empty() && !text_.lines.back().spans.empty()) needs_newline_ = true;
  pop_line_style();
  clear_code_highlighter();
  in_code_block_ = false;
}

void TextWriter::push_code_lines() {
  if (code_texts_.empty()) return;
  // Only a block that came as a single text and has a highlighter uses the cache, keyed by its
  // token and code. A miss highlights the code and keeps the result; the kept lines are copied
  // into the text on every use.
  if (code_highlighter_ && highlight_cache_ && code_texts_.size() == 1) {
    const std::string& code = code_texts_.front();
    const std::vector<StyledLine>* kept = highlight_cache_->find(code_token_, code);
    if (!kept)
      kept = &highlight_cache_->keep(code_token_, code,
                                     highlight_code_lines(code, *code_highlighter_));
    for (const StyledLine& line : *kept) push_line(line);
  } else {
    // The highlighter carries its state from one text to the next.
    for (const std::string& code : code_texts_) {
      // With no highlighter for the token, each text is drawn plain.
      std::vector<StyledLine> lines = code_highlighter_
                                          ? highlight_code_lines(code, *code_highlighter_)
                                          : plain_code_lines(code);
      for (StyledLine& line : lines) push_line(std::move(line));
    }
  }
  // Cleared so that take_text does not draw the same texts a second time.
  code_texts_.clear();
  needs_newline_ = false;
}

void TextWriter::set_code_highlighter(std::string_view token) {
  clear_code_highlighter();  // a live highlighter holds the grammar set's lock
  code_highlighter_ = SyntaxSet::built_in().highlighter_for(token);
  if (code_highlighter_) {
    md_log().debug("Starting code block with syntax: {}", token);
  } else {
    md_log().warn("Could not find syntax for code block: {}", token);
  }
}

void TextWriter::clear_code_highlighter() { code_highlighter_.reset(); }

std::size_t TextWriter::drawn_table_columns() const {
  // Adds one column when columns were cut off, and never returns 0: 3 alignments give 3, and
  // kMaxTableColumns + 2 alignments give kMaxTableColumns + 1.
  return std::max<std::size_t>(1, table_alignments_.size() + (table_columns_hidden_ ? 1 : 0));
}

void TextWriter::start_table(std::span<const ColumnAlignment> alignments) {
  // Pushed before the due blank line, so that line already carries the table style.
  line_styles_.push_back(kTableStyle);
  push_due_blank_line();
  in_table_ = true;
  in_table_head_ = false;
  // All table state is reset here, since one writer can draw several tables.
  table_alignments_.assign(alignments.begin(),
                           alignments.begin() + std::min(alignments.size(), kMaxTableColumns));
  table_columns_hidden_ = alignments.size() > kMaxTableColumns;
  table_rows_hidden_ = false;
  table_written_cells_ = 0;
  table_rows_.clear();
  table_header_.reset();
  row_cells_.clear();
  cell_spans_.clear();
}

void TextWriter::end_table() {
  in_table_ = false;
  const bool has_header = table_header_.has_value();
  // Rows past the bound are shown as one marker row at the bottom, in the table's line style.
  if (table_rows_hidden_)
    table_rows_.push_back({{{.content = std::string(kHiddenColumns), .style = line_style()}}});
  // The header is placed before the body rows, and has_header is passed on with them.
  if (has_header) table_rows_.insert(table_rows_.begin(), std::move(*table_header_));
  // A table with neither a header nor rows draws nothing and only logs a warning.
  if (table_rows_.empty()) {
    md_log().warn("Empty table encountered");
  } else {
    for (StyledLine& line :
         boxed_table_lines(table_rows_, has_header, table_alignments_, table_columns_hidden_)) {
      push_line(std::move(line));
    }
    md_log().debug("Rendered boxed table with {} rows and {} columns", table_rows_.size(),
                   table_column_count(table_rows_, table_alignments_.size()) +
                       (table_columns_hidden_ ? 1 : 0));
  }
  table_rows_.clear();
  table_header_.reset();
  table_alignments_.clear();
  pop_line_style();
  // A blank line is made due before the next block.
  needs_newline_ = true;
}

}  // namespace gant::tui::md_view
