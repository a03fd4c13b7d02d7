/*
 * Tests TextEditor through its public calls only: each test builds an editor from lines, places
 * the cursor with move_cursor, then feeds KeyEvents made by the key and ch helpers or calls
 * insert_text, and checks lines(), cursor() and the returned change flag. Table-driven tests build
 * a fresh editor for every row, so no cursor, history or scroll state carries from one case to the
 * next. Drawing tests render into a Buffer and read back its text rows and cell styles. The page
 * test needs render to run before paging, because render records the height that Page Up and Page
 * Down then use.
 */
#include "gant/tui/text_editor.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

using Lines = std::vector<std::string>;

// A non-character key with optional modifiers, none by default.
KeyEvent key(KeyCode code, KeyModifiers m = {}) { return KeyEvent::key(code, m); }
// A character key; char32_t lets one argument hold any Unicode scalar value.
KeyEvent ch(char32_t c, KeyModifiers m = {}) { return KeyEvent::character(c, m); }

TEST(TextEditor, StartsWithOneLineAndClampsCursorJumps) {
  EXPECT_EQ(TextEditor().lines(), Lines{""});
  EXPECT_EQ(TextEditor(Lines{}).lines(), Lines{""});
  // The second line is two characters long although it takes more bytes, so the clamp below lands
  // on column 2, not on a byte count.
  TextEditor ed(Lines{"abc", "\xE4\xBD\xA0\xE5\xA5\xBD"});
  EXPECT_EQ(ed.cursor(), (TextPosition{0, 0}));
  // Row 7 is past the last line, so it becomes row 1; column 9 then clamps to that line's end.
  ed.move_cursor({7, 9});
  EXPECT_EQ(ed.cursor(), (TextPosition{1, 2}));  // columns count characters
  ed.move_cursor({0, 1});
  EXPECT_EQ(ed.cursor(), (TextPosition{0, 1}));

  // A stray continuation byte is a character of its own, as everywhere in the editor: the line
  // end is after "b", and what is typed there goes after it.
  TextEditor stray(
      Lines{"a\x80"
            "b"});
  // End lands on column 3 because 'a', the stray byte and 'b' count as three characters.
  stray.input(key(KeyCode::End));
  EXPECT_EQ(stray.cursor(), (TextPosition{0, 3}));
  // Typing changes the line, and the expected bytes show the stray byte stored as a three-byte
  // sequence afterwards, with 'X' after 'b'.
  stray.input(ch(U'X'));
  EXPECT_EQ(stray.lines(), Lines{"a\xEF\xBF\xBD"
                                 "bX"});
}

TEST(TextEditor, EditingKeysChangeTheTextAndReportIt) {
  // One row per key: the starting lines and cursor, the key, whether input reports a change, and
  // the lines and cursor expected afterwards. The tab rows show the stop rule in display columns:
  // after one wide character the cursor sits at display column 2, so two spaces reach 4 and the
  // cursor ends at character column 3; at column 4, already a stop, a full four spaces reach 8.
  struct Case {
    const char* what;
    Lines lines;
    TextPosition at;
    KeyEvent key;
    bool changed;
    Lines after;
    TextPosition cursor;
  } cases[] = {
      {"character", {"ac"}, {0, 1}, ch(U'b'), true, {"abc"}, {0, 2}},
      {"wide character", {"a"}, {0, 1}, ch(U'\u4F60'), true, {"a\xE4\xBD\xA0"}, {0, 2}},
      {"shifted character", {""}, {0, 0}, ch(U'S', KeyModifiers::Shift), true, {"S"}, {0, 1}},
      {"control character", {""}, {0, 0}, ch(U'\x1b'), false, {""}, {0, 0}},
      {"enter splits", {"abcd"}, {0, 2}, key(KeyCode::Enter), true, {"ab", "cd"}, {1, 0}},
      {"tab to column 4", {"a"}, {0, 1}, key(KeyCode::Tab), true, {"a   "}, {0, 4}},
      {"tab at a stop", {"abcd"}, {0, 4}, key(KeyCode::Tab), true, {"abcd    "}, {0, 8}},
      {"tab after a wide character",
       {"\xE4\xBD\xA0"},
       {0, 1},
       key(KeyCode::Tab),
       true,
       {"\xE4\xBD\xA0  "},
       {0, 3}},
      {"backspace", {"abc"}, {0, 2}, key(KeyCode::Backspace), true, {"ac"}, {0, 1}},
      {"backspace joins", {"ab", "cd"}, {1, 0}, key(KeyCode::Backspace), true, {"abcd"}, {0, 2}},
      {"backspace at start", {"ab"}, {0, 0}, key(KeyCode::Backspace), false, {"ab"}, {0, 0}},
      {"delete", {"abc"}, {0, 1}, key(KeyCode::Delete), true, {"ac"}, {0, 1}},
      {"delete joins", {"ab", "cd"}, {0, 2}, key(KeyCode::Delete), true, {"abcd"}, {0, 2}},
      {"delete at end", {"ab"}, {0, 2}, key(KeyCode::Delete), false, {"ab"}, {0, 2}},
      {"control+s", {"ab"}, {0, 1}, ch(U's', KeyModifiers::Control), false, {"ab"}, {0, 1}},
      {"control+p", {"ab"}, {0, 1}, ch(U'p', KeyModifiers::Control), false, {"ab"}, {0, 1}},
      {"alt+x", {"ab"}, {0, 1}, ch(U'x', KeyModifiers::Alt), false, {"ab"}, {0, 1}},
      {"alt+enter", {"ab"}, {0, 1}, key(KeyCode::Enter, KeyModifiers::Alt), false, {"ab"}, {0, 1}},
      {"control+backspace",
       {"ab"},
       {0, 1},
       key(KeyCode::Backspace, KeyModifiers::Control),
       false,
       {"ab"},
       {0, 1}},
      {"back-tab",
       {"ab"},
       {0, 1},
       key(KeyCode::BackTab, KeyModifiers::Shift),
       false,
       {"ab"},
       {0, 1}},
      {"function key", {"ab"}, {0, 1}, KeyEvent::function_key(2), false, {"ab"}, {0, 1}},
  };
  // The cursor is placed before the key because every editing key acts at the cursor.
  for (const auto& c : cases) {
    TextEditor ed(c.lines);
    ed.move_cursor(c.at);
    EXPECT_EQ(ed.input(c.key), c.changed) << c.what;
    EXPECT_EQ(ed.lines(), c.after) << c.what;
    EXPECT_EQ(ed.cursor(), c.cursor) << c.what;
  }
  // A release of a plain character is ignored, giving no text and false, although a press of the
  // same key would insert it.
  TextEditor ed;
  KeyEvent release = ch(U'a');
  release.kind = KeyEventKind::Release;
  EXPECT_FALSE(ed.input(release));
  EXPECT_EQ(ed.lines(), Lines{""});
}

TEST(TextEditor, MovementKeysMoveTheCursorOnly) {
  // Row 2 is empty, which the up-clamp row relies on; row 3 mixes punctuation and a double space
  // for the word rows; row 4 is two wide characters, two character columns long.
  const Lines text = {"one two", "x", "", "foo.bar  baz", "\xE4\xBD\xA0\xE5\xA5\xBD"};
  // The page rows run on an editor that was never drawn, so a page is 10 lines, clamped to the
  // first or last row; column 2 survives because rows 0 and 4 both hold at least two characters.
  // Word right from column 3 stops at 4 because "." is a word of its own with no space after it;
  // from 4 it skips "bar" and two spaces to 9, and word left from 9 goes back over them to 4.
  struct Case {
    const char* what;
    TextPosition at;
    KeyEvent key;
    TextPosition to;
  } cases[] = {
      {"left", {0, 3}, key(KeyCode::Left), {0, 2}},
      {"left wraps", {1, 0}, key(KeyCode::Left), {0, 7}},
      {"left at start", {0, 0}, key(KeyCode::Left), {0, 0}},
      {"right wraps", {0, 7}, key(KeyCode::Right), {1, 0}},
      {"right at end", {4, 2}, key(KeyCode::Right), {4, 2}},
      {"up clamps the column", {3, 9}, key(KeyCode::Up), {2, 0}},
      {"up at the top", {0, 3}, key(KeyCode::Up), {0, 3}},
      {"down", {0, 5}, key(KeyCode::Down), {1, 1}},
      {"down at the bottom", {4, 1}, key(KeyCode::Down), {4, 1}},
      {"home", {3, 5}, key(KeyCode::Home), {3, 0}},
      {"end", {3, 1}, key(KeyCode::End), {3, 12}},
      {"page down", {0, 2}, key(KeyCode::PageDown), {4, 2}},
      {"page up", {4, 2}, key(KeyCode::PageUp), {0, 2}},
      {"shift+right", {0, 0}, key(KeyCode::Right, KeyModifiers::Shift), {0, 1}},
      {"word right", {0, 0}, key(KeyCode::Right, KeyModifiers::Control), {0, 4}},
      {"word right to line end", {0, 4}, key(KeyCode::Right, KeyModifiers::Control), {0, 7}},
      {"word right wraps", {0, 7}, key(KeyCode::Right, KeyModifiers::Control), {1, 0}},
      {"word right over punctuation", {3, 3}, key(KeyCode::Right, KeyModifiers::Control), {3, 4}},
      {"word right over spaces", {3, 4}, key(KeyCode::Right, KeyModifiers::Control), {3, 9}},
      {"word left", {0, 6}, key(KeyCode::Left, KeyModifiers::Control), {0, 4}},
      {"word left over spaces", {3, 9}, key(KeyCode::Left, KeyModifiers::Control), {3, 4}},
      {"word left wraps", {1, 0}, key(KeyCode::Left, KeyModifiers::Control), {0, 7}},
      {"control+up does nothing", {1, 0}, key(KeyCode::Up, KeyModifiers::Control), {1, 0}},
  };
  // Every movement key must return false and leave the text exactly as given.
  for (const auto& c : cases) {
    TextEditor ed(text);
    ed.move_cursor(c.at);
    EXPECT_FALSE(ed.input(c.key)) << c.what;
    EXPECT_EQ(ed.cursor(), c.to) << c.what;
    EXPECT_EQ(ed.lines(), text) << c.what;
  }
}

// A thumb with a skin tone, e with a combining acute, two flags, a family joined by ZWJs: each
// one user-perceived character that the caret never splits.
TEST(TextEditor, MovesDeletesAndInsertsByGrapheme) {
  const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // 2 characters
  const std::string acute = "e\xCC\x81";                         // 2 characters
  const std::string flags = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
  const std::string family =
      "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 5
  const Lines text = {"a" + thumb + "b", acute + "x", flags, family + " w"};
  struct Case {
    const char* what;
    TextPosition at;
    std::vector<KeyEvent> keys;
    Lines after;
    TextPosition cursor;
  } cases[] = {
      {"right over a skin tone", {0, 1}, {key(KeyCode::Right)}, text, {0, 3}},
      {"left over a skin tone", {0, 3}, {key(KeyCode::Left)}, text, {0, 1}},
      {"typing after it",
       {0, 1},
       {key(KeyCode::Right), ch(U'X')},
       {"a" + thumb + "Xb", text[1], text[2], text[3]},
       {0, 4}},
      {"backspace takes the skin tone with it",
       {0, 3},
       {key(KeyCode::Backspace)},
       {"ab", text[1], text[2], text[3]},
       {0, 1}},
      {"delete takes the skin tone with it",
       {0, 1},
       {key(KeyCode::Delete)},
       {"ab", text[1], text[2], text[3]},
       {0, 1}},
      {"right over a combining mark", {1, 0}, {key(KeyCode::Right)}, text, {1, 2}},
      {"backspace over a combining mark",
       {1, 2},
       {key(KeyCode::Backspace)},
       {text[0], "x", text[2], text[3]},
       {1, 0}},
      {"one flag at a time",
       {2, 0},
       {key(KeyCode::Right), key(KeyCode::Delete)},
       {text[0], text[1], "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", text[3]},
       {2, 2}},
      {"a family joined by ZWJs", {3, 0}, {key(KeyCode::Right)}, text, {3, 5}},
      {"up lands before a grapheme, not inside", {1, 2}, {key(KeyCode::Up)}, text, {0, 1}},
      {"down lands before it too", {2, 3}, {key(KeyCode::Down)}, text, {3, 0}},
      {"word right", {3, 0}, {key(KeyCode::Right, KeyModifiers::Control)}, text, {3, 6}},
      {"word left", {0, 4}, {key(KeyCode::Left, KeyModifiers::Control)}, text, {0, 3}},
  };
  // Keys run in order on a fresh editor; only the final lines and cursor are checked, not the
  // result of each input.
  for (const auto& c : cases) {
    TextEditor ed(text);
    ed.move_cursor(c.at);
    for (const KeyEvent& k : c.keys) ed.input(k);
    EXPECT_EQ(ed.lines(), c.after) << c.what;
    EXPECT_EQ(ed.cursor(), c.cursor) << c.what;
  }
  TextEditor ed(text);
  ed.move_cursor({0, 2});  // inside the thumb: its start
  EXPECT_EQ(ed.cursor(), (TextPosition{0, 1}));
  // Column 3 falls inside the family, which covers columns 0 to 4, so the cursor snaps to 0.
  ed.move_cursor({3, 3});
  EXPECT_EQ(ed.cursor(), (TextPosition{3, 0}));
}

TEST(TextEditor, UndoAndRedoStepThroughChanges) {
  TextEditor ed;
  EXPECT_FALSE(ed.input(ch(U'z', KeyModifiers::Control)));  // nothing to undo
  ed.input(ch(U'a'));
  ed.input(key(KeyCode::Enter));
  ed.input(ch(U'b'));
  ed.input(key(KeyCode::Left));  // moves are not steps
  // The first undo removes 'b' and restores the cursor saved with that step, (1, 0), not the place
  // where Left moved it.
  EXPECT_TRUE(ed.input(ch(U'z', KeyModifiers::Control)));
  EXPECT_EQ(ed.lines(), (Lines{"a", ""}));
  EXPECT_EQ(ed.cursor(), (TextPosition{1, 0}));
  EXPECT_TRUE(ed.input(ch(U'z', KeyModifiers::Control)));
  EXPECT_EQ(ed.lines(), Lines{"a"});
  EXPECT_TRUE(ed.input(ch(U'y', KeyModifiers::Control)));
  EXPECT_EQ(ed.lines(), (Lines{"a", ""}));
  ed.input(ch(U'c'));  // a new change drops the redo steps
  EXPECT_FALSE(ed.input(ch(U'y', KeyModifiers::Control)));
  EXPECT_EQ(ed.lines(), (Lines{"a", "c"}));

  // Sixty single-character changes with fifty steps kept: fifty undos succeed, then undo returns
  // false, and the ten oldest insertions remain.
  TextEditor long_history;
  for (int i = 0; i < 60; ++i) long_history.input(ch(U'x'));
  int undone = 0;
  while (long_history.input(ch(U'z', KeyModifiers::Control))) ++undone;
  EXPECT_EQ(undone, 50);
  EXPECT_EQ(long_history.lines(), Lines{"xxxxxxxxxx"});
}

TEST(TextEditor, InsertedTextIsOneChangeAtTheCursor) {
  // The lines row ends at (2, 2) because the last piece holds one wide character and '3', counted
  // as two characters. A final LF splits the line and leaves the cursor at the start of the new
  // line, (1, 0). In the control row only the tab and '!' go in, so the cursor moves from 2 to 4.
  struct Case {
    const char* what;
    std::string text;
    bool changed;
    Lines after;
    TextPosition cursor;
  } cases[] = {
      {"within the line", "XY", true, {"abXYcd", "ef"}, {0, 4}},
      {"lines",
       "1\n2\n\xE4\xBD\xA0"
       "3",
       true,
       {"ab1", "2",
        "\xE4\xBD\xA0"
        "3cd",
        "ef"},
       {2, 2}},
      {"final line feed", "x\n", true, {"abx", "cd", "ef"}, {1, 0}},
      {"tabs kept, controls left out", "\t\x1b\x7f!", true, {"ab\t!cd", "ef"}, {0, 4}},
      {"nothing", "", false, {"abcd", "ef"}, {0, 2}},
      {"only controls", "\x01\x1b", false, {"abcd", "ef"}, {0, 2}},
  };
  for (const auto& c : cases) {
    TextEditor ed(Lines{"abcd", "ef"});
    ed.move_cursor({0, 2});
    EXPECT_EQ(ed.insert_text(c.text), c.changed) << c.what;
    EXPECT_EQ(ed.lines(), c.after) << c.what;
    EXPECT_EQ(ed.cursor(), c.cursor) << c.what;
    // One undo step takes all of it back.
    EXPECT_EQ(ed.input(ch(U'z', KeyModifiers::Control)), c.changed) << c.what;
    EXPECT_EQ(ed.lines(), (Lines{"abcd", "ef"})) << c.what;
  }
}

TEST(TextEditor, ClonesAreIndependent) {
  TextEditor a(Lines{"ab"});
  a.input(ch(U'x'));
  // The copy is taken after one change, so b holds a's one-step history and then adds its own 'y'
  // step.
  TextEditor b = a;
  b.input(ch(U'y'));
  EXPECT_EQ(a.lines(), Lines{"xab"});
  EXPECT_EQ(b.lines(), Lines{"xyab"});
  EXPECT_TRUE(b.input(ch(U'z', KeyModifiers::Control)));  // the clone keeps the history
  EXPECT_EQ(b.lines(), Lines{"xab"});
}

TEST(TextEditor, DrawsDefaultStylesInsideItsBlock) {
  TextEditor ed(Lines{"ab", "c"});
  ed.move_cursor({0, 1});
  // All borders leave a 4 by 2 text area whose top left is (1, 1), so text row r and column c draw
  // at (c + 1, r + 1).
  ed.set_block(Block{.borders = Borders::All, .border_style = {.fg = TermColor{TermColor::Red}}});
  ed.set_style({.fg = TermColor{TermColor::White}});
  Buffer buf({0, 0, 6, 4});
  ed.render(buf.area(), buf);
  EXPECT_EQ(buf.text_lines(), (Lines{"┌────┐", "│ab  │", "│c   │", "└────┘"}));
  // The cursor at (0, 1) draws at x = 1 + 1, y = 1 and carries both the default reversed cursor
  // style and the default underlined cursor-line style.
  const Cell& cursor = buf.cell(2, 1);
  EXPECT_TRUE(cursor.modifier.contains(TextModifier::Reversed));
  EXPECT_TRUE(cursor.modifier.contains(TextModifier::Underlined));
  EXPECT_EQ(buf.cell(1, 1).modifier, TextModifiers(TextModifier::Underlined));  // cursor line
  // x = 3 is past "ab" on the cursor line, so the cursor-line style does not reach it.
  EXPECT_TRUE(buf.cell(3, 1).modifier.empty());                                 // past the text
  // Buffer row 2 holds "c", which is not the cursor's line, so it gets no underline.
  EXPECT_TRUE(buf.cell(1, 2).modifier.empty());
  // (4, 2) is blank padding inside the block, yet it still has the white from set_style, which
  // covers the whole text area.
  EXPECT_EQ(buf.cell(4, 2).fg, TermColor{TermColor::White});
  // (0, 1) is the left border, drawn in the block's red.
  EXPECT_EQ(buf.cell(0, 1).fg, TermColor{TermColor::Red});

  TextEditor plain(Lines{"ab"});
  plain.move_cursor({0, 2});  // at the line end the cursor is the cell after the text
  // An empty TextStyle switches the cursor-line underline off, so cell 0 keeps no modifier.
  plain.set_cursor_line_style({});
  plain.set_cursor_style(
      {.fg = TermColor{TermColor::Black}, .bg = TermColor::rgb(0xEC, 0x48, 0x99)});
  Buffer line({0, 0, 4, 1});
  plain.render(line.area(), line);
  EXPECT_TRUE(line.cell(0, 0).modifier.empty());
  // Cell 2 is the cell after "ab", where a cursor at the line end draws.
  EXPECT_EQ(line.cell(2, 0).bg, TermColor::rgb(0xEC, 0x48, 0x99));
  // The last cell is neither text nor cursor, so its background stays the default.
  EXPECT_EQ(line.cell(3, 0).bg, TermColor{});
}

TEST(TextEditor, ScrollsOnlyToKeepTheCursorVisible) {
  const auto view = [](TextEditor& ed, Rect area) {
    Buffer buf(area);
    ed.render(area, buf);
    return buf.text_lines();
  };
  TextEditor ed(Lines{"0", "1", "2", "3", "4", "5"});
  ed.move_cursor({4, 0});
  // With height 3, the cursor on row 4 sets the first visible line to 4 − 3 + 1 = 2.
  EXPECT_EQ(view(ed, {0, 0, 3, 3}), (Lines{"2  ", "3  ", "4  "}));  // row − height + 1
  ed.move_cursor({3, 0});
  EXPECT_EQ(view(ed, {0, 0, 3, 3}), (Lines{"2  ", "3  ", "4  "}));  // still visible: stays
  ed.move_cursor({1, 0});
  EXPECT_EQ(view(ed, {0, 0, 3, 3}), (Lines{"1  ", "2  ", "3  "}));
  TextEditor fresh = TextEditor(Lines{"0", "1", "2", "3"});
  // No cursor move and no earlier drawing, so the view starts at row 0.
  EXPECT_EQ(view(fresh, {0, 0, 3, 2}), (Lines{"0  ", "1  "}));

  TextEditor wide(Lines{"abcdef", "x\tyz"});
  // Cursor column 4 with width 4 sets the first visible display column to 4 − 4 + 1 = 1. In
  // "x\tyz" the tab runs from display column 1 to the stop at 4, so from column 1 on the row shows
  // three spaces and then 'y'.
  wide.move_cursor({0, 4});
  EXPECT_EQ(view(wide, {0, 0, 4, 2}),
            (Lines{"bcde", "   y"}));  // column − width + 1; a tab shows as spaces
  // Column 1 is still inside the view, so the scroll stays as it was.
  wide.move_cursor({0, 1});
  EXPECT_EQ(view(wide, {0, 0, 4, 2}), (Lines{"bcde", "   y"}));
  // Character 3 of "x\tyz" is 'z' at display column 5, so the first visible column becomes 5 − 4 +
  // 1 = 2.
  wide.move_cursor({1, 3});
  EXPECT_EQ(view(wide, {0, 0, 4, 2}),
            (Lines{"cdef", "  yz"}));  // a tab cut by the edge shows nothing
  TextEditor cjk(Lines{"\xE4\xBD\xA0\xE5\xA5\xBD"});
  cjk.move_cursor({0, 1});
  // The cursor's wide character fills display columns 2 and 3; to show it whole in width 3 the
  // view starts at column 1, the second half of the first character, which shows as a space.
  EXPECT_EQ(view(cjk, {0, 0, 3, 1}), (Lines{" \xE5\xA5\xBD"}));  // the whole wide cursor cell shows
  TextEditor tiny(Lines{"abc"});
  // A zero-sized area draws no rows.
  EXPECT_EQ(view(tiny, {0, 0, 0, 0}), Lines{});
}

TEST(TextEditor, PageKeysMoveByTheLastDrawnHeight) {
  Lines text(30, "x");
  TextEditor ed(text);
  // Before any drawing a page is 10 lines; paging moves only the cursor, so input returns false.
  EXPECT_FALSE(ed.input(key(KeyCode::PageDown)));
  EXPECT_EQ(ed.cursor().row, 10U);  // never drawn
  Buffer buf({0, 0, 5, 4});
  // Without a block the drawn height is 4, and that becomes the page size.
  ed.render(buf.area(), buf);
  ed.input(key(KeyCode::PageDown));
  // 10 + 4 = 14.
  EXPECT_EQ(ed.cursor().row, 14U);
  ed.input(key(KeyCode::PageUp));
  ed.input(key(KeyCode::PageUp));
  // Two pages up from 14: 14 − 4 − 4 = 6.
  EXPECT_EQ(ed.cursor().row, 6U);
}

}  // namespace
}  // namespace gant::tui
