#pragma once

#include <cstddef>
#include <string_view>

#include "markdown/markdown_events.hpp"

namespace gant::tui::md_view {

using markdown::ColumnAlignment;
using markdown::MarkdownEvent;
using markdown::MarkdownEventKind;
using markdown::MarkdownEventSink;
using markdown::MarkdownTag;

// Block quotes and lists nested deeper than this are drawn at this depth.
inline constexpr std::size_t kMaxNestingDepth = 64;

// Reads `markdown` as the shared walker does (markdown/markdown_events.hpp), with tables and
// strikethrough, bounded for drawing: container markers past kMaxNestingDepth on one line are
// left out, table cells past some more than kMaxTableColumns on one line merge into its last, and
// text past what the parser may hold in memory comes as one paragraph of plain lines.
void read_markdown_events(std::string_view markdown, MarkdownEventSink& sink);

}  // namespace gant::tui::md_view
