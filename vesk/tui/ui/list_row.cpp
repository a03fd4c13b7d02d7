#include "vesk/tui/ui/list_row.hpp"

#include <string>

#include "vesk/tui/ui/date_labels.hpp"
#include "vesk/tui/ui/text_cut.hpp"

namespace vesk::tui::ui {

namespace {

using gant::tui::StyledSpan;
using welk_core::entity::BoardData;

std::string title_text(const BoardData& item) {
  if (!item.title.empty()) return item.title;
  return "Untitled (" + std::string(first_chars(item.id, 8)) + ")";
}

std::string date_text(const BoardData& item, std::int64_t now) {
  if (item.start_time) return relative_time_label(*item.start_time, now);
  if (item.due_time) return relative_time_label(*item.due_time, now);
  return due_label(item.content, item.updated_at, now);
}

TermColor status_color(std::string_view status) {
  if (status == "Doing") return palette::progress;
  if (status == "Archived") return palette::muted;
  return palette::secondary;
}

}  // namespace

std::string_view status_icon(std::string_view status, bool circle_unchecked) {
  if (status == "Done") return "✔";
  if (status == "Doing") return "◐";
  if (status == "Archived") return "◌";
  return circle_unchecked ? "○" : "□";
}

std::optional<TermColor> flash_accent(std::int64_t elapsed_ms, bool became_done) {
  if (elapsed_ms > 360) return std::nullopt;
  if ((elapsed_ms / 70) % 2 == 1) return palette::accent;
  return became_done ? palette::success : palette::info;
}

std::vector<StyledSpan> build_list_row(const BoardData& item, std::size_t position, const ListRowContext& context,
                                       std::string_view summary) {
  const bool done = item.status == "Done";
  const bool selected = context.list_active && position == context.selected;
  const std::int64_t reference = item.start_time.value_or(item.due_time.value_or(item.updated_at));
  const bool overdue = reference < context.today_start;

  TextStyle status = fg(status_color(item.status));
  TextStyle title = fg_bold(done ? palette::secondary : palette::white);
  TextStyle content = fg(palette::secondary);
  TextStyle date = fg(done ? palette::secondary : overdue ? palette::error : palette::muted);
  TextStyle created = fg(palette::secondary);
  if (selected) {
    for (TextStyle* style : {&status, &title, &content, &date, &created}) *style = fg_bold(context.accent);
  }
  if (done) {
    for (TextStyle* style : {&title, &content, &date, &created}) {
      style->add_modifier = style->add_modifier | TextModifier::CrossedOut;
    }
  }

  std::vector<StyledSpan> cells;
  cells.reserve(5);
  if (context.show_status) cells.push_back({std::string(status_icon(item.status, context.circle_unchecked)), status});
  cells.push_back({title_text(item), title});
  cells.push_back({std::string(summary), content});
  cells.push_back({date_text(item, context.now), date});
  cells.push_back({relative_time_label(item.created_at, context.now), created});
  return cells;
}

}  // namespace vesk::tui::ui
