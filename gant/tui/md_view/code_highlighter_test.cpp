/*
 * Exercises the highlighter against the built-in grammars and a temporary grammar set. Every span
 * must join back to its source line and carry only an RGB foreground taken from ocean_palette().
 * Lines that are not UTF-8, or that are longer than 4,096 bytes, must come out unstyled. The file
 * also covers line splitting, the lookup order of language tokens, and whether concurrent
 * render_markdown calls match a single-threaded render. The helpers joined and color_of read a
 * line back as its text and as per-span colours.
 */
#include "gant/tui/md_view/code_highlighter.hpp"

#include <fstream>
#include <set>
#include <thread>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gant/tui/md_view/md_view_test_support.hpp"
#include "gant/tui/md_view/render_markdown.hpp"
#include "gant/tui/md_view/syntax_set.hpp"

namespace gant::tui::md_view {
namespace {

const Rgb kKeyword{0xb4, 0x8e, 0xad};
const Rgb kString{0xa3, 0xbe, 0x8c};
const Rgb kComment{0x65, 0x73, 0x7e};

// Concatenates span texts, so a line that drops or repeats bytes no longer equals its source.
std::string joined(const StyledLine& line) {
  std::string out;
  for (const StyledSpan& span : line.spans) out += span.content;
  return out;
}

// The colour a piece of text is drawn in, or nothing when it is not one span of the line.
std::optional<Rgb> color_of(const StyledLine& line, std::string_view text) {
  // Only an exact whole-span match counts; a token split across spans or merged with its
  // neighbours yields nothing.
  for (const StyledSpan& span : line.spans) {
    if (span.content == text && span.style.fg)
      return Rgb{span.style.fg->r, span.style.fg->g, span.style.fg->b};
  }
  return std::nullopt;
}

class CodeHighlighterTest : public MdViewTest {};

TEST_F(CodeHighlighterTest, HighlightsSourceLineByLineInThePalette) {
  struct Case {
    std::string token;
    std::string code;
    std::string keyword;
  } cases[] = {
      {"python",
       // The last line starts with a byte-order mark, which must not shift the pieces after it.
       "import os\n\ndef greet(name: str) -> str:\n    # say hello\n    return f\"hi {name}\" + "
       "'\\u00e9t\u00e9'\n"
       "\uFEFFn = 2\n",
       "def"},
      {"rs",
       "fn main() {\n    let s = \"h\u00e9 \U0001F600\"; // note\n    println!(\"{}\", s);\n}",
       "fn"},
  };
  // Each language must give one styled line per source line and reproduce every byte. It must use
  // at least four distinct palette colours and draw its keyword in kKeyword.
  for (const Case& c : cases) {
    std::unique_ptr<CodeHighlighter> highlighter = SyntaxSet::built_in().highlighter_for(c.token);
    ASSERT_NE(highlighter, nullptr) << c.token;
    const std::vector<StyledLine> lines = highlight_code_lines(c.code, *highlighter);
    const std::vector<std::string_view> source = split_code_lines(c.code);
    ASSERT_EQ(lines.size(), source.size()) << c.token;
    std::set<Rgb> used;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string_view expected = source[i];
      // highlight_code_lines strips the newline, so the expected text drops it as well.
      if (expected.ends_with('\n')) expected.remove_suffix(1);
      EXPECT_EQ(joined(lines[i]), expected) << c.token << " line " << i;
      // Styling lives only on spans; the line's own style must stay default.
      EXPECT_EQ(lines[i].style, TextStyle{});
      for (const StyledSpan& span : lines[i].spans) {
        ASSERT_TRUE(span.style.fg && span.style.fg->kind == TermColor::Rgb) << span.content;
        EXPECT_EQ(span.style, TextStyle{.fg = span.style.fg}) << span.content;
        const Rgb rgb{span.style.fg->r, span.style.fg->g, span.style.fg->b};
        EXPECT_TRUE(ocean_palette().contains(rgb)) << c.token << ": " << span.content;
        used.insert(rgb);
      }
    }
    std::optional<Rgb> keyword;
    // Keeps the first line where the keyword is a whole span; later lines cannot overwrite it.
    for (const StyledLine& line : lines) keyword = keyword ? keyword : color_of(line, c.keyword);
    EXPECT_EQ(keyword, kKeyword) << c.token;
    EXPECT_GE(used.size(), 4U) << c.token;
  }
}

TEST_F(CodeHighlighterTest, EmptyLinesHaveNoVisibleText) {
  std::unique_ptr<CodeHighlighter> highlighter = SyntaxSet::built_in().highlighter_for("python");
  ASSERT_NE(highlighter, nullptr);
  // The middle line is empty but must stay a line of its own, with no text.
  const std::vector<StyledLine> lines = highlight_code_lines("a\n\nb\n", *highlighter);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(joined(lines[1]), "");
}

TEST_F(CodeHighlighterTest, LineThatCannotBeHighlightedIsShownPlain) {
  std::unique_ptr<CodeHighlighter> highlighter = SyntaxSet::built_in().highlighter_for("python");
  ASSERT_NE(highlighter, nullptr);
  const std::vector<StyledLine> lines =
      highlight_code_lines("x = 1\n\xff bad\ny = 2", *highlighter);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(dump_line(lines[1]), "{}: \xff bad{}");
  EXPECT_EQ(joined(lines[2]), "y = 2");
  EXPECT_TRUE(lines[2].spans.front().style.fg.has_value());
}

// Pinned to 4,096 bytes rather than to the constant, so moving the bound is a visible decision.
TEST_F(CodeHighlighterTest, OverlongLineIsShownPlain) {
  std::unique_ptr<CodeHighlighter> highlighter = SyntaxSet::built_in().highlighter_for("python");
  ASSERT_NE(highlighter, nullptr);
  // 5 + 4090 + 1 = 4096 bytes, exactly the bound, so this line is still highlighted. One more byte
  // crosses the bound.
  const std::string at_bound = "x = '" + std::string(4090, 'a') + "'";
  const std::string past_bound = at_bound + "#";
  ASSERT_EQ(at_bound.size(), 4096U);
  ASSERT_EQ(past_bound.size(), 4097U);
  const std::vector<StyledLine> lines = highlight_code_lines(
      at_bound + "\n" + past_bound + "\n" + std::string(1 << 20, 'y') + "\nz = 1", *highlighter);
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_GT(lines[0].spans.size(), 1U);
  EXPECT_EQ(dump_line(lines[1]), "{}: " + past_bound + "{}");
  EXPECT_EQ(lines[2].spans.size(), 1U);
  EXPECT_FALSE(lines[2].spans.front().style.fg.has_value());
  EXPECT_TRUE(lines[3].spans.front().style.fg.has_value());
}

TEST(CodeLines, SplitKeepsLineEndings) {
  // Empty text gives no lines. Plain lines keep their leading spaces, and an empty line has no
  // span.
  EXPECT_THAT(split_code_lines(""), ::testing::IsEmpty());
  EXPECT_THAT(split_code_lines("a\n\nb"), ::testing::ElementsAre("a\n", "\n", "b"));
  EXPECT_THAT(dump_lines(plain_code_lines("a\n\n  b\n")),
              ::testing::ElementsAre("{}: a{}", "{}:", "{}:   b{}"));
}

// The grammar set is shared by every rendering: threads that highlight at once get the same
// lines as one thread alone.
TEST_F(CodeHighlighterTest, RenderingsOnSeveralThreadsAgree) {
  const std::string markdown =
      "```python\ndef f(x):\n    return x  # id\n```\n\n```rust\nfn f() -> u8 { 1 }\n```\n\n"
      "```javascript\nconst a = `t${1}`;\n```\n\n```cpp\nint main() { return 0; }\n```\n";
  // Six threads each render five times into their own slot. The jthreads join when the block ends,
  // before any result is read.
  std::vector<StyledText> results(6);
  {
    std::vector<std::jthread> threads;
    for (StyledText& result : results) {
      threads.emplace_back([&result, &markdown] {
        for (int i = 0; i < 5; ++i) result = render_markdown(markdown);
      });
    }
  }
  const StyledText alone = render_markdown(markdown);
  EXPECT_GT(alone.lines.size(), 6U);
  // Any difference from the single-threaded render points to interleaving in the shared grammar
  // set.
  for (const StyledText& result : results) EXPECT_EQ(result, alone);
}

// Three grammars of our own, in set order Alpha, Beta, Gamma, each colouring all its text in one
// style: Alpha as keywords, Beta as strings, Gamma as comments.
void write_grammar(const std::filesystem::path& dir, const std::string& name,
                   const std::string& extensions, const std::string& style) {
  // The single context stays in place and gives all text the Text item, so every byte of a line
  // takes the given default style.
  std::ofstream(dir / (name + ".xml")) << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE language>
<language name=")" << name << R"(" section="Other" extensions=")"
                                       << extensions << R"(" version="1" kateversion="5.0">
  <highlighting>
    <contexts>
      <context name="Normal" attribute="Text" lineEndContext="#stay"/>
    </contexts>
    <itemDatas>
      <itemData name="Text" defStyleNum=")"
                                       << style << R"("/>
    </itemDatas>
  </highlighting>
</language>
)";
}

TEST_F(CodeHighlighterTest, LooksUpByExtensionThenNameLastGrammarFirst) {
  // home_ comes from MdViewTest. The grammars go in its syntax subdirectory, where extra grammars
  // are read from.
  const std::filesystem::path grammars = home_ / "grammars";
  std::filesystem::create_directories(grammars / "syntax");
  write_grammar(grammars / "syntax", "Alpha", "*.alp", "dsKeyword");
  write_grammar(grammars / "syntax", "Beta", "*.alp;*.bet", "dsString");
  write_grammar(grammars / "syntax", "Gamma", "*.beta", "dsComment");
  SyntaxSet set(grammars);

  // ".alp" finds nothing because the token is compared whole, dot included, against the extension
  // "alp".
  struct Case {
    std::string token;
    std::optional<Rgb> color;  // of the grammar chosen, none when no grammar fits
  } cases[] = {
      {"alp", kString},  // Alpha and Beta share it: the later one wins
      {"ALP", kString},
      {"bet", kString},
      {"alpha", kKeyword},  // by name, any ASCII case
      {"Alpha", kKeyword},
      {"ALPHA", kKeyword},
      {"beta", kComment},  // Gamma's extension comes
                           // before Beta's name
      {"gamma", kComment},
      {"delta", std::nullopt},
      {"", std::nullopt},
      {".alp", std::nullopt},
  };
  // A case with no colour expects no highlighter. Otherwise both lines must come out in the chosen
  // grammar's single colour, and that colour identifies the grammar.
  for (const Case& c : cases) {
    std::unique_ptr<CodeHighlighter> highlighter = set.highlighter_for(c.token);
    if (!c.color) {
      EXPECT_EQ(highlighter, nullptr) << c.token;
      continue;
    }
    ASSERT_NE(highlighter, nullptr) << c.token;
    const std::vector<StyledLine> lines = highlight_code_lines("one\ntwo\n", *highlighter);
    ASSERT_EQ(lines.size(), 2U) << c.token;
    EXPECT_EQ(color_of(lines[0], "one"), c.color) << c.token;
    EXPECT_EQ(color_of(lines[1], "two"), c.color) << c.token;
  }
}

}  // namespace
}  // namespace gant::tui::md_view
