#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "gant/tui/buffer.hpp"
#include "gant/tui/line_alignment.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/styled_text.hpp"
#include "gant/tui/text_style.hpp"

namespace gant::tui {

// Greedy word wrapping for a paragraph.
struct Wrap {
  // Drop the white space at the start of each source line (indentation included).
  bool trim = true;
};

// Styled lines drawn into an area.
//
// Drawing: `style` is laid over the whole area; each character is written with the text's
// style, its line's style and its span's style laid over that, in this order.
//
// Without `wrap`, each source line is one row, cut at the right edge. With `wrap`, each source
// line is broken into rows greedily: words (runs of non-space characters; no-break spaces hold
// words together) fill a row while they fit; the white space between two words is kept when
// the next word fits on the row and dropped when the row breaks there, so no wrapped row starts
// with the white space of a break. A word wider than the area is broken at the last grapheme
// that fits and goes on from the next row; so does a word after white space that starts a row.
// White space at the start of a source line is kept unless `trim` is set; white space at its
// end is kept as far as it fits. An empty source line is one empty row.
//
// Rows are aligned left, centred (the free columns halved, rounded down, on the left) or right,
// by the line's own alignment, else the text's, else `alignment`; a row wider than the area
// shows its start. `scroll` rows (wrapped rows when wrapping) are skipped at the top.
struct Paragraph {
  StyledText text = {};
  TextStyle style = {};
  LineAlignment alignment = LineAlignment::Left;
  std::optional<Wrap> wrap = {};
  std::uint16_t scroll = 0;

  void render(const Rect& area, Buffer& buf) const;
};

// Where a paragraph `width` columns wide that wraps with `wrap` starts showing `lines` when
// scrolled by `scroll` rows: the first line in view and how many of its rows are above the view.
// Lines wholly above are counted, not laid out, where they fit a row.
struct WrappedScrollStart {
  std::size_t line = 0;
  std::size_t rows_above = 0;
};
WrappedScrollStart wrapped_scroll_start(std::span<const StyledLine> lines, std::uint16_t width,
                                        const Wrap& wrap, std::size_t scroll);

}  // namespace gant::tui
