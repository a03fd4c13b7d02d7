#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gant/tui/block.hpp"
#include "gant/tui/buffer.hpp"
#include "gant/tui/key_event.hpp"
#include "gant/tui/rect.hpp"
#include "gant/tui/text_style.hpp"

namespace gant::tui {

// A place in the editor's text: line index and column, both counted in characters (Unicode
// scalar values), not bytes or display columns. The editor's cursor always stands before a whole
// grapheme (a user-perceived character such as an emoji with its skin tone) or at the line end.
struct TextPosition {
  std::size_t row = 0;
  std::size_t col = 0;

  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// A multi-line plain-text editor. It always holds at least one line; copying it clones the
// text, cursor, undo history, styles and scroll position.
//
// Keys (input). With Control or Alt held, only the chords Control+Left/Right/Z/Y act; every
// other Control or Alt chord is ignored and never inserts text (Control+S and Control+P are
// left to the application). Shift changes nothing.
//   character         inserted at the cursor (control characters are ignored)
//   Enter             splits the line at the cursor
//   Tab               spaces up to the next multiple of 4 display columns of the line
//   Backspace         deletes the grapheme before the cursor; at column 0 joins the line to
//                     the previous one
//   Delete            deletes the grapheme at the cursor; at the line end joins the next line
//   Left / Right      one grapheme, across line ends
//   Up / Down         one line, the column clamped to the line's length and to the start of
//                     the grapheme it falls inside
//   Home / End        start / end of the line
//   Page Up / Down    as many lines as the last drawing showed (10 before the first drawing)
//   Control+Left      to the start of the word before the cursor (at column 0: the end of the
//                     previous line)
//   Control+Right     past the word at the cursor and the white space after it (at the line
//                     end: the start of the next line)
//   Control+Z / Y     undo / redo the last text change (each changing key is one step; the
//                     last 50 steps are kept; a new change drops the redo steps)
// Words are runs of letters and digits, or runs of other non-space characters, taken grapheme by
// grapheme (each of the class of its first character).
class TextEditor {
 public:
  TextEditor();
  // One line per element; an empty list gives one empty line. The cursor starts at (0, 0).
  explicit TextEditor(std::vector<std::string> lines);

  // Applies one key press; true exactly when the text changed (cursor moves give false).
  // Repeats and releases are ignored.
  bool input(const KeyEvent& key);
  // Applies the keys of `input` that move the cursor; the text stays as it is, whatever the key.
  void navigate(const KeyEvent& key);

  // Inserts text at the cursor as one change (one undo step), a line break at each LF; tabs
  // are kept, other control characters left out. The cursor ends after the text. True exactly
  // when the text changed.
  bool insert_text(std::string_view text);

  const std::vector<std::string>& lines() const { return lines_; }
  TextPosition cursor() const { return cursor_; }
  // Moves the cursor; a row past the last line goes to the last line, a column past the end of
  // its line to the line's end, a column inside a grapheme to its start.
  void move_cursor(TextPosition to);

  // A box drawn around the text; none by default.
  void set_block(std::optional<Block> block) { block_ = std::move(block); }
  // Laid over the whole text area; default: none (plain text).
  void set_style(const TextStyle& style) { style_ = style; }
  // Laid over the cursor's cell; default: reversed.
  void set_cursor_style(const TextStyle& style) { cursor_style_ = style; }
  // Laid over the cells of the cursor's line that hold text (and the cursor cell); default:
  // underlined. TextStyle{} switches it off.
  void set_cursor_line_style(const TextStyle& style) { cursor_line_style_ = style; }

  // Draws the block (if any) over `area` and the text inside it. The view scrolls only as far as
  // needed to show the cursor: starting from the current scroll position, the first visible line
  // becomes the cursor's line when it is above the view, or cursor line − height + 1 when it is
  // below; likewise for columns, in display columns, so that the whole cursor cell (the
  // grapheme under the cursor, or one cell at the line end) is visible. A fresh editor starts
  // at the top left. Tab characters in the text show as spaces to the next multiple of 4.
  void render(const Rect& area, Buffer& buf);

 private:
  struct Snapshot {
    std::vector<std::string> lines;
    TextPosition cursor;
  };

  bool edit(const KeyEvent& key);
  void move(const KeyEvent& key);
  void remember();
  bool restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to);

  std::vector<std::string> lines_;
  TextPosition cursor_;
  std::vector<Snapshot> undo_;
  std::vector<Snapshot> redo_;

  std::optional<Block> block_;
  TextStyle style_;
  TextStyle cursor_style_;
  TextStyle cursor_line_style_;

  std::size_t top_ = 0;   // first visible line
  std::size_t left_ = 0;  // first visible display column
  std::size_t page_ = 0;  // height of the last drawing
};

}  // namespace gant::tui
