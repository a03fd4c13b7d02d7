#include "vesk/tui/ui/dashboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gant/tui/tui_test_support.hpp"

namespace vesk::tui::ui {
namespace {

using gant::tui::TermColor;
using Lines = std::vector<std::string>;

TEST(DrawDashboard, ThreeCardsAcrossTheBand) {
  // 76 columns: 33/33/34 % of the 74 left by the gaps give cards of 24, 25 and 25 columns.
  gant::tui::Buffer buf({0, 0, 76, 5});
  draw_dashboard(buf, buf.area(), DashboardCounts{}, false, 2, 0);
  EXPECT_EQ(buf.text_lines(),
            (Lines{
                "╭ Today ───────────────╮ ╭ This Week ────────────╮ ╭ All Time ─────────────╮",
                "│ All todos  0/1    0% │ │ Done  0/0    0%       │ │ ✦ MILESTONE UNLOCKED  │",
                "│ ▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱▱   │ │ M ··   0% T ··   0% W │ │ ✦                     │",
                "│ Tip: Press n to crea │ │ F ··   0% S ··   0% S │ │ Done 0  Records 0     │",
                "╰──────────────────────╯ ╰───────────────────────╯ ╰───────────────────────╯",
            }));
  // Borders muted, titles white and bold, text over the card's default background.
  // The padding column stays unstyled; the paragraph's grey lies under every span.
  EXPECT_EQ(style_runs(buf, 0, 0, 9),
            "╭{fg=Rgb(75,85,99)}| Today {fg=White +BOLD}|─{fg=Rgb(75,85,99)}");
  EXPECT_EQ(style_runs(buf, 1, 0, 24),
            "│{fg=Rgb(75,85,99)}| {}|All todos  {fg=Rgb(107,114,128)}|0/1{fg=White +BOLD}|  "
            "{fg=Rgb(107,114,128)}|"
            "  0%{fg=Rgb(236,72,153) +BOLD}| {}|│{fg=Rgb(75,85,99)}");
}

TEST(DrawDashboard, PanelFillAndBareGaps) {
  gant::tui::Buffer buf({0, 0, 76, 5});
  buf.set_style(buf.area(), {.bg = TermColor::rgb(1, 2, 3)});
  draw_dashboard(buf, buf.area(), DashboardCounts{}, true, 2, 0);
  const TermColor fill = TermColor::rgb(0x11, 0x1B, 0x30);
  for (std::uint16_t y = 0; y < 5; ++y) {
    EXPECT_EQ(buf.cell(0, y).bg, fill);
    EXPECT_EQ(buf.cell(10, y).bg, fill);
    EXPECT_EQ(buf.cell(24, y).bg, TermColor{}) << "gap row " << y;
    EXPECT_EQ(buf.cell(50, y).bg, TermColor{}) << "gap row " << y;
    EXPECT_EQ(buf.cell(75, y).bg, fill);
  }
}

}  // namespace
}  // namespace vesk::tui::ui
