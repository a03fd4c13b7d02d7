/*
 * Tests Paragraph by rendering it into a Buffer and comparing the text of each row, or single
 * cells where styles matter. plain() turns strings into lines of one unstyled span, and draw()
 * renders into a buffer at the origin, so each case only states the text, the options and the rows
 * wanted. The long-line test checks that reading a line only partly, as render does when the view
 * is short, gives the same rows as laying the whole line out in a tall view.
 */
#include "gant/tui/paragraph.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

using Lines = std::vector<std::string>;
constexpr TermColor kGray = TermColor::rgb(0x6B, 0x72, 0x80);
constexpr TermColor kWhite = TermColor{TermColor::White};

// Each string becomes a line with one span and default styles, so only the paragraph's own options
// shape the drawing.
StyledText plain(const Lines& lines) {
  StyledText text;
  for (const auto& l : lines) text.lines.push_back({.spans = {{l, {}}}});
  return text;
}

// The buffer is exactly width by height cells, so rows the paragraph leaves blank come back as
// rows of spaces.
Lines draw(const Paragraph& p, std::uint16_t width, std::uint16_t height) {
  Buffer buf({0, 0, width, height});
  p.render(buf.area(), buf);
  return buf.text_lines();
}

TEST(Paragraph, WrapsGreedily) {
  struct Case {
    const char* what;
    Lines text;
    std::optional<Wrap> wrap;
    std::uint16_t width;
    // One string per buffer row, padded to the width. For example, "aaaa    bbbb" at width 6: aaaa
    // fills 4 columns, and 4 spaces plus bbbb would need 12, so the row breaks before bbbb and the
    // spaces go.
    Lines want;
  } cases[] = {
      {"no wrap cuts", {"hello world"}, {}, 8, {"hello wo", "        "}},
      {"words", {"aaaa bbbb cc"}, Wrap{}, 9, {"aaaa bbbb", "cc       "}},
      {"break drops the space", {"aaaa    bbbb"}, Wrap{}, 6, {"aaaa  ", "bbbb  "}},
      {"trim drops indentation", {"   aa bb"}, Wrap{.trim = true}, 5, {"aa bb", "     "}},
      {"no trim keeps indentation", {"   aa bb"}, Wrap{.trim = false}, 5, {"   aa", "bb   "}},
      {"long word is broken", {"ab cdefghij"}, Wrap{}, 4, {"ab c", "defg", "hij "}},
      {"long word at the start", {"abcdefghij k"}, Wrap{}, 4, {"abcd", "efgh", "ij k"}},
      {"empty lines stay", {"", "a"}, Wrap{}, 3, {"   ", "a  ", "   "}},
      {"wide characters",
       {"\xE4\xBD\xA0\xE5\xA5\xBD\xE5\x90\x97"},
       Wrap{},
       5,
       {"\xE4\xBD\xA0\xE5\xA5\xBD ", "\xE5\x90\x97   ", "     "}},
      {"a wide character wider than the area is dropped",
       {"a\xE4\xBD\xA0"
        "b"},
       Wrap{},
       1,
       {"a", "b", " "}},
      {"no-break space holds",
       {"aa\xC2\xA0"
        "bb cc"},
       Wrap{},
       6,
       {"aa\xC2\xA0"
        "bb ",
        "cc    ", "      "}},
  };
  for (const auto& c : cases) {
    const Paragraph p{.text = plain(c.text), .wrap = c.wrap};
    // The height is the number of rows wanted, so a trailing blank row in a case checks that
    // wrapping made no further row.
    EXPECT_EQ(draw(p, c.width, static_cast<std::uint16_t>(c.want.size())), c.want) << c.what;
  }
}

// A line longer than the view is read only as far as the view needs; the rows shown are those of
// the line read whole, which a view tall enough for all of it shows.
TEST(Paragraph, ALongLineShowsTheRowsOfTheWholeLine) {
  // Forty spaces are wider than every tested width, so a break drops a run of white space longer
  // than a row, which is where a partial read falls short and render must read the whole line.
  const std::string spaces(40, ' ');
  const std::string wide = "\xE4\xBD\xA0\xE5\xA5\xBD";
  const Lines lines = {
      "aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp",
      "aa bb" + spaces + "cc dd" + spaces + "ee ff gg",
      "a " + std::string(30, 'y') + " b c d e f g",
      "aaa" + spaces + std::string(9, 'z') + " " + wide + " " + wide + wide + " q r s",
  };
  for (const std::string& line : lines) {
    for (const std::uint16_t width : {3, 4, 7}) {
      // The reference is the line drawn 200 rows tall; its read limit of 201 times the width is
      // never reached by these lines, so nothing is read partly.
      const Lines whole = draw({.text = plain({line}), .wrap = Wrap{}}, width, 200);
      for (std::uint16_t scroll = 0; scroll < 3; ++scroll) {
        for (std::uint16_t height = 1; height < 5; ++height) {
          // A window of the reference; it ends at most 2 + 4 = 6 rows in, well inside the 200.
          const Lines want(whole.begin() + scroll, whole.begin() + scroll + height);
          EXPECT_EQ(draw({.text = plain({line}), .wrap = Wrap{}, .scroll = scroll}, width, height),
                    want)
              << line << " at width " << width << ", scroll " << scroll;
        }
      }
    }
  }
}

TEST(Paragraph, AlignsAndScrolls) {
  StyledText text = plain({"ab", "cdef", "g"});
  text.lines[2].alignment = LineAlignment::Right;
  // "ab" has 5 free columns, so it moves right by 5 / 2 = 2; "cdef" moves by 1; "g" has its own
  // Right alignment, which beats the paragraph's Center.
  EXPECT_EQ(draw({.text = text, .alignment = LineAlignment::Center}, 7, 3),
            (Lines{"  ab   ", " cdef  ", "      g"}));
  // Without wrap, scroll skips whole lines, so the view starts at the second line.
  EXPECT_EQ(draw({.text = text, .scroll = 1}, 4, 3), (Lines{"cdef", "   g", "    "}));
  // With wrap, scroll counts wrapped rows: at width 2 the line makes the rows aa, bb, cc and dd,
  // and the first two are skipped.
  EXPECT_EQ(draw({.text = plain({"aa bb cc dd"}), .wrap = Wrap{}, .scroll = 2}, 2, 2),
            (Lines{"cc", "dd"}));
  // A scroll past every line leaves only the blank area.
  EXPECT_EQ(draw({.text = text, .scroll = 9}, 4, 2), (Lines{"    ", "    "}));
  // The free columns are negative here, so centring does not move x and the row shows its start.
  EXPECT_EQ(draw({.text = plain({"abcdef"}), .alignment = LineAlignment::Center}, 4, 1),
            Lines{"abcd"});
}

TEST(Paragraph, LaysSpanStylesOverTheBaseStyle) {
  const Paragraph p{
      .text = {.lines = {{.spans = {{"A", {.fg = kWhite, .add_modifier = TextModifier::Bold}},
                                    {"b", {}}},
                          .style = {.add_modifier = TextModifier::Italic}}}},
      .style = {.fg = kGray},
  };
  Buffer buf({0, 0, 3, 1});
  p.render(buf.area(), buf);
  EXPECT_EQ(buf.cell(0, 0).fg, kWhite);
  // The span's Bold is added to the line's Italic.
  EXPECT_EQ(buf.cell(0, 0).modifier, TextModifier::Bold | TextModifier::Italic);
  EXPECT_EQ(buf.cell(1, 0).fg, kGray);
  // The unstyled span keeps the colour laid over the area and takes only the line's Italic.
  EXPECT_EQ(buf.cell(1, 0).modifier, TextModifiers(TextModifier::Italic));
  EXPECT_EQ(buf.cell(2, 0).fg, kGray);  // the base style covers the whole area
  EXPECT_TRUE(buf.cell(2, 0).modifier.empty());
}

}  // namespace
}  // namespace gant::tui
