/*
 * Draws the header band: a gradient rule, the quick-add line and a second gradient rule, one row
 * each. gradient_rule gives every column a "─" whose colour is interpolated from the palette's
 * gradient start through its middle to the accent. draw_header splits the area into three rows and
 * splits the middle row into a 3-column prefix and the text. The text is either a styled copy of
 * the editor, when focused, or the editor's lines joined into one trimmed line, with a placeholder
 * when that line is empty.
 */
#include "vesk/tui/ui/header.hpp"

#include <algorithm>
#include <cmath>

#include <array>
#include <string>

#include "gant/tui/layout.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/ui/palette.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::tui::ui {

namespace {

// Linear interpolation between two channel values, rounded and clamped to 0..255. Example: from 0
// to 255 at u = 0.5 gives 127.5, which rounds to 128.
std::uint8_t mix(std::uint8_t from, std::uint8_t to, float u) {
  const float value =
      static_cast<float>(from) + u * (static_cast<float>(to) - static_cast<float>(from));
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0F, 255.0F));
}

TermColor mix(TermColor from, TermColor to, float u) {
  return TermColor::rgb(mix(from.r, to.r, u), mix(from.g, to.g, u), mix(from.b, to.b, u));
}

}  // namespace

gant::tui::StyledLine gradient_rule(std::uint16_t width) {
  gant::tui::StyledLine line;
  line.spans.reserve(width);
  for (std::uint16_t i = 0; i < width; ++i) {
    // t runs from 0 at the first column to 1 at the last. A width below 2 fixes t at 0, so width -
    // 1 is never used as a zero divisor. At width 80, column 79 gets t = 1 and so exactly the
    // accent.
    const float t = width < 2 ? 0.0F : static_cast<float>(i) / static_cast<float>(width - 1);
    const TermColor color = t < 0.5F
                                ? mix(palette::gradient_start, palette::gradient_middle, 2.0F * t)
                                : mix(palette::gradient_middle, palette::accent, 2.0F * (t - 0.5F));
    line.spans.push_back({"─", fg(color)});
  }
  return line;
}

namespace {

using gant::tui::Buffer;
using gant::tui::Constraint;
using gant::tui::Paragraph;
using gant::tui::Rect;

constexpr std::string_view placeholder = "Quick add todo... (press / to focus)";

void draw_rule(Buffer& buf, const Rect& row) {
  // A zero-width row still builds a one-span line.
  const Paragraph rule{.text = {.lines = {gradient_rule(std::max<std::uint16_t>(row.width, 1))}},
                       .style = {.bg = palette::reset}};
  rule.render(row, buf);
}

std::string joined_text(const gant::tui::TextEditor& editor) {
  std::string text;
  for (const std::string& line : editor.lines()) {
    // Comparing addresses picks out the first line, so the lines are joined with single spaces and
    // no leading space. Example: {"  buy", "milk  "} becomes "buy milk" after the trim.
    if (&line != &editor.lines().front()) text += ' ';
    text += line;
  }
  return std::string(welk_core::util::trim_unicode_whitespace(text));
}

}  // namespace

void draw_header(Buffer& buf, const Rect& area, const gant::tui::TextEditor& quick_add,
                 bool focused) {
  static constexpr std::array rows_split = {Constraint::length(1), Constraint::length(1),
                                            Constraint::length(1)};
  static constexpr std::array line_split = {Constraint::length(3), Constraint::min(1)};
  const auto rows = gant::tui::split(area, gant::tui::Direction::Vertical, rows_split);
  draw_rule(buf, rows[0]);
  draw_rule(buf, rows[2]);

  const auto parts = gant::tui::split(rows[1], gant::tui::Direction::Horizontal, line_split);
  const gant::tui::StyledSpan prefix = focused
                                           ? gant::tui::StyledSpan{"› ", fg_bold(palette::accent)}
                                           : gant::tui::StyledSpan{"/ ", fg(palette::secondary)};
  Paragraph{.text = {.lines = {{.spans = {prefix}}}}}.render(parts[0], buf);
  if (focused) {
    // quick_add is const and styling changes the editor, so a copy is styled and rendered. The
    // block is removed so the text starts right after the prefix.
    gant::tui::TextEditor editor = quick_add;
    editor.set_block(std::nullopt);
    editor.set_style(fg(palette::white));
    editor.set_cursor_line_style({});
    editor.set_cursor_style({.fg = palette::black, .bg = palette::accent});
    editor.render(parts[1], buf);
    return;
  }
  std::string text = joined_text(quick_add);
  // The check runs after trimming, so input made only of whitespace also shows the placeholder.
  if (text.empty()) text = placeholder;
  Paragraph{.text = {.lines = {{.spans = {{std::move(text), {}}}}}},
            .style = fg(palette::secondary)}
      .render(parts[1], buf);
}

}  // namespace vesk::tui::ui
