#include "vesk/tui/ui/markdown_preview.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gant/tui/block.hpp"
#include "gant/tui/md_view/render_markdown.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {
namespace {

TEST(FollowCursorScroll, KeepsTheCursorRowInAWindowOfThePreviewHeight) {
  struct Case {
    std::uint16_t stored, height;
    std::size_t lines, cursor;
    std::uint16_t want;
  } cases[] = {
      {7, 0, 100, 50, 0},     // no preview: back to the top
      {0, 10, 100, 5, 0},     // inside the window
      {0, 10, 100, 10, 1},    // one below: the window moves one row
      {0, 10, 100, 45, 36},   // far below: cursor on the window's last row
      {30, 10, 100, 12, 12},  // above: cursor on the window's first row
      {30, 10, 100, 35, 30},  // inside: stays
      {95, 10, 100, 99, 90},  // the window never runs past the last line
      {4, 10, 3, 1, 0},       // shorter than the preview: h = total, forced to 0
      {4, 10, 0, 0, 0},       // no lines counts as one
      {2, 1, 5, 2, 2},        // height 1: the cursor's own row
  };
  for (const auto& c : cases)
    EXPECT_EQ(follow_cursor_scroll(c.stored, c.height, c.lines, c.cursor), c.want)
        << c.stored << " " << c.height << " " << c.lines << " " << c.cursor;
}

// The preview as it was drawn before any rendering was kept: the whole text rendered, wrapped
// and scrolled by the paragraph.
gant::tui::Buffer whole_preview(const gant::tui::StyledText& rendered, gant::tui::Rect area,
                                std::uint16_t scroll) {
  gant::tui::Buffer buf(area);
  gant::tui::Block box;
  box.borders = gant::tui::Borders::All;
  box.border_style = fg(palette::info);
  box.title = {{{" P ", fg(palette::info)}}};
  box.style = {.bg = palette::reset};
  gant::tui::Paragraph preview;
  preview.wrap = gant::tui::Wrap{.trim = false};
  preview.text = rendered;
  preview.scroll = scroll;
  box.render(area, buf);
  preview.render(box.inner(area), buf);
  return buf;
}

// Large texts of every kind of block, in random order: what is drawn, at any scroll and width,
// and after an edit in the middle, is what the whole text rendered at once draws. Some texts
// hold what ties distant parts together: a link reference, a comment over blank lines, fences
// that do not start a line.
TEST(MarkdownPreview, DrawsLargeTextsAsTheWholeRenderingDoes) {
  const std::vector<std::vector<std::string>> blocks = {
      {"# Heading one", ""},
      {"A paragraph with **strong** and *emphasis* that runs long enough to wrap in a narrow box.",
       "Its second line.", ""},
      {"See [the link][ref].", ""},
      {"- a list item", "- [ ] an open task", "", "- [x] a loose item after a blank line", ""},
      {"1. first", "2. second", "", "3. third, the same list", ""},
      {"- item", "", "  continued inside the item", ""},
      {"> quoted", "> more", "", "> another quote", ""},
      {"```cpp", "int main() {", "", "  return 0;", "}", "```", ""},
      {"~~~~", "```", "", "not a fence end", "~~~~", ""},
      {"    indented code", "", "    more of it", ""},
      {"| a | b |", "|---|---|", "| 1 | 2 |", ""},
      {"---", ""},
      {"Setext heading", "===", ""},
      {"line with a hard  ", "break", ""},
      {"```", "an open fence runs on", ""},  // last: only in some texts
  };
  // Each long enough that a part would end inside it.
  const auto tie = [](std::vector<std::string> open, std::string_view inside,
                      std::vector<std::string> close) {
    for (int i = 0; i < 60; ++i) open.insert(open.end(), {std::string(inside), ""});
    open.insert(open.end(), close.begin(), close.end());
    return open;
  };
  const std::vector<std::vector<std::string>> ties = {
      {},
      {"[ref]: https://example.com", ""},
      tie({"<!--", ""}, "a comment", {"-->", ""}),
      tie({"- item", "  ```", "  fenced in the item", "", "outside", "```", ""},
          "# inside a fence now", {"```", ""}),
      tie({"  ```", ""}, "# code under an indented fence", {"  ```", ""}),
  };
  std::mt19937 rng(11);
  for (const auto& tied : ties) {
    for (int round = 0; round < 3; ++round) {
      std::vector<std::string> lines;
      while (lines.size() < 800) {
        const auto& block = blocks[rng() % (blocks.size() - (round == 2 ? 0 : 1))];
        lines.insert(lines.end(), block.begin(), block.end());
        if (rng() % 20 == 0) lines.insert(lines.end(), tied.begin(), tied.end());
      }
      app::VersionedEditor editor(gant::tui::TextEditor{lines});
      for (int edit = 0; edit < 2; ++edit) {
        const gant::tui::StyledText whole =
            gant::tui::md_view::render_markdown(app::editor_text(editor));
        for (const std::uint16_t width : {24, 61}) {
          const gant::tui::Rect area{0, 0, width, 12};
          for (std::uint16_t scroll = 0; scroll < 2500; scroll += 17) {
            SCOPED_TRACE(testing::Message()
                         << "tie " << tied.size() << ", round " << round << ", edit " << edit
                         << ", width " << width << ", scroll " << scroll);
            gant::tui::Buffer kept(area);
            draw_markdown_preview(kept, area, " P ", editor, scroll);
            const gant::tui::Buffer want = whole_preview(whole, area, scroll);
            ASSERT_EQ(kept.text_lines(), want.text_lines());
            ASSERT_TRUE(kept.diff(want).empty());  // styles too
          }
        }
        editor.move_cursor({lines.size() / 2, 0});
        editor.insert_text("```\n");
      }
    }
  }
}

}  // namespace
}  // namespace vesk::tui::ui
