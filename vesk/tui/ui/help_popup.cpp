/*
 * Draws the help popup in the middle of the screen. A fixed text of key bindings is split into
 * lines and rendered in the secondary colour inside a bordered block titled " Help " in the
 * accent. The target area is cleared first, so nothing already in the buffer shows through the
 * popup's blank cells.
 */
#include "vesk/tui/ui/help_popup.hpp"

#include <string>
#include <string_view>

#include "gant/tui/block.hpp"
#include "gant/tui/clear.hpp"
#include "gant/tui/layout.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

namespace {

constexpr std::string_view help_text =
    "Kelto - Board Data Manager\n"
    "\n"
    "Navigation:\n"
    "• Tab / Shift+Tab: Move focus between panels\n"
    "• /: Focus Quick Add\n"
    "• Arrow keys: Navigate items\n"
    "• Right Arrow: Open preview\n"
    "• ← →: Switch between types (tabs)\n"
    "\n"
    "Actions:\n"
    "• n: Create new item\n"
    "• e: Edit selected item\n"
    "• i: Content-only writing mode for selected row\n"
    "• Ctrl+P: Toggle preview while writing\n"
    "• x: Check / uncheck todo (Todo tab)\n"
    "• d: Delete selected item (confirm)\n"
    "• c: Copy selected item content\n"
    "\n"
    "Type Switching:\n"
    "• s: Cycle through types\n"
    "• ← →: Switch between types in tabs\n"
    "\n"
    "General:\n"
    "• h: Toggle this help\n"
    "• q: Quit";

}  // namespace

void draw_help_popup(gant::tui::Buffer& buf) {
  using namespace gant::tui;
  const Rect area = centered_rect(60, 80, buf.area());
  Clear{}.render(area, buf);
  Block block;
  block.borders = Borders::All;
  block.border_style = fg(palette::accent);
  block.title = {{{" Help ", fg_bold(palette::accent)}}};
  Paragraph paragraph;
  // Each line of help_text becomes one unstyled span, and the paragraph's style colours them all.
  for (std::string& line : app::text_lines(help_text))
    paragraph.text.lines.push_back({{{std::move(line), {}}}});
  paragraph.style = fg(palette::secondary);
  paragraph.wrap = Wrap{.trim = false};
  // The border is drawn first and the text goes into the block's inner area, so the text never
  // covers the border.
  block.render(area, buf);
  paragraph.render(block.inner(area), buf);
}

}  // namespace vesk::tui::ui
