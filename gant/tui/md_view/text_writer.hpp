#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gant/tui/md_view/boxed_table.hpp"
#include "gant/tui/md_view/code_highlighter.hpp"
#include "gant/tui/md_view/highlight_cache.hpp"
#include "gant/tui/md_view/markdown_events.hpp"
#include "gant/tui/styled_text.hpp"

namespace gant::tui::md_view {

// The state of one Markdown rendering: it takes parser events one by one and appends lines and
// spans to the text it builds.
class TextWriter final : public MarkdownEventSink {
 public:
  TextWriter() = default;
  // Code blocks are looked up in `cache` before they are highlighted, and kept there.
  explicit TextWriter(HighlightCache& cache) : highlight_cache_(&cache) {}

  void on_event(const MarkdownEvent& event) override { handle_event(event); }
  void handle_event(const MarkdownEvent& event);

  StyledText take_text() {
    push_code_lines();  // of a code block the events left open
    return std::move(text_);
  }

 private:
  void handle_block_event(const MarkdownEvent& event);
  void handle_inline_event(const MarkdownEvent& event);
  void handle_table_event(const MarkdownEvent& event);

  void push_line(StyledLine line);
  void push_empty_line() { push_line({}); }
  // The blank line due before the next block, when one is.
  void push_due_blank_line();
  void push_span(StyledSpan span);
  void push_inline_style(const TextStyle& style);
  void pop_inline_style();
  void pop_line_style();
  StyledSpan compute_regular_prefix();
  StyledSpan compute_task_prefix(bool checked) const;
  void push_link(std::string_view destination);
  void pop_link();
  void text(std::string_view text);

  void start_code_block(std::string_view token);
  void end_code_block();
  void push_code_lines();
  void set_code_highlighter(std::string_view token);
  void clear_code_highlighter();

  void start_table(std::span<const ColumnAlignment> alignments);
  void end_table();
  // Columns a row of the open table is drawn with, known from its delimiter row.
  std::size_t drawn_table_columns() const;

  const TextStyle& line_style() const;
  const TextStyle& inline_style() const;

  StyledText text_;
  std::vector<TextStyle> inline_styles_;
  std::vector<StyledSpan> line_prefixes_;
  std::vector<TextStyle> line_styles_;
  std::vector<std::optional<std::uint64_t>> list_indices_;

  std::vector<ColumnAlignment> table_alignments_;
  TableCell cell_spans_;
  TableRow row_cells_;
  std::vector<TableRow> table_rows_;
  std::optional<TableRow> table_header_;
  bool table_columns_hidden_ = false;  // some row has cells past kMaxTableColumns
  // Cells of the table that hold text, each at least a byte of the Markdown (the parser fills
  // short rows up with empty cells). Rows are drawn while the cells drawn exceed them by at most
  // kMaxTableCells, so the blank cells of short rows in a wide table are bounded, while a table
  // whose cells are filled is drawn to its last row.
  std::size_t table_written_cells_ = 0;
  bool table_rows_hidden_ = false;  // body rows past that bound were left out

  bool in_code_block_ = false;
  std::string code_token_;
  // The open code block's text events, drawn at its end: a block that came whole can be cached.
  std::vector<std::string> code_texts_;
  std::unique_ptr<CodeHighlighter> code_highlighter_;
  HighlightCache* highlight_cache_ = nullptr;
  std::optional<std::string> link_;
  bool needs_newline_ = false;
  bool item_prefix_pending_ = false;
  bool in_list_item_ = false;
  bool html_line_ended_ = false;  // the last line of the HTML block being shown ended
  bool in_table_ = false;
  bool in_table_head_ = false;
  // One entry per open list item, innermost last: whether it is a checked or unchecked task
  // item, or none. A stack, so that leaving a nested item leaves its parent's state alone.
  std::vector<std::optional<bool>> task_states_;
};

}  // namespace gant::tui::md_view
