#pragma once

#include <limits>
#include <string>
#include <string_view>

namespace welk_core::prose {

// Where the parser stands on a line: the byte and the visual column (from 0) reached, a tab
// reaching the next multiple of four.
struct LinePosition {
  std::size_t at = 0;
  int column = 0;
};

// Moves `position` along `line` over every byte before `end`.
void advance_to(std::string_view line, std::size_t end, LinePosition& position);

// Moves `position` over the spaces and tabs of `line`, no further than column `limit`: a tab that
// would pass it reaches it and stays, its rest being the text's.
void skip_blanks(std::string_view line, LinePosition& position,
                 int limit = std::numeric_limits<int>::max());

// Where a line of a block's text stands once the block is written on its own.
enum class LinePlace {
  BlockStart,     // the first line of a paragraph, quote or heading, or after an empty line
  LaterLine,      // a later line of a paragraph
  ItemStart,      // right after a bullet or number marker
  TaskItemStart,  // right after a task item's check box
};

// The bullet that opens an item whose first line is `line`: "- ", or "+ " where the line holds
// only "-" and white space, with which "- " would make a thematic break.
std::string_view bullet_for(std::string_view line);

// Whether the parser would read `line` at `place` as other than a paragraph's text: a line that
// opens a block (or a task item's check box), underlines a heading, ends the paragraph, or loses
// its leading white space.
bool line_start_changes(std::string_view line, LinePlace place);

// The one table of line-start escapes, for a line that would read otherwise at `place`: white
// space that opens it becomes its character reference; a later line of a paragraph is indented
// as far as a code block's, which opens nothing there and which the paragraph drops (so that raw
// HTML or a code span over the line break keeps its text); elsewhere an ordered marker's "." or
// ")" gets a backslash, any other first mark too, as does the check box after a form feed or
// vertical tab, which indent nothing.
std::string escaped_line_start(std::string_view line, LinePlace place);

// A line of a block's text as the reader keeps it, given its text without the white space that
// opened it: as typed, or escaped where it would read otherwise once the block is written alone.
std::string line_as_kept(std::string_view line, LinePlace place);

// Whether a kept line, written at `place`, reads back as itself.
bool reads_as_itself(std::string_view line, LinePlace place);

// Whether the line opens an HTML block at `place`, and where the block its first line opens in
// `text` ends: the line feed after its last line, or the end of `text`. Each line of `text` is
// taken as a line of the block's container, which the block ends with.
bool opens_html_block(std::string_view line, LinePlace place);
std::size_t html_block_end(std::string_view text);

}  // namespace welk_core::prose
