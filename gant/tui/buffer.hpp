#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gant/tui/cell.hpp"
#include "gant/tui/graphemes.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/styled_line.hpp"
#include "gant/tui/styled_span.hpp"
#include "gant/tui/text_style.hpp"

namespace gant::tui {

// A change the terminal must make: write `cell` at (x, y).
struct CellUpdate {
  std::uint16_t x = 0, y = 0;
  const Cell* cell = nullptr;
};

// A rectangle of cells that a frame is drawn into; widgets draw here and the terminal writes
// the difference to the previous frame. Every write clips to the buffer's area.
//
// Text is written grapheme by grapheme: a control character is drawn as the blank cells
// control_columns gives it; any other grapheme of width 0 (a combining mark with nothing to
// combine with) is skipped; a grapheme of width w takes w cells, its symbol
// in the first and the empty symbol in the others. Writing over part of a wide grapheme turns
// the rest of it into spaces (keeping their styles), so no half of a wide character survives.
class Buffer {
 public:
  explicit Buffer(Rect area = {});

  const Rect& area() const { return area_; }

  // The cell at (x, y), which must lie inside area().
  Cell& cell(std::uint16_t x, std::uint16_t y) { return cells_[index(x, y)]; }
  const Cell& cell(std::uint16_t x, std::uint16_t y) const { return cells_[index(x, y)]; }

  // Every cell back to a default cell (a space in the default colours).
  void reset();
  // New area, every cell a default cell.
  void resize(Rect area);

  // Writes `text` from (x, y) rightwards, each written cell getting `style` laid over it
  // (Cell::set_style). Writing stops after `max_width` columns, at the buffer's right edge, or
  // at the first grapheme that does not fit whole (a wide grapheme in the last column is dropped
  // with everything after it). Returns the column after the last written cell; x itself when
  // (x, y) lies outside the buffer.
  std::uint16_t set_string(std::uint16_t x, std::uint16_t y, std::string_view text,
                           const TextStyle& style, std::uint16_t max_width);
  // A span as set_string, its style laid over `base`.
  std::uint16_t set_span(std::uint16_t x, std::uint16_t y, const StyledSpan& span,
                         std::uint16_t max_width, const TextStyle& base = {});
  // The spans of a line one after another, each span's style laid over `base` and the line's
  // style. The line's alignment is not applied here (widgets place lines).
  std::uint16_t set_line(std::uint16_t x, std::uint16_t y, const StyledLine& line,
                         std::uint16_t max_width, const TextStyle& base = {});

  // Lays `style` over every cell of `area` that lies inside the buffer; symbols stay.
  void set_style(const Rect& area, const TextStyle& style);
  // Every cell of `area` inside the buffer becomes a default cell.
  void reset_area(const Rect& area);

  // The cells to write so that a terminal showing `previous` shows this buffer: each cell that
  // differs, in row order, except the covered cells of a wide grapheme (writing the grapheme
  // fills them). Buffers of different areas: every cell of this one. The pointers stay valid
  // until this buffer is changed.
  std::vector<CellUpdate> diff(const Buffer& previous) const;

  // Row y as plain text: the symbols of its cells (covered cells add nothing).
  std::string row_text(std::uint16_t y) const;
  // All rows as plain text, top to bottom.
  std::vector<std::string> text_lines() const;

 private:
  std::size_t index(std::uint16_t x, std::uint16_t y) const {
    return std::size_t{static_cast<std::uint16_t>(y - area_.y)} * area_.width +
           static_cast<std::uint16_t>(x - area_.x);
  }
  // Writes text from column cx (advanced past what was written) up to column `limit`; false when
  // a grapheme did not fit.
  // Tab stops count from column `origin`.
  bool put_text(int& cx, std::uint16_t y, std::string_view text, const TextStyle& style, int limit,
                int origin);
  bool put_grapheme(int& cx, std::uint16_t y, const Grapheme& g, const TextStyle& style, int limit);
  // Turns whatever wide grapheme overlaps (x, y) into spaces.
  void split_wide(std::uint16_t x, std::uint16_t y);

  Rect area_;
  std::vector<Cell> cells_;
};

// Columns a cell's symbol takes: 0 for a covered cell, else its grapheme's width.
int symbol_width(const std::string& symbol);

// Tab stops, as in the text editor.
inline constexpr int kTabStopColumns = 4;

// Blank columns a control character takes when drawn `column` columns after the start of its
// text: a tab reaches the next stop of kTabStopColumns columns, any other control character
// takes one, so that the words around it stay apart. 0 for every other character.
int control_columns(char32_t c, std::size_t column);

// Whether `text` holds a control character.
bool has_control_characters(std::string_view text);

// `text` with each control character replaced by the spaces control_columns gives it, for text
// that is measured before it is drawn; `column` is where the text starts, counted from where
// tab stops count.
std::string with_controls_as_spaces(std::string_view text, std::size_t column);

}  // namespace gant::tui
