/*
 * Implements the cell grid and its text helpers. Text goes through put_text, which splits it into
 * graphemes, turns control characters into blanks and hands each grapheme to put_grapheme.
 * put_grapheme first breaks up any wide grapheme it would overlap (split_wide), so no half of one
 * survives. diff walks both cell vectors by one shared index, and that only lines up because equal
 * areas give the same row-major layout.
 */
#include "gant/tui/buffer.hpp"

#include <algorithm>

#include "gant/tui/display_width.hpp"
#include "gant/tui/graphemes.hpp"

namespace gant::tui {

int symbol_width(const std::string& symbol) {
  if (symbol.size() == 1) return 1;
  if (symbol.empty()) return 0;
  return static_cast<int>(display_width(symbol));
}

int control_columns(char32_t c, std::size_t column) {
  // For example, at column 5 a tab takes 4 - 5 % 4 = 3 blanks and ends at column 8.
  if (c == U'\t') return kTabStopColumns - static_cast<int>(column % kTabStopColumns);
  const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
  return control ? 1 : 0;
}

bool has_control_characters(std::string_view text) {
  // Scans bytes, not graphemes: C0 controls and DEL are single bytes, and a C1 control is the
  // UTF-8 lead 0xC2 followed by a byte below 0xA0.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080 to U+009F
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

std::string with_controls_as_spaces(std::string_view text, std::size_t column) {
  std::string out;
  out.reserve(text.size());
  Graphemes graphemes(text);
  Grapheme g;
  while (graphemes.next(g)) {
    // Combining marks also have width 0, but control_columns gives them 0, so they are copied as
    // they are. For "ab", a tab and then "c" starting at column 1, the tab falls at column 3 and
    // becomes one space.
    const int blanks = g.width == 0 ? control_columns(g.first, column) : 0;
    if (blanks > 0) {
      out.append(static_cast<std::size_t>(blanks), ' ');
      column += static_cast<std::size_t>(blanks);
    } else {
      out += g.text;
      column += static_cast<std::size_t>(g.width);
    }
  }
  return out;
}

Buffer::Buffer(Rect area) : area_(area), cells_(area.area()) {}

void Buffer::reset() {
  for (Cell& c : cells_) c.reset();
}

void Buffer::resize(Rect area) {
  area_ = area;
  cells_.assign(area.area(), Cell{});
}

void Buffer::split_wide(std::uint16_t x, std::uint16_t y) {
  const Cell& at = cell(x, y);
  std::uint16_t owner = x;
  // A covered cell walks left to the cell that holds the wide symbol; a one-byte symbol is narrow
  // and has nothing to split.
  if (at.symbol.empty()) {
    while (owner > area_.x && cell(owner, y).symbol.empty()) --owner;
  } else if (at.symbol.size() == 1) {
    return;
  }
  const int width = std::max(symbol_width(cell(owner, y).symbol), 1);
  // A narrow multi-byte grapheme at x needs nothing. Otherwise, for a wide grapheme at 0-1 hit at
  // x = 1, cells 0 and 1 become spaces; only symbols change, so the styles stay.
  if (owner == x && width == 1) return;
  const int end = std::min<int>(owner + width, area_.right());
  for (int i = owner; i < end; ++i) cell(static_cast<std::uint16_t>(i), y).symbol = " ";
}

bool Buffer::put_text(int& cx, std::uint16_t y, std::string_view text, const TextStyle& style,
                      int limit, int origin) {
  Graphemes graphemes(text);
  Grapheme g;
  while (graphemes.next(g)) {
    if (g.width == 0) {
      // Tab stops count from origin: set_line at x = 2 with "ab" then a tab has cx - origin = 2,
      // so the tab gets 2 blanks.
      const int blanks = control_columns(g.first, static_cast<std::size_t>(cx - origin));
      for (int i = 0; i < blanks; ++i)
        if (!put_grapheme(cx, y, {" ", 1, U' '}, style, limit)) return false;
      continue;
    }
    if (!put_grapheme(cx, y, g, style, limit)) return false;
  }
  return true;
}

bool Buffer::put_grapheme(int& cx, std::uint16_t y, const Grapheme& g, const TextStyle& style,
                          int limit) {
  // A grapheme must fit whole: at cx = 3 with limit 4, a width-2 grapheme fails and ends the
  // write.
  if (cx + g.width > limit) return false;
  const auto px = static_cast<std::uint16_t>(cx);
  Cell& first = cell(px, y);
  // A one-column grapheme over a one-byte symbol (the common case) cannot cut a wide one.
  if (g.width > 1 || first.symbol.size() != 1)
    for (int i = 0; i < g.width; ++i) split_wide(static_cast<std::uint16_t>(px + i), y);
  if (g.text.size() == 1 && first.symbol.size() == 1)
    first.symbol[0] = g.text[0];
  else
    first.symbol.assign(g.text);
  first.set_style(style);
  // Covered cells get the empty symbol and the same style; diff and row_text rely on this to skip
  // them.
  for (int i = 1; i < g.width; ++i) {
    Cell& covered = cell(static_cast<std::uint16_t>(px + i), y);
    covered.symbol.clear();
    covered.set_style(style);
  }
  cx += g.width;
  return true;
}

std::uint16_t Buffer::set_string(std::uint16_t x, std::uint16_t y, std::string_view text,
                                 const TextStyle& style, std::uint16_t max_width) {
  if (!area_.contains(x, y)) return x;
  int cx = x;
  put_text(cx, y, text, style, std::min<int>(area_.right(), x + max_width), x);
  return static_cast<std::uint16_t>(cx);
}

std::uint16_t Buffer::set_span(std::uint16_t x, std::uint16_t y, const StyledSpan& span,
                               std::uint16_t max_width, const TextStyle& base) {
  return set_string(x, y, span.content, base.patch(span.style), max_width);
}

std::uint16_t Buffer::set_line(std::uint16_t x, std::uint16_t y, const StyledLine& line,
                               std::uint16_t max_width, const TextStyle& base) {
  if (!area_.contains(x, y)) return x;
  const TextStyle line_style = base.patch(line.style);
  const int limit = std::min<int>(area_.right(), x + max_width);
  int cx = x;
  for (const StyledSpan& span : line.spans)
    if (!put_text(cx, y, span.content, line_style.patch(span.style), limit, x)) break;
  return static_cast<std::uint16_t>(cx);
}

void Buffer::set_style(const Rect& area, const TextStyle& style) {
  if (style == TextStyle{}) return;  // nothing to lay over
  const Rect r = area.intersection(area_);
  for (std::uint16_t y = r.y; y < r.bottom(); ++y)
    for (std::uint16_t x = r.x; x < r.right(); ++x) cell(x, y).set_style(style);
}

void Buffer::reset_area(const Rect& area) {
  const Rect r = area.intersection(area_);
  if (r.is_empty()) return;
  for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
    // Both edges are split first, so a wide grapheme crossing the area's edge turns into spaces
    // outside it.
    split_wide(r.x, y);
    split_wide(static_cast<std::uint16_t>(r.right() - 1), y);
    for (std::uint16_t x = r.x; x < r.right(); ++x) cell(x, y).reset();
  }
}

std::vector<CellUpdate> Buffer::diff(const Buffer& previous) const {
  std::vector<CellUpdate> updates;
  const bool same_area = previous.area_ == area_;
  std::size_t i = 0;
  for (std::uint16_t y = area_.y; y < area_.bottom(); ++y) {
    for (std::uint16_t x = area_.x; x < area_.right(); ++x, ++i) {
      const Cell& now = cells_[i];
      // i follows the row-major layout, so it indexes both buffers when their areas match; with
      // different areas, every non-covered cell is sent.
      if (now.symbol.empty() || (same_area && now == previous.cells_[i])) continue;
      updates.push_back({x, y, &now});
    }
  }
  return updates;
}

std::string Buffer::row_text(std::uint16_t y) const {
  std::string out;
  if (y < area_.y || y >= area_.bottom()) return out;
  for (std::uint16_t x = area_.x; x < area_.right(); ++x) out += cell(x, y).symbol;
  return out;
}

std::vector<std::string> Buffer::text_lines() const {
  std::vector<std::string> out;
  for (std::uint16_t y = area_.y; y < area_.bottom(); ++y) out.push_back(row_text(y));
  return out;
}

}  // namespace gant::tui
