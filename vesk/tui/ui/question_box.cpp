/*
 * Sizes and draws the boxes that ask the user a question: the box can be made taller about its
 * middle so its answers fit, each answer becomes a styled line, and the box is drawn cleared,
 * bordered and padded with those lines inside.
 */
#include "vesk/tui/ui/question_box.hpp"

#include <algorithm>
#include <string>

#include "gant/tui/block.hpp"
#include "gant/tui/clear.hpp"
#include "gant/tui/paragraph.hpp"

namespace vesk::tui::ui {

gant::tui::Rect with_height_for_answers(gant::tui::Rect box, const gant::tui::Rect& screen,
                                        std::uint16_t rows) {
  // Capping at the screen's height keeps screen.bottom() - height at or above screen.y, since
  // std::clamp needs its low bound no higher than its high one.
  const auto height = std::min(rows, screen.height);
  if (box.height >= height) return box;
  const int middle = box.y + box.height / 2;
  // Computed in int so that middle - height / 2 may fall below zero before clamping. For example,
  // box y 10, height 4 and rows 10 on a 24-row screen give middle 12 and top 7.
  const int top =
      std::clamp(middle - height / 2, static_cast<int>(screen.y), screen.bottom() - height);
  box.y = static_cast<std::uint16_t>(top);
  box.height = height;
  return box;
}

gant::tui::StyledLine answer_line(std::string_view key, TermColor key_color,
                                  std::string_view action, std::string_view rest) {
  return {{{std::string(key), fg_bold(key_color)},
           {" - ", fg(palette::muted)},
           {std::string(action), fg(palette::white)},
           {std::string(rest), fg(palette::secondary)}}};
}

void draw_question_box(gant::tui::Buffer& buf, const gant::tui::Rect& area, std::string_view title,
                       TermColor accent, bool panel_bg, std::vector<gant::tui::StyledLine> lines) {
  using namespace gant::tui;
  // Clearing first stops the cells underneath from showing where the box draws nothing.
  Clear{}.render(area, buf);
  Block block;
  block.borders = Borders::All;
  block.border_type = BorderType::Rounded;
  block.border_style = fg(accent);
  block.title = {{{std::string(title), fg_bold(accent)}}};
  block.style = {.bg = panel_fill(panel_bg)};
  block.padding = Margin::uniform(1);

  Paragraph paragraph;
  paragraph.style = fg(palette::secondary);
  paragraph.text.lines = std::move(lines);
  block.render(area, buf);
  paragraph.render(block.inner(area), buf);
}

}  // namespace vesk::tui::ui
