#pragma once

#include <cstdint>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"
#include "vesk/tui/ui/dashboard_lines.hpp"

namespace vesk::tui::ui {

// The Today, This Week and All Time cards across the five-row dashboard band, with a bare
// column between them.
void draw_dashboard(gant::tui::Buffer& buf, const gant::tui::Rect& band,
                    const DashboardCounts& counts, bool panel_bg, int today_weekday,
                    std::int64_t now_ms);

}  // namespace vesk::tui::ui
