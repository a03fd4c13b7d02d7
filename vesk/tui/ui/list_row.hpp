#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gant/tui/table.hpp"
#include "vesk/tui/ui/palette.hpp"
#include "welk_core/services/board_list_rows.hpp"

namespace vesk::tui::ui {

// What the rows of one frame share.
struct ListRowContext {
  std::size_t selected = 0;  // the selected row, 0 when none is
  bool list_active = false;  // the list has the keys: only then does a row look selected
  bool circle_unchecked = false;
  bool show_status = false;            // the Todo tab's status column
  TermColor accent = palette::accent;  // of the selected row; the toggle flash changes it
  std::int64_t today_start = 0;        // local midnight: an earlier reference time is overdue
};

// The date cells of a row, which change only with the item and the local day: the start time,
// else the due time, else the due date its text names (else its update time); its creation.
struct RowLabels {
  std::string date;
  std::string created;
};
RowLabels row_labels(const welk_core::services::BoardListRow& item, std::int64_t now);

// The status column's icon: ✔ Done, ◐ Doing, ◌ Archived, else ○ or □.
std::string_view status_icon(std::string_view status, bool circle_unchecked);

// The accent of a just-toggled row `elapsed_ms` after the toggle: green (became done) or cyan
// (reopened) in even phases of flash_step_ms, the usual accent in odd ones; none after 360 ms,
// when the flash is over.
inline constexpr std::int64_t flash_step_ms = 70;
std::optional<TermColor> flash_accent(std::int64_t elapsed_ms, bool became_done);

// One table row, one single-span cell per column: status (with show_status), title, content
// summary, date, created.
gant::tui::TableRow build_list_row(const welk_core::services::BoardListRow& item,
                                   std::size_t position, const ListRowContext& context,
                                   std::string_view summary, const RowLabels& labels);

}  // namespace vesk::tui::ui
