#include "vesk/tui/ui/delete_confirmation.hpp"

#include <cstdint>
#include <string>

#include "gant/tui/buffer.hpp"
#include "gant/tui/layout.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/ui/palette.hpp"
#include "vesk/tui/ui/question_box.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::tui::ui {

namespace {
constexpr std::size_t shown_title_chars = 60;
// Borders, padding and the four lines: 28 % of a 24-row terminal leaves only the item's line.
constexpr std::uint16_t rows_for_answers = 8;
}  // namespace

void draw_delete_confirmation(gant::tui::Buffer& buf, const app::App& app) {
  using namespace gant::tui;
  const std::string_view title =
      app.pending_delete_title ? welk_core::util::trim_unicode_whitespace(*app.pending_delete_title)
                               : "this item";
  // Tabs to their stops, as the list shows the title: a bare tab would vanish in the paragraph.
  const std::string name = with_controls_as_spaces(app::first_chars(title, shown_title_chars), 0);

  const Rect area =
      with_height_for_answers(centered_rect(60, 28, buf.area()), buf.area(), rows_for_answers);
  draw_question_box(
      buf, area, " Delete? ", palette::error, app.panel_bg,
      {
          {{{"Item", fg(palette::secondary)}, {": ", {}}, {name, fg_bold(palette::white)}}},
          {},
          {{{"Enter", fg_bold(palette::success)},
            {" / ", fg(palette::muted)},
            {"y", fg_bold(palette::success)},
            {" to delete", fg(palette::secondary)}}},
          {{{"Esc", fg_bold(palette::muted)},
            {" / ", fg(palette::muted)},
            {"n", fg_bold(palette::muted)},
            {" to cancel", fg(palette::secondary)}}},
      });
}

}  // namespace vesk::tui::ui
