#include "vesk/tui/ui/content_writing.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gant/tui/block.hpp"
#include "gant/tui/buffer.hpp"
#include "gant/tui/clear.hpp"
#include "gant/tui/display_width.hpp"
#include "gant/tui/layout.hpp"
#include "gant/tui/optimal_wrap.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/app/item_operations.hpp"
#include "vesk/tui/ui/date_labels.hpp"
#include "vesk/tui/ui/markdown_preview.hpp"
#include "vesk/tui/ui/palette.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::tui::ui {

namespace {

using namespace gant::tui;
using welk_core::services::BoardListRow;

StyledLine particulars_line(const BoardListRow& item, std::int64_t now) {
  const std::string_view title = welk_core::util::trim_unicode_whitespace(item.title);
  // Tabs to their stops, as the list shows the title: a bare tab would vanish in the paragraph.
  const std::string shown = title.empty() ? "Untitled" : with_controls_as_spaces(title, 0);
  StyledLine line{
      {{"Title: " + shown, fg(palette::white)},
       {"  ", {}},
       {"Type: " + item.type_name, fg(palette::secondary)},
       {"  ", {}},
       {"Created: " + relative_time_label(item.created_at, now), fg(palette::secondary)}}};
  if (item.type_name == "Todo") {
    const std::string due = item.due_time     ? relative_time_label(*item.due_time, now)
                            : item.start_time ? relative_time_label(*item.start_time, now)
                                              : due_label(item.content, item.updated_at, now);
    line.spans.push_back({"  ", {}});
    line.spans.push_back({"Due: " + due, fg(palette::progress)});
  }
  return line;
}

// Writing mode has no status line: how a save goes is told here, in the hints' place, while its
// text is still on screen: that it waits for a board another program holds, that Esc stopped
// it, or that it failed.
std::optional<StyledLine> save_notice(const app::App& app) {
  if (!app.status_message) return std::nullopt;
  const std::string& message = *app.status_message;
  if (app.waiting_save) return StyledLine{{{message, fg(palette::progress)}}};
  if (message.starts_with("✗") || message == app::save_stopped_notice)
    return StyledLine{{{message, fg(palette::error)}}};
  return std::nullopt;
}

StyledLine hints_line() {
  return {{{"Ctrl+S: save", fg(palette::muted)},
           {"  ", {}},
           {"Esc: exit", fg(palette::muted)},
           {"  ", {}},
           {"Ctrl+P: toggle preview", fg(palette::secondary)}}};
}

// Rows a header line takes: one when it fits the width, else at least two, which is all the
// header can show. The lines have no white space at their ends, so only their width counts.
std::size_t header_rows(const StyledLine& line, std::uint16_t width) {
  std::size_t line_width = 0;
  for (const auto& span : line.spans) line_width += display_width(span.content);
  return line_width <= width ? 1 : 2;
}

// The header's lines. The header shows only `rows` rows: when the unsaved mark's own line would
// fall below them, the mark leads the hints line instead, or the first line when the hints are
// pushed out too, so unsaved text never goes unmarked.
std::vector<StyledLine> header_lines(const app::App& app, std::int64_t now, std::uint16_t width,
                                     std::uint16_t rows) {
  std::vector<StyledLine> lines;
  // As loaded when the item is gone from the list: deleted elsewhere, its writing is still kept.
  const BoardListRow* item = app.editing_id ? app.list.find(*app.editing_id) : nullptr;
  if (app.editing_id) lines.push_back(particulars_line(item ? *item : app.edit_loaded, now));
  // The notice says the text is not stored (yet): it needs the row more than the unsaved mark.
  if (auto notice = save_notice(app)) {
    lines.push_back(std::move(*notice));
    return lines;
  }
  // Text that cannot change has no keys to tell but how to leave.
  if (app.edit_content_editor.read_only()) {
    lines.push_back({{{std::string(app::read_only_content_notice), fg(palette::warning)},
                      {"  ", {}},
                      {"Esc: exit", fg(palette::muted)}}});
    return lines;
  }
  lines.push_back(hints_line());
  if (!app.dirty) return lines;

  const StyledSpan mark{"●", fg(palette::progress)};
  const StyledSpan mark_text{" Unsaved changes", fg(palette::progress)};
  std::size_t next_row = 0;
  std::size_t last_shown = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (next_row < rows) last_shown = i;
    next_row += header_rows(lines[i], width);
  }
  if (next_row < rows) {
    lines.push_back({{mark, mark_text}});
  } else {
    auto& spans = lines[last_shown].spans;
    spans.insert(spans.begin(), {mark, mark_text, StyledSpan{"  ", {}}});
  }
  return lines;
}

// The wrapped rows of each line at one width, kept from one frame to the next: a key press
// changes one line, so only that line is wrapped again. What a frame does not use is dropped.
class LineWraps {
 public:
  const std::vector<std::string>& rows(const std::string& line, std::uint16_t width) {
    if (width != width_) {
      previous_.clear();
      width_ = width;
    }
    const auto [it, added] = current_.try_emplace(line);
    if (added) {
      const auto old = previous_.find(line);
      it->second = old != previous_.end() ? std::move(old->second) : wrap_optimal_fit(line, width);
    }
    return it->second;
  }

  void end_frame() {
    previous_ = std::move(current_);
    current_.clear();
  }

 private:
  std::uint16_t width_ = 0;
  std::unordered_map<std::string, std::vector<std::string>> previous_;
  std::unordered_map<std::string, std::vector<std::string>> current_;
};

}  // namespace

void wrap_editor_lines(app::App& app, std::uint16_t width) {
  if (width == 0) return;
  const auto& editor = app.edit_content_editor;
  auto& from = app.wrapped_from;
  if (from.version != editor.version() || from.width != width || from.line_starts.empty()) {
    thread_local LineWraps wraps;
    std::vector<std::string> rows;
    std::vector<std::size_t> starts;
    starts.reserve(editor.lines().size() + 1);
    for (const std::string& line : editor.lines()) {
      starts.push_back(rows.size());
      const std::vector<std::string>& pieces = wraps.rows(line, width);
      rows.insert(rows.end(), pieces.begin(), pieces.end());
    }
    starts.push_back(rows.size());
    if (rows.empty()) rows.emplace_back();
    wraps.end_frame();
    app.wrapped_lines = std::move(rows);
    from = {.version = editor.version(), .width = width, .line_starts = std::move(starts)};
  }
  const gant::tui::TextPosition cursor = editor.cursor();
  WrappedPosition shown;
  if (cursor.row + 1 < from.line_starts.size() && from.line_starts.back() > 0) {
    const auto first =
        app.wrapped_lines.begin() + static_cast<std::ptrdiff_t>(from.line_starts[cursor.row]);
    const auto end =
        app.wrapped_lines.begin() + static_cast<std::ptrdiff_t>(from.line_starts[cursor.row + 1]);
    shown = wrapped_position(std::span(first, end), cursor.col, width);
    shown.row += from.line_starts[cursor.row];
  }
  app.wrap_cursor_row = shown.row;
  app.wrap_cursor_col = shown.col;
}

void content_editor_panel(Buffer& buf, app::App& app, const Rect& area) {
  Block box;
  box.borders = Borders::All;
  box.border_style = fg(palette::accent);
  box.title = {{{" Content Editor ", fg_bold(palette::accent)}}};
  box.style = {.bg = palette::reset};
  box.render(area, buf);
  const Rect inner = box.inner(area);
  wrap_editor_lines(app, inner.width);
  // Only the rows in view go to the editor, which, new, scrolls just far enough to show the
  // cursor: the rows from cursor − height + 1 on.
  const std::size_t height = std::max<std::size_t>(inner.intersection(buf.area()).height, 1);
  const std::size_t top = app.wrap_cursor_row >= height ? app.wrap_cursor_row - height + 1 : 0;
  const auto rows = std::span(app.wrapped_lines).subspan(std::min(top, app.wrapped_lines.size()));
  TextEditor display(std::vector<std::string>(
      rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), height))));
  display.set_style(fg(palette::white));
  display.set_cursor_line_style({});
  display.set_cursor_style({.fg = palette::black, .bg = palette::accent});
  display.move_cursor({app.wrap_cursor_row - top, app.wrap_cursor_col});
  display.render(inner, buf);
}

void draw_content_writing(Buffer& buf, app::App& app) {
  const Rect screen = buf.area();
  Clear{}.render(screen, buf);
  Block background;
  background.style = {.bg = palette::reset};
  background.render(screen, buf);
  constexpr std::array rows = {Constraint::length(3), Constraint::min(0)};
  const auto parts = split(screen, Direction::Vertical, rows);

  Block header_box;
  header_box.borders = Borders::Bottom;
  header_box.border_style = fg(palette::muted);
  header_box.style = {.bg = palette::reset};
  const Rect header_inner = header_box.inner(parts[0]);
  Paragraph header;
  header.text.lines = header_lines(app, app.clock(), header_inner.width, header_inner.height);
  header.wrap = Wrap{.trim = true};
  header_box.render(parts[0], buf);
  header.render(header_inner, buf);

  const Rect body = parts[1];
  if (!app.content_preview) {
    content_editor_panel(buf, app, body);
    return;
  }
  constexpr std::array columns = {Constraint::percentage(50), Constraint::length(1),
                                  Constraint::percentage(50)};
  const auto halves = split(body, Direction::Horizontal, columns);
  content_editor_panel(buf, app, halves[0]);
  if (!halves[1].is_empty())
    buf.set_string(halves[1].x, halves[1].y, "│", fg(palette::muted), halves[1].width);
  const auto& content = app.edit_content_editor;
  app.editor_preview_scroll = follow_cursor_scroll(app.editor_preview_scroll, halves[2].height,
                                                   content.lines().size(), content.cursor().row);
  draw_markdown_preview(buf, halves[2], " Markdown Preview (press p to hide) ", content,
                        app.editor_preview_scroll);
}

}  // namespace vesk::tui::ui
