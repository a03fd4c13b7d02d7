#include "vesk/tui/ui/help_popup.hpp"

#include <algorithm>
#include <string>

#include "gant/tui/block.hpp"
#include "gant/tui/clear.hpp"
#include "gant/tui/layout.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

const std::string_view help_text =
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

void draw_help_popup(gant::tui::Buffer& buf) {
  using namespace gant::tui;
  const Rect area = centered_rect(60, 80, buf.area());
  Clear{}.render(area, buf);
  Block block;
  block.borders = Borders::All;
  block.border_style = fg(palette::accent);
  block.title = {{{" Help ", fg_bold(palette::accent)}}};
  Paragraph paragraph;
  for (std::size_t start = 0; start <= help_text.size();) {
    const std::size_t end = std::min(help_text.find('\n', start), help_text.size());
    paragraph.text.lines.push_back({{{std::string(help_text.substr(start, end - start)), {}}}});
    start = end + 1;
  }
  paragraph.style = fg(palette::secondary);
  paragraph.wrap = Wrap{.trim = false};
  block.render(area, buf);
  paragraph.render(block.inner(area), buf);
}

}  // namespace vesk::tui::ui
