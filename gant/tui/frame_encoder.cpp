/*
 * Turns the updates from Buffer::diff into terminal bytes. It tracks where the cursor and the last
 * emitted style stand, so moves and SGR sequences are written only when they change. Each SGR
 * begins with a reset, so nothing carries over from an earlier cell.
 */
#include "gant/tui/frame_encoder.hpp"

#include <charconv>

namespace gant::tui {

namespace {

void append_number(std::string& out, unsigned value) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// ";38;2;r;g;b" and the like; `base` is 30 (foreground), 40 (background) or 50 (underline).
void append_color(std::string& out, const TermColor& c, unsigned base) {
  if (c.kind == TermColor::Reset) return;
  out += ';';
  if (c.kind == TermColor::Rgb) {
    append_number(out, base + 8);
    out += ";2;";
    append_number(out, c.r);
    out += ';';
    append_number(out, c.g);
    out += ';';
    append_number(out, c.b);
    return;
  }
  const unsigned named = static_cast<unsigned>(c.kind) - TermColor::Black;  // 0..15
  // Named colours 0 to 7 map to base + n and 8 to 15 to base + 60 + n - 8; for example, White (15)
  // as a foreground gives 97. Underline has no named codes, so it always uses 58;5;n.
  if (c.kind == TermColor::Indexed || base == 50) {
    append_number(out, base + 8);
    out += ";5;";
    append_number(out, c.kind == TermColor::Indexed ? c.index : named);
    return;
  }
  append_number(out, named < 8 ? base + named : base + 60 + named - 8);
}

void append_style(std::string& out, const Cell& cell) {
  out += "\x1b[0";
  // Flag i (Bold = 0 .. CrossedOut = 8) is SGR i + 1.
  for (unsigned i = 0; i < 9; ++i)
    if (cell.modifier.bits & (1U << i)) {
      out += ';';
      append_number(out, i + 1);
    }
  append_color(out, cell.fg, 30);
  append_color(out, cell.bg, 40);
  append_color(out, cell.underline_color, 50);
  out += 'm';
}

bool same_style(const Cell& a, const Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.underline_color == b.underline_color &&
         a.modifier == b.modifier;
}

}  // namespace

void encode_diff(const Buffer& next, const Buffer& previous, std::string& out) {
  const std::vector<CellUpdate> updates = next.diff(previous);
  if (updates.empty()) return;
  int cursor_x = -1, cursor_y = -1;
  const Cell* style = nullptr;
  for (const CellUpdate& u : updates) {
    if (u.x != cursor_x || u.y != cursor_y) {
      out += "\x1b[";
      // CSI positions are 1-based.
      append_number(out, u.y + 1U);
      out += ';';
      append_number(out, u.x + 1U);
      out += 'H';
    }
    if (style == nullptr || !same_style(*style, *u.cell)) {
      append_style(out, *u.cell);
      style = u.cell;
    }
    out += u.cell->symbol;
    // The terminal advances by the symbol's width, and covered cells are not in the updates, so
    // after a wide symbol the next cell in the row needs no move.
    cursor_x = u.x + symbol_width(u.cell->symbol);
    cursor_y = u.y;
  }
  out += "\x1b[0m";
}

}  // namespace gant::tui
