/*
 * Turns one `BoardListRow` into a table row of single-span cells, and computes the pieces that row
 * needs: the date labels, the status icon and the flash colour after a toggle. `build_list_row`
 * takes labels already computed by `row_labels`, so the caller can compute them once per item and
 * day. Styles are picked per cell from the status, the overdue test against `today_start` and the
 * selection, in that order. Every status comparison is exact and case-sensitive.
 */
#include "vesk/tui/ui/list_row.hpp"

#include <string>

#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/ui/date_labels.hpp"

namespace vesk::tui::ui {

namespace {

using gant::tui::StyledSpan;
using welk_core::services::BoardListRow;

// Only an empty title is replaced; a title of spaces is shown as is. `first_chars` counts
// characters, so a multibyte id keeps eight characters.
std::string title_text(const BoardListRow& item) {
  if (!item.title.empty()) return item.title;
  return "Untitled (" + std::string(app::first_chars(item.id, 8)) + ")";
}

// Done rows get the same grey as the default; only exact "Doing" and "Archived" differ.
TermColor status_color(std::string_view status) {
  if (status == "Doing") return palette::progress;
  if (status == "Archived") return palette::muted;
  return palette::secondary;
}

}  // namespace

// The date cell prefers the start time, then the due time; without either, `due_label` reads a
// date from the content and falls back to the update time.
RowLabels row_labels(const BoardListRow& item, std::int64_t now) {
  std::string date = item.start_time ? relative_time_label(*item.start_time, now)
                     : item.due_time ? relative_time_label(*item.due_time, now)
                                     : due_label(item.content, item.updated_at, now);
  return {std::move(date), relative_time_label(item.created_at, now)};
}

std::string_view status_icon(std::string_view status, bool circle_unchecked) {
  if (status == "Done") return "✔";
  if (status == "Doing") return "◐";
  if (status == "Archived") return "◌";
  return circle_unchecked ? "○" : "□";
}

// The phase is `elapsed_ms / 70`: at 150 ms it is 2, even, so the done or reopen colour; at 100 ms
// it is 1, odd, so the accent. 360 itself is still inside the flash.
std::optional<TermColor> flash_accent(std::int64_t elapsed_ms, bool became_done) {
  if (elapsed_ms > 360) return std::nullopt;
  if ((elapsed_ms / flash_step_ms) % 2 == 1) return palette::accent;
  return became_done ? palette::success : palette::info;
}

gant::tui::TableRow build_list_row(const BoardListRow& item, std::size_t position,
                                   const ListRowContext& context, std::string_view summary,
                                   const RowLabels& labels) {
  const bool done = item.status == "Done";
  const bool selected = context.list_active && position == context.selected;
  // The same fallback order as `row_labels`, except that a due date named only in the content is
  // not used: then `updated_at` decides overdue.
  const std::int64_t reference = item.start_time.value_or(item.due_time.value_or(item.updated_at));
  const bool overdue = reference < context.today_start;

  TextStyle status = fg(status_color(item.status));
  TextStyle title = fg_bold(done ? palette::secondary : palette::white);
  TextStyle content = fg(palette::secondary);
  TextStyle date = fg(done ? palette::secondary : overdue ? palette::error : palette::muted);
  TextStyle created = fg(palette::secondary);
  // Selection replaces every cell's style with the accent in bold, overriding grey and overdue
  // colours.
  if (selected) {
    for (TextStyle* style : {&status, &title, &content, &date, &created})
      *style = fg_bold(context.accent);
  }
  // Applied after the selection, so a selected done row keeps its crossing-out; the status cell is
  // never crossed out.
  if (done) {
    for (TextStyle* style : {&title, &content, &date, &created}) {
      style->add_modifier = style->add_modifier | TextModifier::CrossedOut;
    }
  }

  gant::tui::TableRow row;
  row.cells.reserve(5);
  const auto cell = [&row](std::string text, const TextStyle& style) {
    row.cells.push_back({.spans = {StyledSpan{std::move(text), style}}});
  };
  if (context.show_status)
    cell(std::string(status_icon(item.status, context.circle_unchecked)), status);
  cell(title_text(item), title);
  cell(std::string(summary), content);
  cell(labels.date, date);
  cell(labels.created, created);
  return row;
}

}  // namespace vesk::tui::ui
