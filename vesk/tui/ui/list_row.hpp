#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "gant/tui/styled_span.hpp"
#include "vesk/tui/ui/palette.hpp"
#include "welk_core/entity/board_data.hpp"

namespace vesk::tui::ui {

// What the rows of one frame share.
struct ListRowContext {
  std::size_t selected = 0;   // the selected row, 0 when none is
  bool list_active = false;   // the list has the keys: only then does a row look selected
  bool circle_unchecked = false;
  bool show_status = false;   // the Todo tab's status column
  TermColor accent = palette::accent;  // of the selected row; the toggle flash changes it
  std::int64_t now = 0;          // Unix seconds, for the date labels
  std::int64_t today_start = 0;  // local midnight: an earlier reference time is overdue
};

// The status column's icon: ✔ Done, ◐ Doing, ◌ Archived, else ○ or □.
std::string_view status_icon(std::string_view status, bool circle_unchecked);

// The accent of a just-toggled row `elapsed_ms` after the toggle: green (became done) or cyan
// (reopened) in even 70 ms phases, the usual accent in odd ones; none after 360 ms, when the
// flash is over.
std::optional<TermColor> flash_accent(std::int64_t elapsed_ms, bool became_done);

// One table row, one styled span per cell: status (with show_status), title, content summary,
// start or due date, created.
std::vector<gant::tui::StyledSpan> build_list_row(const welk_core::entity::BoardData& item, std::size_t position,
                                                  const ListRowContext& context, std::string_view summary);

}  // namespace vesk::tui::ui
