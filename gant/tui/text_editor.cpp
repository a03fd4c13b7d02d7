/*
 * A multi-line text editor that keeps UTF-8 lines and a caret whose column counts code points.
 * Edits decode the caret's line to UTF-32, change it and encode it back, and GraphemeStops limits
 * caret stops and deletions to grapheme boundaries. Each edit first calls remember, which pushes
 * the whole lines_ and cursor_ onto undo_ and clears redo_; restore moves snapshots between the
 * two stacks. render scrolls top_ and left_ just enough to show the caret cell and stores the view
 * height in page_ for PageUp and PageDown.
 */
#include "gant/tui/text_editor.hpp"

#include <algorithm>
#include <string_view>

#include <utf8proc.h>

#include "gant/tui/display_width.hpp"
#include "gant/tui/graphemes.hpp"

namespace gant::tui {

namespace {

// Tab stops fall every 4 display columns, both for inserted spaces and for how a stored tab is
// drawn.
constexpr std::size_t kTabWidth = 4;
// At most 50 undo snapshots are kept.
constexpr std::size_t kHistory = 50;
// The page size used before the first render sets page_.
constexpr std::size_t kDefaultPage = 10;

// The characters of a line; an invalid byte reads as U+FFFD.
std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  auto left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    // utf8proc_iterate returns the byte length or a negative error; on error one byte is consumed,
    // so decoding never stalls.
    auto n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      cp = 0xFFFD;
      n = 1;
    }
    out.push_back(static_cast<char32_t>(cp));
    p += n;
    left -= n;
  }
  return out;
}

std::string encode(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  utf8proc_uint8_t bytes[4];
  for (char32_t c : chars) {
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  }
  return out;
}

// Characters in UTF-8 text, counting each invalid byte as one (as decode does).
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    utf8proc_int32_t cp = 0;
    const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                         static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    // An invalid byte counts as one character, as in decode, so this count is a valid caret column
    // in decode's indexing.
    i += length > 0 ? static_cast<std::size_t>(length) : 1;
  }
  return n;
}

std::size_t advance(std::size_t column, char32_t c) {
  // For example, a tab at column 5 reaches 8 (5 + 4 - 1), and a tab at column 8 reaches 12.
  if (c == U'\t') return column + kTabWidth - column % kTabWidth;
  return column + static_cast<std::size_t>(char_width(c));
}

// Display column at which character `count` of the line starts.
std::size_t display_column(const std::u32string& chars, std::size_t count) {
  std::size_t column = 0;
  for (std::size_t i = 0; i < count && i < chars.size(); ++i) column = advance(column, chars[i]);
  return column;
}

// Covers C0 controls, DEL and C1 controls; insertion filters these out.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Where the graphemes of a line start, in characters as `decode` counts them; the line's length
// last. The caret stops only there, so no key splits a user-perceived character.
class GraphemeStops {
 public:
  // Each grapheme adds its character count to the last stop: "e" with a combining accent, then
  // "x", gives stops 0, 2, 3.
  explicit GraphemeStops(std::string_view line) {
    Graphemes graphemes(line);
    Grapheme g;
    while (graphemes.next(g)) stops_.push_back(stops_.back() + char_count(g.text));
  }
  std::size_t length() const { return stops_.back(); }
  // The stop before `col` (0 at the start).
  std::size_t before(std::size_t col) const {
    // lower_bound finds the first stop >= col, so the one before it is strictly smaller: with
    // stops 0, 2, 3, before(2) is 0 and before(3) is 2.
    const auto it = std::lower_bound(stops_.begin(), stops_.end(), col);
    return it == stops_.begin() ? 0 : *std::prev(it);
  }
  // The stop after `col` (the length at the end).
  std::size_t after(std::size_t col) const {
    // upper_bound finds the first stop > col: with stops 0, 2, 3, after(0) is 2 and after(3) is
    // the length 3.
    const auto it = std::upper_bound(stops_.begin(), stops_.end(), col);
    return it == stops_.end() ? length() : *it;
  }
  // `col`, or the start of the grapheme it falls inside.
  std::size_t at_or_before(std::size_t col) const {
    // Because stops_ starts with 0, prev is always valid. at_or_before(1) is 0, and a column past
    // the line, such as npos, gives the length.
    return *std::prev(std::upper_bound(stops_.begin(), stops_.end(), col));
  }

 private:
  std::vector<std::size_t> stops_{0};
};

enum class CharClass { Space, Word, Other };

CharClass classify(char32_t c) {
  // No-break spaces also count as space, so word jumps pass over them.
  if (is_breaking_space(c) || c == 0xA0 || c == 0x2007 || c == 0x202F) return CharClass::Space;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: return CharClass::Word;
    default: return CharClass::Other;
  }
}

}  // namespace

TextEditor::TextEditor() : TextEditor(std::vector<std::string>{}) {}

TextEditor::TextEditor(std::vector<std::string> lines)
    : lines_(std::move(lines)),
      cursor_style_{.add_modifier = TextModifier::Reversed},
      cursor_line_style_{.add_modifier = TextModifier::Underlined} {
  // Keeping at least one line keeps lines_[cursor_.row] and lines_.size() - 1 valid.
  if (lines_.empty()) lines_.emplace_back();
}

void TextEditor::move_cursor(TextPosition to) {
  // Rows past the end clamp to the last line, and the column snaps back to a grapheme start,
  // capped at the line's length.
  cursor_.row = std::min(to.row, lines_.size() - 1);
  cursor_.col = GraphemeStops(lines_[cursor_.row]).at_or_before(to.col);
}

bool TextEditor::input(const KeyEvent& key) {
  // Returns true only when the lines changed; anything but a press, and any Alt combination, is
  // ignored.
  if (key.kind != KeyEventKind::Press || key.modifiers.contains(KeyModifiers::Alt)) return false;
  if (!key.modifiers.contains(KeyModifiers::Control)) {
    // Keys that edit does not use, such as arrows, fall through to navigate.
    if (edit(key)) return true;
  } else if (key.code == KeyCode::Char) {
    // The result reports whether the lines differ after the swap, so an undo that only moves the
    // caret returns false.
    if (key.ch == U'z' || key.ch == U'Z') return restore(undo_, redo_);
    if (key.ch == U'y' || key.ch == U'Y') return restore(redo_, undo_);
    return false;
  }
  // Ctrl with a non-character key, such as Ctrl+Left, reaches navigate for word jumps.
  navigate(key);
  return false;
}

void TextEditor::navigate(const KeyEvent& key) {
  if (key.kind != KeyEventKind::Press || key.modifiers.contains(KeyModifiers::Alt)) return;
  if (!key.modifiers.contains(KeyModifiers::Control)) {
    move(key);
    return;
  }
  if (key.code != KeyCode::Left && key.code != KeyCode::Right) return;
  // Words run over whole graphemes, each of the class of its first character.
  const std::u32string chars = decode(lines_[cursor_.row]);
  const GraphemeStops stops(lines_[cursor_.row]);
  // Gives the class of the grapheme that ends at col, taken from its first character.
  const auto class_before = [&](std::size_t col) { return classify(chars[stops.before(col)]); };
  std::size_t col = cursor_.col;
  if (key.code == KeyCode::Left) {
    if (col == 0) {
      if (cursor_.row > 0) move_cursor({cursor_.row - 1, std::string::npos});
      return;
    }
    while (col > 0 && class_before(col) == CharClass::Space) col = stops.before(col);
    if (col > 0) {
      const CharClass run = class_before(col);
      while (col > 0 && class_before(col) == run) col = stops.before(col);
    }
  } else {
    // The caret is at the line's end here, so it wraps to the start of the next row.
    if (col >= chars.size()) {
      if (cursor_.row + 1 < lines_.size()) cursor_ = {cursor_.row + 1, 0};
      return;
    }
    // A non-space run is crossed first, then the spaces after it, so the caret stops at the start
    // of the next word.
    if (const CharClass run = classify(chars[col]); run != CharClass::Space)
      while (col < chars.size() && classify(chars[col]) == run) col = stops.after(col);
    while (col < chars.size() && classify(chars[col]) == CharClass::Space) col = stops.after(col);
  }
  cursor_.col = col;
}

bool TextEditor::insert_text(std::string_view text) {
  // Only line feeds split the text; tabs are kept and other control characters are dropped.
  std::vector<std::string> pieces;  // the text split at its line feeds
  std::u32string piece;
  for (const char32_t c : decode(text)) {
    if (c == U'\n') {
      pieces.push_back(encode(piece));
      piece.clear();
    } else if (c == U'\t' || !is_control(c)) {
      piece.push_back(c);
    }
  }
  pieces.push_back(encode(piece));
  // If nothing survives, nothing changes and no snapshot is taken.
  if (pieces.size() == 1 && piece.empty()) return false;
  remember();
  const std::u32string chars = decode(lines_[cursor_.row]);
  const std::string tail = encode(std::u32string_view(chars).substr(cursor_.col));
  // The caret ends after the inserted text: inserting "ab\ncd" at column 3 leaves it at column 2
  // of the next row.
  const std::size_t end_col = (pieces.size() == 1 ? cursor_.col : 0) + piece.size();
  // The text before the caret joins the first piece and the text after it joins the last, so a
  // single piece is inserted in place.
  pieces.front().insert(0, encode(std::u32string_view(chars).substr(0, cursor_.col)));
  pieces.back() += tail;
  const auto row = lines_.begin() + static_cast<std::ptrdiff_t>(cursor_.row);
  *row = std::move(pieces.front());
  lines_.insert(row + 1, std::make_move_iterator(pieces.begin() + 1),
                std::make_move_iterator(pieces.end()));
  cursor_ = {cursor_.row + pieces.size() - 1, end_col};
  return true;
}

void TextEditor::remember() {
  undo_.push_back({lines_, cursor_});
  // The oldest snapshot is dropped first, and any new edit discards the redo history.
  if (undo_.size() > kHistory) undo_.erase(undo_.begin());
  redo_.clear();
}

bool TextEditor::restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
  if (from.empty()) return false;
  Snapshot state = std::move(from.back());
  from.pop_back();
  const bool changed = state.lines != lines_;
  // The current state goes onto the opposite stack, so undo and redo each reverse the other.
  to.push_back({std::move(lines_), cursor_});
  lines_ = std::move(state.lines);
  cursor_ = state.cursor;
  return changed;
}

bool TextEditor::edit(const KeyEvent& key) {
  std::string& line = lines_[cursor_.row];
  switch (key.code) {
    case KeyCode::Char: {
      // Control characters typed as Char keys insert nothing and take no snapshot.
      if (is_control(key.ch)) return false;
      remember();
      std::u32string chars = decode(lines_[cursor_.row]);
      chars.insert(cursor_.col, 1, key.ch);
      lines_[cursor_.row] = encode(chars);
      ++cursor_.col;
      return true;
    }
    case KeyCode::Tab: {
      remember();
      std::u32string chars = decode(line);
      // Inserts spaces up to the next tab stop by display column: at display column 6, that is 4 -
      // 6 % 4 = 2 spaces.
      const std::size_t spaces = kTabWidth - display_column(chars, cursor_.col) % kTabWidth;
      chars.insert(cursor_.col, spaces, U' ');
      lines_[cursor_.row] = encode(chars);
      cursor_.col += spaces;
      return true;
    }
    case KeyCode::Enter: {
      remember();
      const std::u32string chars = decode(line);
      std::string head = encode(std::u32string_view(chars).substr(0, cursor_.col));
      std::string tail = encode(std::u32string_view(chars).substr(cursor_.col));
      lines_[cursor_.row] = std::move(head);
      lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(cursor_.row) + 1, std::move(tail));
      cursor_ = {cursor_.row + 1, 0};
      return true;
    }
    case KeyCode::Backspace: {
      // At the very start there is nothing to join, so no snapshot is taken.
      if (cursor_.col == 0 && cursor_.row == 0) return false;
      remember();
      if (cursor_.col == 0) {
        // The caret lands where the two lines met, counted in the previous line's characters.
        const std::size_t joined_at = char_count(lines_[cursor_.row - 1]);
        lines_[cursor_.row - 1] += lines_[cursor_.row];
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(cursor_.row));
        cursor_ = {cursor_.row - 1, joined_at};
        return true;
      }
      // Removes the whole grapheme before the caret, for example a letter together with its
      // combining mark.
      const std::size_t from = GraphemeStops(line).before(cursor_.col);
      std::u32string chars = decode(line);
      chars.erase(from, cursor_.col - from);
      lines_[cursor_.row] = encode(chars);
      cursor_.col = from;
      return true;
    }
    case KeyCode::Delete: {
      const GraphemeStops stops(line);
      // At the end of the last line there is nothing to delete; at the end of any other line, the
      // next line is joined on.
      if (cursor_.col >= stops.length() && cursor_.row + 1 >= lines_.size()) return false;
      remember();
      if (cursor_.col >= stops.length()) {
        lines_[cursor_.row] += lines_[cursor_.row + 1];
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(cursor_.row) + 1);
        return true;
      }
      std::u32string chars = decode(lines_[cursor_.row]);
      chars.erase(cursor_.col, stops.after(cursor_.col) - cursor_.col);
      lines_[cursor_.row] = encode(chars);
      return true;
    }
    default: return false;
  }
}

void TextEditor::move(const KeyEvent& key) {
  // page_ stays 0 until render has run.
  const std::size_t page = page_ > 0 ? page_ : kDefaultPage;
  switch (key.code) {
    case KeyCode::Left:
      if (cursor_.col > 0)
        cursor_.col = GraphemeStops(lines_[cursor_.row]).before(cursor_.col);
      else if (cursor_.row > 0)
        move_cursor({cursor_.row - 1, std::string::npos});
      break;
    case KeyCode::Right:
      if (const GraphemeStops stops(lines_[cursor_.row]); cursor_.col < stops.length())
        cursor_.col = stops.after(cursor_.col);
      else if (cursor_.row + 1 < lines_.size())
        cursor_ = {cursor_.row + 1, 0};
      break;
    case KeyCode::Up:
      // The column stays a character index, not a display column, and move_cursor snaps it to a
      // grapheme start on the new row.
      if (cursor_.row > 0) move_cursor({cursor_.row - 1, cursor_.col});
      break;
    // move_cursor clamps the row, so Down on the last line stays there.
    case KeyCode::Down: move_cursor({cursor_.row + 1, cursor_.col}); break;
    case KeyCode::Home: cursor_.col = 0; break;
    // char_count counts the same way decode does, so the column is the line's length.
    case KeyCode::End: cursor_.col = char_count(lines_[cursor_.row]); break;
    case KeyCode::PageUp:
      // min keeps the subtraction from going below row 0.
      move_cursor({cursor_.row - std::min(cursor_.row, page), cursor_.col});
      break;
    case KeyCode::PageDown: move_cursor({cursor_.row + page, cursor_.col}); break;
    default: break;
  }
}

void TextEditor::render(const Rect& area, Buffer& buf) {
  Rect inner = area;
  if (block_) {
    block_->render(area, buf);
    inner = block_->inner(area);
  }
  // If the clipped area is empty, nothing is drawn and page_ keeps its old value.
  inner = inner.intersection(buf.area());
  if (inner.is_empty()) return;
  buf.set_style(inner, style_);
  page_ = inner.height;

  // Scroll just enough to show the cursor cell.
  const std::u32string cursor_chars = decode(lines_[cursor_.row]);
  const std::size_t cursor_x = display_column(cursor_chars, cursor_.col);
  const std::size_t cursor_end =
      display_column(cursor_chars, GraphemeStops(lines_[cursor_.row]).after(cursor_.col));
  // The caret cell spans its grapheme's display width, and is at least 1 wide so a caret at the
  // line's end still shows.
  const std::size_t cursor_w = std::max<std::size_t>(cursor_end - cursor_x, 1);
  if (cursor_.row < top_) top_ = cursor_.row;
  // For example, with height 5, caret row 12 and top_ 3: 12 >= 8, so top_ becomes 8 and the caret
  // sits on the last visible row.
  if (cursor_.row >= top_ + inner.height) top_ = cursor_.row - inner.height + 1;
  if (cursor_x < left_) left_ = cursor_x;
  if (cursor_x + cursor_w > left_ + inner.width) left_ = cursor_x + cursor_w - inner.width;
  left_ = std::min(left_, cursor_x);  // a cursor cell wider than the view shows its start

  const std::size_t view_end = left_ + inner.width;
  for (std::uint16_t dy = 0; dy < inner.height && top_ + dy < lines_.size(); ++dy) {
    const std::size_t row = top_ + dy;
    const auto y = static_cast<std::uint16_t>(inner.y + dy);
    const bool cursor_row = row == cursor_.row;
    const TextStyle line_style = cursor_row ? cursor_line_style_ : TextStyle{};
    std::size_t x = 0;
    Graphemes graphemes(lines_[row]);
    Grapheme g;
    // x is the display column from the line's start, and drawing stops once it reaches the view's
    // right edge.
    while (graphemes.next(g) && x < view_end) {
      const bool tab = g.first == U'\t';
      // A tab's width depends on its column, as in advance.
      const std::size_t w = tab ? kTabWidth - x % kTabWidth : static_cast<std::size_t>(g.width);
      // Graphemes that fall partly outside the view are skipped whole rather than cut, and
      // zero-width ones draw nothing.
      if (w > 0 && x >= left_ && x + w <= view_end) {
        const auto cx = static_cast<std::uint16_t>(inner.x + (x - left_));
        if (tab)
          for (std::size_t i = 0; i < w; ++i)
            buf.set_string(static_cast<std::uint16_t>(cx + i), y, " ", line_style, 1);
        else
          buf.set_string(cx, y, g.text, line_style, static_cast<std::uint16_t>(w));
      }
      x += w;
    }
    if (cursor_row) {
      const auto cx = static_cast<std::uint16_t>(inner.x + (cursor_x - left_));
      // Intersected with the view, so a caret cell wider than the view stays inside it.
      const Rect cell = Rect{cx, y, static_cast<std::uint16_t>(cursor_w), 1}.intersection(inner);
      buf.set_style(cell, line_style);
      buf.set_style(cell, cursor_style_);
    }
  }
}

}  // namespace gant::tui
