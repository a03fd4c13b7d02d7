#pragma once

// Test support: the text of a rectangle of a drawn buffer, and the rows a box of single-width
// characters is expected to show, for comparing popups row by row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"

namespace vesk::tui::ui {

// The symbols of each row of `area`, left to right (a wide character's covered cell adds nothing).
inline std::vector<std::string> rows_in(const gant::tui::Buffer& buf, const gant::tui::Rect& area) {
  std::vector<std::string> rows;
  for (std::uint16_t y = area.y; y < area.bottom(); ++y) {
    std::string row;
    for (std::uint16_t x = area.x; x < area.right(); ++x) row += buf.cell(x, y).symbol;
    rows.push_back(std::move(row));
  }
  return rows;
}

// A screen full of "x" in red on blue, so every cell a popup erases or leaves alone is seen.
inline gant::tui::Buffer busy_screen(std::uint16_t width, std::uint16_t height) {
  gant::tui::Buffer buf({0, 0, width, height});
  const gant::tui::TextStyle style{.fg = gant::tui::TermColor{gant::tui::TermColor::Red},
                                   .bg = gant::tui::TermColor{gant::tui::TermColor::Blue}};
  for (std::uint16_t y = 0; y < height; ++y)
    buf.set_string(0, y, std::string(width, 'x'), style, width);
  return buf;
}

// Equal row lists; a failure names only the rows that differ.
inline ::testing::AssertionResult same_rows(const std::vector<std::string>& got,
                                            const std::vector<std::string>& want) {
  if (got == want) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  if (got.size() != want.size()) failure << got.size() << " rows, expected " << want.size() << "\n";
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    if (got[i] != want[i])
      failure << "row " << i << ":\n  got  [" << got[i] << "]\n  want [" << want[i] << "]\n";
  return failure;
}

// Characters of a UTF-8 text; the texts of these tests hold only single-width characters.
inline std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

inline std::string padded(std::string_view s, std::size_t width) {
  std::string out(s);
  for (std::size_t n = chars(s); n < width; ++n) out += ' ';
  return out;
}

// Border characters of a box: corners top-left, top-right, bottom-left, bottom-right.
struct BoxStyle {
  std::string_view tl, tr, bl, br;
};
inline constexpr BoxStyle plain_box{"┌", "┐", "└", "┘"};
inline constexpr BoxStyle rounded_box{"╭", "╮", "╰", "╯"};

// An expected picture of a rectangle of the screen, painted from boxes and texts placed where
// the layout puts them. Every character takes one cell.
class Canvas {
 public:
  explicit Canvas(const gant::tui::Rect& area, std::string_view fill = " ")
      : area_(area), cells_(area.height, std::vector<std::string>(area.width, std::string(fill))) {}

  // Text from (x, y) rightwards, cut at `max_width` characters.
  Canvas& text(std::uint16_t x, std::uint16_t y, std::string_view s,
               std::size_t max_width = SIZE_MAX) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size() && n < max_width; ++n) {
      std::size_t len = 1;
      while (i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
      put(x + n, y, std::string(s.substr(i, len)));
      i += len;
    }
    return *this;
  }

  // A box's border with `title` on its top border (cut at the border's inner width); the
  // inside is left as it is.
  Canvas& box(const gant::tui::Rect& r, const BoxStyle& style = plain_box,
              std::string_view title = "") {
    if (r.width < 2 || r.height < 2) return *this;
    const std::uint16_t right = r.x + r.width - 1, bottom = r.y + r.height - 1;
    for (std::uint16_t x = r.x + 1; x < right; ++x) put(x, r.y, "─"), put(x, bottom, "─");
    for (std::uint16_t y = r.y + 1; y < bottom; ++y) put(r.x, y, "│"), put(right, y, "│");
    put(r.x, r.y, std::string(style.tl));
    put(right, r.y, std::string(style.tr));
    put(r.x, bottom, std::string(style.bl));
    put(right, bottom, std::string(style.br));
    return text(r.x + 1, r.y, title, r.width - 2);
  }

  // Only the bottom border.
  Canvas& bottom_rule(const gant::tui::Rect& r) {
    for (std::uint16_t x = r.x; x < r.x + r.width; ++x) put(x, r.y + r.height - 1, "─");
    return *this;
  }

  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& row : cells_) {
      std::string line;
      for (const auto& cell : row) line += cell;
      out.push_back(std::move(line));
    }
    return out;
  }

 private:
  void put(std::size_t x, std::size_t y, std::string symbol) {
    if (x < area_.x || y < area_.y || x >= area_.right() || y >= area_.bottom()) return;
    cells_[y - area_.y][x - area_.x] = std::move(symbol);
  }

  gant::tui::Rect area_;
  std::vector<std::vector<std::string>> cells_;
};

// The rows of a `width` × `height` box with `title` on its top border and `lines` inside,
// `pad` columns in from the sides and `pad_top` rows down.
inline std::vector<std::string> box_rows(const BoxStyle& style, std::string_view title,
                                         std::uint16_t width, std::uint16_t height,
                                         const std::vector<std::string>& lines,
                                         std::uint16_t pad = 0, std::uint16_t pad_top = 0) {
  Canvas canvas({0, 0, width, height});
  canvas.box({0, 0, width, height}, style, title);
  for (std::size_t i = 0; i < lines.size(); ++i)
    canvas.text(static_cast<std::uint16_t>(1 + pad), static_cast<std::uint16_t>(1 + pad_top + i),
                lines[i]);
  return canvas.rows();
}

}  // namespace vesk::tui::ui
