/*
 * Checks that the test-support printers turn colours, modifiers, styles, cells, rectangles,
 * margins, input events and styled text into short readable strings instead of raw bytes. It also
 * checks how `style_runs` and `cells_text` describe a buffer row. Each case prints a value with
 * `PrintToString` and compares it to the expected text.
 */
#include "gant/tui/tui_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gant::tui {
namespace {

using ::testing::PrintToString;

// What a failing comparison shows: GoogleTest must find these printers, or it dumps bytes.
TEST(TuiTestSupport, FailingComparisonsShowValues) {
  // The hex components print in decimal: 0xEC, 0x48 and 0x99 become `Rgb(236,72,153)`.
  const TermColor pink = TermColor::rgb(0xEC, 0x48, 0x99);
  Cell cell;
  cell.symbol = "\xE4\xBD\xA0";
  cell.fg = pink;
  cell.modifier = TextModifier::Bold;
  // Each case pairs a printed result with its expected text, so a single table covers every
  // printer.
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {PrintToString(pink), "Rgb(236,72,153)"},
      {PrintToString(TermColor::indexed(7)), "Indexed(7)"},
      {PrintToString(TextModifier::Bold | TextModifier::Italic), "BOLD|ITALIC"},
      {PrintToString(TextModifiers{}), "none"},
      {PrintToString(TextStyle{.fg = pink, .sub_modifier = TextModifier::Dim}),
       "{fg=Rgb(236,72,153) -DIM}"},
      {PrintToString(cell), "\"\xE4\xBD\xA0\"{fg=Rgb(236,72,153) +BOLD}"},
      {PrintToString(Cell{}), "\" \"{}"},
      {PrintToString(Rect{1, 2, 30, 4}), "Rect{x=1 y=2 width=30 height=4}"},
      {PrintToString(Margin::symmetric(2, 1)), "Margin{left=2 right=2 top=1 bottom=1}"},
      {PrintToString(KeyEvent::character(U'a')), "Char 'a'"},
      {PrintToString(KeyEvent::character(U'\u4F60', KeyModifiers::Control | KeyModifiers::Alt)),
       "Char U+4F60 +Control+Alt"},
      {PrintToString(KeyEvent::function_key(5)), "F5"},
      {PrintToString(KeyEvent{
           .code = KeyCode::Left, .modifiers = KeyModifiers::Shift, .kind = KeyEventKind::Release}),
       "Left +Shift (Release)"},
      {PrintToString(PasteEvent{"a\nb"}), "Paste \"a\\nb\""},
      {PrintToString(NonKeyEvent{NonKeyEvent::FocusLost}), "FocusLost"},
      {PrintToString(StyledSpan{"hi", {.fg = pink}}), "\"hi\"{fg=Rgb(236,72,153)}"},
      {PrintToString(StyledLine{.spans = {{"a", {}}, {"b", {.add_modifier = TextModifier::Bold}}},
                                .alignment = LineAlignment::Center}),
       "{}: a{}|b{+BOLD} [center]"},
      {PrintToString(StyledText{.lines = {StyledLine{}, StyledLine{.spans = {{"x", {}}}}}}),
       "{}\n  {}:\n  {}: x{}"},
      {PrintToString(std::vector<Rect>{{0, 0, 1, 1}}), "{ Rect{x=0 y=0 width=1 height=1} }"},
  };
  // `EXPECT_EQ` rather than `ASSERT_EQ`, so one wrong printer still lets the rest be checked.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // The decoder's events are a variant: each alternative prints through its own printer.
  EXPECT_THAT(PrintToString(InputEvent{KeyEvent::key(KeyCode::Enter)}),
              ::testing::EndsWith("with value Enter)"));
  // GoogleTest's variant printer adds its own prefix before the alternative, so only the end of
  // the string is matched.
  EXPECT_THAT(PrintToString(InputEvent{PasteEvent{"x"}}),
              ::testing::EndsWith("with value Paste \"x\")"));
}

TEST(TuiTestSupport, StyleRunsSplitARowWhereTheLookChanges) {
  // Six columns by two rows; row 1 is never written.
  Buffer buf({0, 0, 6, 2});
  buf.set_string(0, 0, "ab", {.fg = TermColor{TermColor::Red}}, 6);
  buf.set_string(2, 0, "cd", {.fg = TermColor{TermColor::Red}, .add_modifier = TextModifier::Bold},
                 6);
  // A new run starts wherever the style changes, with runs joined by `|`. The last two cells were
  // never set, so they form one run of two spaces with an empty style.
  EXPECT_EQ(style_runs(buf, 0), "ab{fg=Red}|cd{fg=Red +BOLD}|  {}");
  // The column range is half-open: columns 1 to 3 take `b` and `c`, not `d`.
  EXPECT_EQ(style_runs(buf, 0, 1, 3), "b{fg=Red}|c{fg=Red +BOLD}");
  EXPECT_EQ(style_runs(buf, 1), "      {}");
  // Columns 1 up to 4 give the three symbols `bcd` with no style.
  EXPECT_EQ(cells_text(buf, 0, 1, 4), "bcd");
}

}  // namespace
}  // namespace gant::tui
