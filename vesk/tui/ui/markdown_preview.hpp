#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"
#include "vesk/tui/app/versioned_editor.hpp"

namespace vesk::tui::ui {

// The Markdown preview's vertical scroll beside an editor: the stored offset moved just enough
// that the editor's cursor row lies within a window of the preview's height, and the window kept
// within the editor's lines. The offset counts editor lines while the preview scrolls by rendered
// rows; they are not reconciled. A preview of height 0 scrolls back to 0.
std::uint16_t follow_cursor_scroll(std::uint16_t stored, std::uint16_t preview_height,
                                   std::size_t line_count, std::size_t cursor_row);

// The editor's text rendered as Markdown in a cyan box captioned `caption`, wrapped to the box
// and scrolled down `scroll` rendered rows. The rendering is kept until the text changes, and a
// change renders again only the part of a large text it touched.
void draw_markdown_preview(gant::tui::Buffer& buf, const gant::tui::Rect& area,
                           std::string_view caption, const app::VersionedEditor& editor,
                           std::uint16_t scroll);

}  // namespace vesk::tui::ui
