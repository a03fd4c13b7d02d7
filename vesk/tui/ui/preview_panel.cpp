/*
 * Draws the preview panel in one of three states inside a rounded, padded box, and provides two
 * helpers for it: the rule for whether an open to-do falls within today, and the moving wave of
 * the all-clear notice. The notices are centred, trimmed paragraphs. The Markdown state borrows
 * the caller's rendered text for the drawing and hands it back.
 */
#include "vesk/tui/ui/preview_panel.hpp"

#include <utility>

#include "gant/tui/block.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

namespace {

using gant::tui::Paragraph;
using gant::tui::StyledLine;

constexpr std::string_view wave = "▁▂▃▄▅▆▇█▇▆▅▄▃";
constexpr std::size_t wave_glyph_bytes = 3;  // every wave glyph is three bytes of UTF-8

// Both notices use this: lines centred, wrapped with trimming, and in the secondary colour
// wherever a span sets no foreground of its own.
Paragraph centred_notice(std::vector<StyledLine> lines) {
  return {.text = {.lines = std::move(lines)},
          .style = fg(palette::secondary),
          .alignment = gant::tui::LineAlignment::Center,
          .wrap = gant::tui::Wrap{.trim = true}};
}

}  // namespace

bool has_open_todo_today(std::span<const welk_core::services::BoardListRow> items,
                         std::int64_t day_start, std::int64_t day_end) {
  for (const auto& item : items) {
    if (item.type_name != "Todo" || item.status == "Done") continue;
    // A start time decides even when it lies outside today and the due time inside it: start end +
    // 1 with due start gives false. Items with neither time fall back to their creation time.
    const std::int64_t key = item.start_time.value_or(item.due_time.value_or(item.created_at));
    // The first match returns, and an empty list gives false.
    if (key >= day_start && key <= day_end) return true;
  }
  return false;
}

std::string wave_frame(std::int64_t now_ms) {
  // Negative times count as step 0. k runs from 0 to 5, and eight glyphs from glyph k end at most
  // at the thirteenth, the wave's last. For example, 900 ms gives 900 / 180 = 5, the glyphs from
  // the sixth on.
  const auto k = static_cast<std::size_t>(now_ms < 0 ? 0 : (now_ms / wave_step_ms) % 6);
  return std::string(wave.substr(k * wave_glyph_bytes, 8 * wave_glyph_bytes));
}

void draw_preview(gant::tui::Buffer& buf, const gant::tui::Rect& area, const PreviewPanel& panel,
                  gant::tui::StyledText& markdown) {
  const bool accent_border = panel.focused && panel.state != PreviewState::NoSelection;
  const gant::tui::Block block{.borders = gant::tui::Borders::All,
                               .border_type = gant::tui::BorderType::Rounded,
                               .border_style = fg(accent_border ? palette::accent : palette::muted),
                               .title = {.spans = {{" Preview ", fg_bold(palette::accent)}}},
                               .padding = {.left = 1, .right = 1},
                               .style = {.bg = panel_fill(panel.panel_bg)}};
  block.render(area, buf);
  const gant::tui::Rect inner = block.inner(area);
  switch (panel.state) {
    case PreviewState::NoSelection:
      centred_notice(
          {{.spans = {{"Select an item", fg_bold(palette::white)}}},
           {.spans = {{"↑↓ to navigate, Enter to toggle preview.", fg(palette::secondary)}}}})
          .render(inner, buf);
      return;
    case PreviewState::AllClear:
      centred_notice(
          {{.spans = {{"All clear today", fg_bold(palette::white)}}},
           {.spans = {{wave_frame(panel.now_ms),
                       {.fg = palette::info, .add_modifier = TextModifier::Dim}}}},
           {.spans = {{"Add one: press / (Quick Add) or n (New).", fg(palette::secondary)}}},
           {.spans = {{"vesk v0.1.0", fg(palette::muted)}}}})
          .render(inner, buf);
      return;
    case PreviewState::Markdown: {
      Paragraph paragraph{
          .text = std::move(markdown),
          .style = fg(palette::secondary),
          .wrap = gant::tui::Wrap{.trim = false},  // code and nested lists keep their indentation
          .scroll = panel.scroll};
      paragraph.render(inner, buf);
      // The paragraph took the text by move, which avoids a copy; moving it back leaves the
      // caller's rendering for the next frame.
      markdown = std::move(paragraph.text);
      return;
    }
  }
}

}  // namespace vesk::tui::ui
