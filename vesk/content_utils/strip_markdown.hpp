#pragma once

#include <string>
#include <string_view>

namespace vesk::content_utils {

// One line of plain text for a content text (Markdown or a block document): the Markdown with
// its markup removed, lines trimmed, blank lines dropped, the rest joined by single spaces.
// Never fails; invalid UTF-8 reads as U+FFFD.
std::string strip_markdown(std::string_view content);

}  // namespace vesk::content_utils
