#include "vesk/tui/ui/unsaved_changes_popup.hpp"

#include "gant/tui/block.hpp"
#include "gant/tui/clear.hpp"
#include "gant/tui/layout.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

namespace {

gant::tui::StyledLine choice(std::string_view key, TermColor key_color, std::string_view action,
                             std::string_view rest) {
  return {{{std::string(key), fg_bold(key_color)},
           {" - ", fg(palette::muted)},
           {std::string(action), fg(palette::white)},
           {std::string(rest), fg(palette::secondary)}}};
}

}  // namespace

void draw_unsaved_changes_popup(gant::tui::Buffer& buf, const app::App& app) {
  using namespace gant::tui;
  const Rect area = centered_rect(65, 30, buf.area());
  Clear{}.render(area, buf);
  Block block;
  block.borders = Borders::All;
  block.border_type = BorderType::Rounded;
  block.border_style = fg(palette::progress);
  block.title = {{{" Unsaved Changes ", fg_bold(palette::progress)}}};
  block.style = {.bg = panel_fill(app.panel_bg)};
  block.padding = Margin::uniform(1);

  Paragraph paragraph;
  paragraph.style = fg(palette::secondary);
  paragraph.text.lines = {
      {},
      {{{"You have unsaved changes!", fg_bold(palette::progress)}}},
      {},
      {{{"What", fg(palette::secondary)}, {" do you want to do?", {}}}},
      {},
      choice("y", palette::success, "Save", " changes and exit"),
      choice("n", palette::error, "Discard", " changes and exit"),
      choice("Esc", palette::info, "Cancel", " and continue editing"),
      {},
  };
  block.render(area, buf);
  paragraph.render(block.inner(area), buf);
}

}  // namespace vesk::tui::ui
