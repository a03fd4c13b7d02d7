/*
 * Draws the settings popup into the buffer: a centred area of 60 % by 50 % of the screen is
 * cleared, then split into a 55 % settings panel, a one-column gap and a 45 % controls panel. The
 * settings panel lists app.settings_rows() as label and value, with its border showing whether the
 * list has focus. The list renders through app.settings_state, which is why the App is taken
 * mutably. The controls panel only shows fixed key hints.
 */
#include "vesk/tui/ui/settings_popup.hpp"

#include <array>

#include "gant/tui/block.hpp"
#include "gant/tui/clear.hpp"
#include "gant/tui/layout.hpp"
#include "gant/tui/list.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

namespace {

using namespace gant::tui;

// A rounded, fully bordered panel whose border colour and title come from the caller, filled with
// panel_fill(panel_bg) and padded by Margin::symmetric(1, 0); both panels of the popup share it.
Block settings_panel(TermColor border, StyledSpan title, bool panel_bg) {
  Block block;
  block.borders = Borders::All;
  block.border_type = BorderType::Rounded;
  block.border_style = fg(border);
  block.title = {{std::move(title)}};
  block.style = {.bg = panel_fill(panel_bg)};
  block.padding = Margin::symmetric(1, 0);
  return block;
}

}  // namespace

void draw_settings_popup(Buffer& buf, app::App& app) {
  const Rect area = centered_rect(60, 50, buf.area());
  // Cleared first so that what lay under the popup does not show through the cells the panels and
  // list leave unwritten.
  Clear{}.render(area, buf);
  constexpr std::array columns = {Constraint::percentage(55), Constraint::length(1),
                                  Constraint::percentage(45)};
  const auto parts = split(area, Direction::Horizontal, columns);

  Block gap;
  // The one-column gap gets the terminal's own background instead of the panel fill, so the two
  // panels read as separate boxes.
  gap.style = {.bg = palette::reset};
  gap.render(parts[1], buf);

  // The border is accented only while focus is on the list; any other focus draws it muted.
  const Block settings =
      settings_panel(app.focus == app::Focus::List ? palette::accent : palette::muted,
                     {" Settings ", fg_bold(palette::white)}, app.panel_bg);
  settings.render(parts[0], buf);
  List list;
  for (const auto& [label, value] : app.settings_rows())
    list.items.push_back({{{std::string(label), fg(palette::white)},
                           {"  ", {}},
                           {std::string(value), fg(palette::secondary)}}});
  list.highlight_style = {
      .fg = palette::black, .bg = palette::accent, .add_modifier = TextModifier::Bold};
  // Drawn in the block's inner area, inside border and padding; the state passed here carries the
  // selected row that highlight_style marks.
  list.render(settings.inner(parts[0]), buf, app.settings_state);

  const Block controls =
      settings_panel(palette::muted, {" Controls ", fg_bold(palette::secondary)}, app.panel_bg);
  Paragraph hints;
  hints.style = fg(palette::secondary);
  hints.text.lines = {{{{"Up/Down: select", {}}}},
                      {{{"Enter/Left/Right: toggle", {}}}},
                      {{{"Esc: save & exit", {}}}}};
  controls.render(parts[2], buf);
  hints.render(controls.inner(parts[2]), buf);
}

}  // namespace vesk::tui::ui
