/*
 * Checks that an unchanged frame gives no bytes. Then, for a frame with changes on two rows, it
 * checks for one move and a full SGR for row 1, no move after the wide character because the
 * cursor already stands at column 4, a new SGR for the differently styled c, and a move plus an
 * SGR for row 2.
 */
#include "gant/tui/frame_encoder.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

TEST(FrameEncoder, WritesOnlyChangedCellsWithMovesAndStyles) {
  Buffer before({0, 0, 6, 2});
  Buffer after = before;
  std::string out;
  encode_diff(after, before, out);
  EXPECT_EQ(out, "");  // idle frame

  after.set_string(0, 0, "ab",
                   {.fg = TermColor::rgb(0xEC, 0x48, 0x99), .add_modifier = TextModifier::Bold}, 6);
  after.set_string(2, 0, "\xE4\xBD\xA0",
                   {.fg = TermColor::rgb(0xEC, 0x48, 0x99), .add_modifier = TextModifier::Bold}, 6);
  after.set_string(4, 0, "c",
                   {.fg = TermColor{TermColor::White}, .bg = TermColor{TermColor::Black}}, 6);
  // The indexed background and the named underline colour both take the ;5;n form.
  after.set_string(1, 1, "d",
                   {.bg = TermColor::indexed(200),
                    .underline_color = TermColor{TermColor::Red},
                    .add_modifier = TextModifier::Underlined | TextModifier::CrossedOut},
                   6);
  encode_diff(after, before, out);
  EXPECT_EQ(out,
            "\x1b[1;1H\x1b[0;1;38;2;236;72;153mab\xE4\xBD\xA0"  // the wide character moves the
                                                                // cursor by 2
            "\x1b[0;97;40mc"
            "\x1b[2;2H\x1b[0;4;9;48;5;200;58;5;1md"
            "\x1b[0m");
}

}  // namespace
}  // namespace gant::tui
