#pragma once

#include <string_view>

#include "welk_core/prose/document.hpp"

namespace welk_core::prose {

// The flat block document of a Markdown text: one block per paragraph, heading, code block,
// list item and thematic break, in reading order, each holding its text as one insert with the
// inline markup kept as Markdown. Never fails; the empty text gives a page without blocks.
DocumentContent markdown_to_document(std::string_view markdown);

}  // namespace welk_core::prose
