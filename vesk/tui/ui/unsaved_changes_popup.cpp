/*
 * Draws the unsaved-changes question as a box centred at 65 % by 30 % of the screen.
 * with_height_for_answers adjusts it using rows_for_answers. draw_question_box then lists save,
 * discard and cancel together with their keys.
 */
#include "vesk/tui/ui/unsaved_changes_popup.hpp"

#include <cstdint>

#include "gant/tui/layout.hpp"
#include "vesk/tui/ui/palette.hpp"
#include "vesk/tui/ui/question_box.hpp"

namespace vesk::tui::ui {

namespace {

// Borders, padding and the nine lines: 30 % of a 24-row terminal hid all three answers.
constexpr std::uint16_t rows_for_answers = 13;

}  // namespace

void draw_unsaved_changes_popup(gant::tui::Buffer& buf, const app::App& app) {
  using namespace gant::tui;
  const Rect area =
      with_height_for_answers(centered_rect(65, 30, buf.area()), buf.area(), rows_for_answers);
  // These nine lines, blank ones included, are what rows_for_answers counts alongside borders and
  // padding, so adding or removing a line means changing that constant too.
  draw_question_box(buf, area, " Unsaved Changes ", palette::progress, app.panel_bg,
                    {
                        {},
                        {{{"You have unsaved changes!", fg_bold(palette::progress)}}},
                        {},
                        {{{"What", fg(palette::secondary)}, {" do you want to do?", {}}}},
                        {},
                        answer_line("y", palette::success, "Save", " changes and exit"),
                        answer_line("n", palette::error, "Discard", " changes and exit"),
                        answer_line("Esc", palette::info, "Cancel", " and continue editing"),
                        {},
                    });
}

}  // namespace vesk::tui::ui
