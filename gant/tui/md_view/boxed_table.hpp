#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "gant/tui/md_view/markdown_events.hpp"
#include "gant/tui/styled_line.hpp"
#include "gant/tui/styled_span.hpp"
#include "gant/tui/text_style.hpp"

namespace gant::tui::md_view {

using TableCell = std::vector<StyledSpan>;
using TableRow = std::vector<TableCell>;

// Columns drawn of a wider table; a last column "…" stands for the rest.
inline constexpr std::size_t kMaxTableColumns = 64;
inline constexpr std::string_view kHiddenColumns = "\u2026";
// Blank cells a table may draw for the cells its rows leave out; a last row "…" stands for the
// rows past that. Drawn cells cost far more than the few bytes a row missing most of its cells
// takes, while a cell the text holds costs at least its own bytes.
inline constexpr std::size_t kMaxTableCells = 32768;

enum class BorderKind { Top, Middle, Bottom };

// A border line over columns of the given widths, in display columns; no spans without columns.
StyledLine table_border_line(std::span<const std::size_t> widths, BorderKind kind);

// Copies of a cell's spans, each patched with the cell's style.
std::vector<StyledSpan> patch_cell_spans(const TableCell& spans, const TextStyle& cell_style);

// The lines of a boxed table (borders and rows, default line styles) over `rows`, the header
// first when `has_header`, and a last column "…" when `columns_hidden`. Columns are sized by the
// columns each grapheme takes, so wide characters and joined emoji line up.
std::vector<StyledLine> boxed_table_lines(const std::vector<TableRow>& rows, bool has_header,
                                          std::span<const ColumnAlignment> alignments,
                                          bool columns_hidden);

// Columns a table over `rows` has: the widest row, or more when the delimiter row says so.
std::size_t table_column_count(const std::vector<TableRow>& rows, std::size_t alignment_count);

}  // namespace gant::tui::md_view
