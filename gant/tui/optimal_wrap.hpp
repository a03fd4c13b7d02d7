#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gant::tui {

// Wraps one line of text (no line feeds) into rows of at most `width` display columns (0 counts
// as 1), choosing the breaks that minimise the total cost over all rows:
//   every row                                  1000
//   a row other than the last                  (width − row width)²
//   the last row, when it is a single word     25 if its width is under width / 4
//     narrower than a quarter of the width
//   a row that ends in a break after a hyphen  25
// Rows never overflow: the only row wider than `width` is a single character wider than it.
//
// Breaks may fall after white space, after a hyphen between two letters or digits ("well-|known"),
// and between two wide characters (CJK ideographs, kana, hangul) unless the second is
// punctuation or the first opening punctuation. A word wider than `width` is first cut into
// pieces of at most `width` columns. The white space at each break is dropped, and so is white
// space at the end of the line; white space at its start is kept. An empty line gives one empty
// row.
std::vector<std::string> wrap_optimal_fit(std::string_view line, std::size_t width);

// Where a cursor at character column `col` of a line shows once the line is wrapped into
// `rows` (wrap_optimal_fit of that line): columns are counted in characters along the rows,
// without the white space dropped at breaks. The first row holding characters t to t + n
// (t the characters of the rows before, n its own) with t ≤ col ≤ t + n gives (its index,
// min(width, col − t)); so a cursor between two rows shows at the end of the earlier one.
// When no row qualifies (col past the rows' characters), the last row and min(width, t), t the
// characters of all rows.
struct WrappedPosition {
  std::size_t row = 0;
  std::size_t col = 0;

  friend bool operator==(const WrappedPosition&, const WrappedPosition&) = default;
};
WrappedPosition wrapped_position(std::span<const std::string> rows, std::size_t col,
                                 std::size_t width);

}  // namespace gant::tui
