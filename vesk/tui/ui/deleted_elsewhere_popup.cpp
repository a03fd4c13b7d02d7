/*
 * Draws the popup shown when a save fails because the item was deleted elsewhere. It is a centred
 * box with the message, the question, and three answer lines for s, n and Esc. Its height is
 * raised to fit all seven lines.
 */
#include "vesk/tui/ui/deleted_elsewhere_popup.hpp"

#include <cstdint>
#include <string>

#include "gant/tui/layout.hpp"
#include "vesk/tui/ui/palette.hpp"
#include "vesk/tui/ui/question_box.hpp"

namespace vesk::tui::ui {

namespace {
// Borders, padding and the seven lines.
constexpr std::uint16_t rows_for_answers = 11;
}  // namespace

void draw_deleted_elsewhere_popup(gant::tui::Buffer& buf, const app::App& app) {
  using namespace gant::tui;
  // The centred rectangle is passed with the screen and rows_for_answers to
  // with_height_for_answers, so every answer fits even at 80 × 24.
  const Rect area =
      with_height_for_answers(centered_rect(65, 30, buf.area()), buf.area(), rows_for_answers);
  // The empty lines space the message from the question and the question from the answers.
  draw_question_box(buf, area, " Not Saved ", palette::error, app.panel_bg,
                    {
                        {{{"Not saved: the item was deleted elsewhere.", fg_bold(palette::error)}}},
                        {},
                        {{{"Your text is kept. What do you want to do?", {}}}},
                        {},
                        answer_line("s", palette::success, "Save", " it as a new item"),
                        answer_line("n", palette::error, "Leave", " without saving it"),
                        answer_line("Esc", palette::info, "Cancel", " and continue writing"),
                    });
}

}  // namespace vesk::tui::ui
