#include "gant/tui/paragraph.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

using Lines = std::vector<std::string>;
constexpr TermColor kGray = TermColor::rgb(0x6B, 0x72, 0x80);
constexpr TermColor kWhite = TermColor{TermColor::White};

StyledText plain(const Lines& lines) {
  StyledText text;
  for (const auto& l : lines) text.lines.push_back({.spans = {{l, {}}}});
  return text;
}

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
    EXPECT_EQ(draw(p, c.width, static_cast<std::uint16_t>(c.want.size())), c.want) << c.what;
  }
}

TEST(Paragraph, AlignsAndScrolls) {
  StyledText text = plain({"ab", "cdef", "g"});
  text.lines[2].alignment = LineAlignment::Right;
  EXPECT_EQ(draw({.text = text, .alignment = LineAlignment::Center}, 7, 3),
            (Lines{"  ab   ", " cdef  ", "      g"}));
  EXPECT_EQ(draw({.text = text, .scroll = 1}, 4, 3), (Lines{"cdef", "   g", "    "}));
  EXPECT_EQ(draw({.text = plain({"aa bb cc dd"}), .wrap = Wrap{}, .scroll = 2}, 2, 2),
            (Lines{"cc", "dd"}));
  EXPECT_EQ(draw({.text = text, .scroll = 9}, 4, 2), (Lines{"    ", "    "}));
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
  EXPECT_EQ(buf.cell(0, 0).modifier, TextModifier::Bold | TextModifier::Italic);
  EXPECT_EQ(buf.cell(1, 0).fg, kGray);
  EXPECT_EQ(buf.cell(1, 0).modifier, TextModifiers(TextModifier::Italic));
  EXPECT_EQ(buf.cell(2, 0).fg, kGray);  // the base style covers the whole area
  EXPECT_TRUE(buf.cell(2, 0).modifier.empty());
}

}  // namespace
}  // namespace gant::tui
