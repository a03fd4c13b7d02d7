#include "vesk/tui/ui/markdown_preview.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "gant/tui/block.hpp"
#include "gant/tui/md_view/render_markdown.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

std::uint16_t follow_cursor_scroll(std::uint16_t stored, std::uint16_t preview_height, std::size_t line_count,
                                   std::size_t cursor_row) {
  if (preview_height == 0) return 0;
  const std::size_t total = std::max<std::size_t>(line_count, 1);
  const std::size_t h = std::min<std::size_t>(total, preview_height);
  std::size_t s = stored;
  if (cursor_row < s)
    s = cursor_row;
  else if (cursor_row >= s + h)
    s = cursor_row - h + 1;
  if (s + h > total) s = total - h;
  return static_cast<std::uint16_t>(std::min<std::size_t>(s, UINT16_MAX));
}

namespace {

// The last text rendered and its rendering: frames without a key press draw the same text again.
struct RenderedText {
  std::string source;
  gant::tui::StyledText text;
};

const gant::tui::StyledText& rendered(std::string source) {
  thread_local std::optional<RenderedText> last;
  if (!last || last->source != source) {
    gant::tui::StyledText text = gant::tui::md_view::render_markdown(source);
    last = RenderedText{std::move(source), std::move(text)};
  }
  return last->text;
}

}  // namespace

void draw_markdown_preview(gant::tui::Buffer& buf, const gant::tui::Rect& area, std::string_view caption,
                           const gant::tui::TextEditor& editor, std::uint16_t scroll) {
  gant::tui::Block box;
  box.borders = gant::tui::Borders::All;
  box.border_style = fg(palette::info);
  box.title = {{{std::string(caption), fg(palette::info)}}};
  box.style = {.bg = palette::reset};
  const gant::tui::Rect inner = box.inner(area);
  const gant::tui::StyledText& text = rendered(app::editor_text(editor));
  gant::tui::Paragraph preview;
  preview.wrap = gant::tui::Wrap{.trim = false};  // code and nested lists keep their indentation
  // The paragraph gets only the lines in view: from the first the scroll reaches, and no more
  // than the height, as every line takes at least one row.
  const gant::tui::WrappedScrollStart start =
      gant::tui::wrapped_scroll_start(text.lines, inner.intersection(buf.area()).width, *preview.wrap, scroll);
  const std::size_t end = std::min(text.lines.size(), start.line + inner.height);
  preview.text.lines.assign(text.lines.begin() + static_cast<std::ptrdiff_t>(start.line),
                            text.lines.begin() + static_cast<std::ptrdiff_t>(end));
  preview.text.style = text.style;
  preview.text.alignment = text.alignment;
  preview.scroll = static_cast<std::uint16_t>(start.rows_above);
  box.render(area, buf);
  preview.render(inner, buf);
}

}  // namespace vesk::tui::ui
