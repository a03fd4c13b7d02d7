/*
 * Lays out Markdown tables as box-drawn lines. Each column is as wide as its widest cell plus one
 * space on either side. Widths are measured by grapheme, so that wide characters and joined emoji
 * line up. An extra "…" column can follow the real columns, and a cell takes its first span's
 * style for its padding, with header cells made bold. Each row line is followed by a border,
 * Middle between rows and Bottom after the last.
 */
#include "gant/tui/md_view/boxed_table.hpp"

#include <algorithm>
#include <string>

#include <utf8proc.h>

#include "gant/tui/display_width.hpp"
#include "gant/tui/graphemes.hpp"

namespace gant::tui::md_view {

namespace {

struct BorderChars {
  const char* left;
  const char* junction;
  const char* right;
};

BorderChars border_chars(BorderKind kind) {
  switch (kind) {
    case BorderKind::Top: return {"\u250C", "\u252C", "\u2510"};
    case BorderKind::Middle: return {"\u251C", "\u253C", "\u2524"};
    case BorderKind::Bottom: return {"\u2514", "\u2534", "\u2518"};
  }
  // The value for a kind outside the three listed ones: empty strings.
  return {"", "", ""};
}

constexpr std::string_view kFill = "\u2500";
constexpr std::string_view kBar = "\u2502";

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Columns a terminal draws one grapheme in: those of its first character that takes any, two
// when an emoji presentation selector follows. A joined emoji ("👨‍👩‍👧") takes two, not
// the sum of its parts.
std::size_t grapheme_width(const Grapheme& grapheme) {
  // A one-byte grapheme keeps the width it was given.
  if (grapheme.text.size() == 1) return static_cast<std::size_t>(grapheme.width);
  int width = 0;
  bool emoji_presentation = false;
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(grapheme.text.data());
  auto left = static_cast<utf8proc_ssize_t>(grapheme.text.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    const auto n = utf8proc_iterate(p, left, &c);
    // Stops at the first sequence utf8proc_iterate rejects and keeps the width found so far.
    if (n <= 0) break;
    // Only the first character with a nonzero width counts, so joiners, combining marks and the
    // later parts of a joined emoji add nothing.
    if (width == 0) width = char_width(static_cast<char32_t>(c));
    emoji_presentation = emoji_presentation || c == 0xFE0F;
    p += n;
    left -= n;
  }
  // A width of 1 becomes 2 when U+FE0F appeared anywhere in the grapheme.
  return static_cast<std::size_t>(emoji_presentation && width == 1 ? 2 : width);
}

std::size_t cell_width(const TableCell& cell) {
  std::size_t width = 0;
  for (const StyledSpan& span : cell) {
    Graphemes graphemes(span.content);
    for (Grapheme grapheme; graphemes.next(grapheme);) width += grapheme_width(grapheme);
  }
  return width;
}

}  // namespace

StyledLine table_border_line(std::span<const std::size_t> widths, BorderKind kind) {
  StyledLine line;
  // With no columns the line is empty, so it has neither corner.
  if (widths.empty()) return line;
  const BorderChars chars = border_chars(kind);
  line.spans.push_back({.content = chars.left});
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // The widths already include the two padding spaces, so the fill spans the whole cell.
    line.spans.push_back({.content = repeated(kFill, widths[i])});
    if (i + 1 < widths.size()) line.spans.push_back({.content = chars.junction});
  }
  line.spans.push_back({.content = chars.right});
  return line;
}

std::vector<StyledSpan> patch_cell_spans(const TableCell& spans, const TextStyle& cell_style) {
  std::vector<StyledSpan> out;
  out.reserve(spans.size());
  for (const StyledSpan& span : spans)
    out.push_back({.content = span.content, .style = span.style.patch(cell_style)});
  return out;
}

std::size_t table_column_count(const std::vector<TableRow>& rows, std::size_t alignment_count) {
  // The alignment count is a floor, so columns named only in the delimiter row still get drawn.
  std::size_t columns = alignment_count;
  for (const TableRow& row : rows) columns = std::max(columns, row.size());
  return columns;
}

std::vector<StyledLine> boxed_table_lines(const std::vector<TableRow>& rows, bool has_header,
                                          std::span<const ColumnAlignment> alignments,
                                          bool columns_hidden) {
  const std::size_t cell_columns = table_column_count(rows, alignments.size());
  const std::size_t columns = cell_columns + (columns_hidden ? 1 : 0);
  const TableCell hidden_cell{{.content = std::string(kHiddenColumns)}};
  std::vector<std::size_t> widths(columns, 0);
  // The marker column is sized to the measured width of "…" plus two padding spaces.
  if (columns_hidden) widths.back() = cell_width(hidden_cell) + 2;
  std::vector<std::vector<std::size_t>> cell_widths;
  cell_widths.reserve(rows.size());
  for (const TableRow& row : rows) {
    std::vector<std::size_t>& measured = cell_widths.emplace_back();
    measured.reserve(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
      measured.push_back(cell_width(row[i]));
      // For example, a cell "xyz" of width 3 needs a column width of 5.
      widths[i] = std::max(widths[i], measured.back() + 2);
    }
  }

  std::vector<StyledLine> lines;
  // Room for the top border plus one line and one border per row.
  lines.reserve(rows.size() * 2 + 1);
  lines.push_back(table_border_line(widths, BorderKind::Top));
  const TableCell empty_cell;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const TableRow& row = rows[r];
    StyledLine line;
    line.spans.push_back({.content = std::string(kBar)});
    for (std::size_t i = 0; i < columns; ++i) {
      // The hidden-columns marker occupies index cell_columns, which exists only when
      // columns_hidden adds it.
      const bool hidden = i == cell_columns;
      // A row shorter than the column count draws empty cells for its missing cells.
      const TableCell& cell = hidden ? hidden_cell : i < row.size() ? row[i] : empty_cell;
      const std::size_t length = hidden ? widths[i] - 2 : i < row.size() ? cell_widths[r][i] : 0;
      // The first span's style also styles the padding and the spaces around the cell; an empty
      // cell uses the default style.
      TextStyle style = cell.empty() ? TextStyle{} : cell.front().style;
      if (has_header && r == 0) style = style.patch(TextStyle{.add_modifier = TextModifier::Bold});
      // A column that no row fills has a width of 0, so its inner width is 0.
      const std::size_t inner = widths[i] >= 2 ? widths[i] - 2 : 0;
      const std::size_t pad = inner >= length ? inner - length : 0;
      const ColumnAlignment alignment =
          i < alignments.size() ? alignments[i] : ColumnAlignment::None;

      line.spans.push_back({.content = " ", .style = style});
      const auto pad_span = [&](std::size_t n) {
        line.spans.push_back({.content = std::string(n, ' '), .style = style});
      };
      const auto content = [&] {
        for (StyledSpan& span : patch_cell_spans(cell, style))
          line.spans.push_back(std::move(span));
      };
      switch (alignment) {
        case ColumnAlignment::None:
        case ColumnAlignment::Left:
          content();
          if (pad > 0) pad_span(pad);
          break;
        case ColumnAlignment::Center:
          // The left half rounds down: a pad of 3 puts 1 space before the content and 2 after. A
          // pad of 1 still pushes an empty span on the left.
          if (pad > 0) pad_span(pad / 2);
          content();
          if (pad > 0) pad_span(pad - pad / 2);
          break;
        case ColumnAlignment::Right:
          if (pad > 0) pad_span(pad);
          content();
          break;
      }
      line.spans.push_back({.content = " ", .style = style});
      // Bars separate neighbouring columns; the closing bar follows the loop.
      if (i + 1 < columns) line.spans.push_back({.content = std::string(kBar)});
    }
    line.spans.push_back({.content = std::string(kBar)});
    lines.push_back(std::move(line));
    // The last row is closed by the Bottom border, and every earlier row by a Middle one.
    lines.push_back(
        table_border_line(widths, r + 1 == rows.size() ? BorderKind::Bottom : BorderKind::Middle));
  }
  return lines;
}

}  // namespace gant::tui::md_view
