#include "gant/tui/md_view/boxed_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "gant/tui/display_width.hpp"
#include "gant/tui/md_view/md_view_test_support.hpp"
#include "gant/tui/md_view/render_markdown.hpp"
#include "gant/tui/md_view/text_writer.hpp"

namespace gant::tui::md_view {
namespace {

using ::testing::ElementsAre;

class BoxedTableTest : public MdViewTest {};

// Spans of a table line, written as "text" for dim/default cells and "*text" for bold ones.
const std::string D = "{+DIM}";
const std::string B = "{+BOLD|DIM}";
const std::string bar = "\u2502{}";

std::string fill(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "\u2500";
  return out + "{}";
}

TEST_F(BoxedTableTest, DrawsHeaderAndRowsBetweenBorders) {
  const StyledText text = render_markdown("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |");
  const std::string top = "{+DIM}: \u250C{}|" + fill(3) + "|\u252C{}|" + fill(3) + "|\u2510{}";
  const std::string middle = "{+DIM}: \u251C{}|" + fill(3) + "|\u253C{}|" + fill(3) + "|\u2524{}";
  const std::string bottom = "{+DIM}: \u2514{}|" + fill(3) + "|\u2534{}|" + fill(3) + "|\u2518{}";
  const auto row = [&](const std::string& a, const std::string& b, const std::string& s) {
    return "{+DIM}: " + bar + "| " + s + "|" + a + s + "| " + s + "|" + bar + "| " + s + "|" + b +
           s + "| " + s + "|" + bar;
  };
  EXPECT_THAT(dump(text), ElementsAre(top, row("a", "b", B), middle, row("1", "2", D), middle,
                                      row("3", "4", D), middle, row("5", "6", D), bottom));
}

TEST_F(BoxedTableTest, AlignsAndPadsCells) {
  struct Case {
    const char* name;
    std::string markdown;
    std::string body_row;  // the line of the first body row
  } cases[] = {
      {"right", "| h |\n|--:|\n| x |\n| xyz |",
       "{+DIM}: " + bar + "| " + D + "|  " + D + "|x" + D + "| " + D + "|" + bar},
      {"center, pad 2", "| h |\n|:-:|\n| x |\n| xyz |",
       "{+DIM}: " + bar + "| " + D + "| " + D + "|x" + D + "| " + D + "| " + D + "|" + bar},
      {"center, pad 3", "| h |\n|:-:|\n| x |\n| abcd |",
       "{+DIM}: " + bar + "| " + D + "| " + D + "|x" + D + "|  " + D + "| " + D + "|" + bar},
      {"center, pad 1 keeps an empty left span", "| h |\n|:-:|\n| x |\n| ab |",
       "{+DIM}: " + bar + "| " + D + "|" + D + "|x" + D + "| " + D + "| " + D + "|" + bar},
      {"left", "| h |\n|:--|\n| x |\n| xyz |",
       "{+DIM}: " + bar + "| " + D + "|x" + D + "|  " + D + "| " + D + "|" + bar},
      {"first span styles the cell", "| h |\n|---|\n| **s** t |",
       "{+DIM}: " + bar + "| " + B + "|s" + B + "| t" + B + "| " + B + "|" + bar},
      {"code span colours the cell and its padding", "| h |\n|---|\n| `c` u |\n| wider |",
       "{+DIM}: " + bar +
           "| {fg=Gray bg=Black +BOLD|DIM}|c{fg=Gray bg=Black +BOLD|DIM}| u{fg=Gray bg=Black "
           "+BOLD|DIM}"
           "|  {fg=Gray bg=Black +BOLD|DIM}| {fg=Gray bg=Black +BOLD|DIM}|" +
           bar},
      {"link destination counts", "| h |\n|---|\n| [l](u) |",
       "{+DIM}: " + bar + "| " + D + "|l" + D + "| (" + D + "|u{fg=Blue +DIM|UNDERLINED}|)" + D +
           "| " + D + "|" + bar},
      {"missing cells are blank", "| a | b |\n|---|---|\n| x |",
       "{+DIM}: " + bar + "| " + D + "|x" + D + "| " + D + "|" + bar + "| {}| {}| {}|" + bar},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = dump(render_markdown(c.markdown));
    ASSERT_GE(lines.size(), 4U) << c.name;
    EXPECT_EQ(lines[3], c.body_row) << c.name;
  }
}

// Every line of a table is as wide as its top border, whatever the width of the characters.
TEST_F(BoxedTableTest, WideCharactersKeepBordersInLine) {
  const StyledText text = render_markdown(
      "| \u540D\u524D | emoji |\n|:-:|--:|\n| \u65E5\u672C\u8A9E | \U0001F600 |\n| ab | caf\u00E9 "
      "|");
  ASSERT_EQ(text.lines.size(), 7U);
  const auto width = [](const StyledLine& line) {
    std::size_t w = 0;
    for (const StyledSpan& span : line.spans) w += display_width(span.content);
    return w;
  };
  for (const StyledLine& line : text.lines)
    EXPECT_EQ(width(line), width(text.lines[0])) << dump_line(line);
  EXPECT_EQ(dump_line(text.lines[3]), "{+DIM}: " + bar + "| " + D + "|\u65E5\u672C\u8A9E" + D +
                                          "| " + D + "|" + bar + "| " + D + "|   " + D +
                                          "|\U0001F600" + D + "| " + D + "|" + bar);
}

// A terminal draws a joined emoji, an emoji with its presentation selector or a letter with a
// combining accent as one grapheme: the cell is padded for that, not for its parts.
TEST_F(BoxedTableTest, CellsAreMeasuredByGrapheme) {
  const struct {
    const char* text;
    std::size_t columns;
  } cases[] = {
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 2},  // family
      {"\u2764\uFE0F", 2},                                // heart with emoji presentation
      {"e\u0301", 1},                                     // e and a combining acute accent
      {"\u65E5\u672C", 4},
      {"ab", 2},
  };
  for (const auto& c : cases) {
    const StyledText text =
        render_markdown(std::string("| h |\n|---|\n| ") + c.text + " |\n| wwww |");
    ASSERT_EQ(text.lines.size(), 7U);
    // The cell's padding span makes up the rest of the 4 columns of "wwww".
    const std::vector<StyledSpan>& row = text.lines[3].spans;
    ASSERT_EQ(row.size(), c.columns < 4 ? 6U : 5U) << c.text;
    EXPECT_EQ(row[2].content, c.text);
    if (c.columns < 4) {
      EXPECT_EQ(row[3].content, std::string(4 - c.columns, ' ')) << c.text;
    }
  }
}

TEST_F(BoxedTableTest, SitsInTheDocumentLikeAnyBlock) {
  const std::vector<std::string> lines =
      dump(render_markdown("p\n\n> | h |\n> |---|\n> | v |\n\nq"));
  const std::string q = "{+DIM}: > {}| {}|";
  EXPECT_THAT(lines, ElementsAre("{}: p{}", "{}:", q + "\u250C{}|" + fill(3) + "|\u2510{}",
                                 q + bar + "| " + B + "|h" + B + "| " + B + "|" + bar,
                                 q + "\u251C{}|" + fill(3) + "|\u2524{}",
                                 q + bar + "| " + D + "|v" + D + "| " + D + "|" + bar,
                                 q + "\u2514{}|" + fill(3) + "|\u2518{}", "{}:", "{}: q{}"));
  const std::vector<std::string> after_para = dump(render_markdown("p\n\n| h |\n|---|\n\nq"));
  EXPECT_EQ(after_para[1], "{+DIM}:");
  EXPECT_EQ(after_para[after_para.size() - 2], "{}:");
}

TEST_F(BoxedTableTest, LogsTheTableSize) {
  render_markdown("| a | b | c |\n|---|---|---|\n| 1 |\n| 2 |");
  EXPECT_THAT(logged("debug"),
              ::testing::Contains("Rendered boxed table with 3 rows and 3 columns"));
}

TEST_F(BoxedTableTest, TableWithoutRowsDrawsNothing) {
  TextWriter writer;
  const ColumnAlignment alignments[] = {ColumnAlignment::None};
  writer.handle_event(
      {.kind = MarkdownEventKind::Start, .tag = MarkdownTag::Table, .alignments = alignments});
  writer.handle_event({.kind = MarkdownEventKind::End, .tag = MarkdownTag::Table});
  writer.handle_event({.kind = MarkdownEventKind::Start, .tag = MarkdownTag::Paragraph});
  writer.handle_event({.kind = MarkdownEventKind::Text, .text = "after"});
  EXPECT_THAT(dump(writer.take_text()), ElementsAre("{}:", "{}: after{}"));
  EXPECT_THAT(logged("warning"), ElementsAre("Empty table encountered"));
}

TEST_F(BoxedTableTest, ColumnsPastTheBoundAreOneColumnOfDots) {
  std::string header = "|";
  std::string delimiter = "|";
  std::string row = "|";
  for (std::size_t i = 0; i < kMaxTableColumns + 6; ++i) {
    header += "h|";
    delimiter += "-|";
    row += std::to_string(i) + "|";
  }
  const StyledText text = render_markdown(header + "\n" + delimiter + "\n" + row + "\n|short|");
  ASSERT_EQ(text.lines.size(), 7U);
  // The left corner, a fill per column, a junction between columns, the right corner.
  EXPECT_EQ(text.lines[0].spans.size(), 2 * (kMaxTableColumns + 1) + 1);
  for (const std::size_t line : {1U, 3U, 5U}) {
    const std::vector<StyledSpan>& spans = text.lines[line].spans;
    EXPECT_EQ(spans[spans.size() - 3].content, "\u2026") << line;
  }
  const std::vector<StyledSpan>& body = text.lines[3].spans;
  EXPECT_EQ(body[body.size() - 7].content, std::to_string(kMaxTableColumns - 1));
  // Every line as wide as the border.
  const auto width = [](const StyledLine& line) {
    std::size_t columns = 0;
    for (const StyledSpan& span : line.spans) columns += display_width(span.content);
    return columns;
  };
  for (const StyledLine& line : text.lines)
    EXPECT_EQ(width(line), width(text.lines[0])) << dump_line(line);
}

// Blank cells of short rows are bounded; a table whose rows are whole is drawn to its last row.
TEST_F(BoxedTableTest, RowsPastTheBlankCellBoundAreOneRowOfDots) {
  std::string markdown = "| a | b | c |\n|---|---|---|\n";
  for (int i = 0; i < 20000; ++i) markdown += "| 1 |\n";
  const StyledText text = render_markdown(markdown + "\nafter");
  // Each row draws three cells for the one it fills; the header fills its three.
  const std::size_t body_rows = (kMaxTableCells + 3) / 2;
  // Top border, header, then a border under every row; the row of dots; a blank line, "after".
  ASSERT_EQ(text.lines.size(), 2 * (1 + body_rows + 1) + 1 + 2);
  const std::vector<StyledSpan>& dots = text.lines[text.lines.size() - 4].spans;
  EXPECT_EQ(dots[2].content, "\u2026");
  EXPECT_EQ(text.lines[text.lines.size() - 6].spans[2].content, "1");
  EXPECT_EQ(dump_line(text.lines.back()), "{}: after{}");
}

TEST_F(BoxedTableTest, LargeTableOfWholeRowsDrawsEveryRow) {
  std::string markdown = "|a|b|c|d|e|f|g|h|\n|-|-|-|-|-|-|-|-|\n";
  for (int i = 0; i < 5000; ++i) markdown += fmt::format("|{}|1|2|3|4|5|6|7|\n", i);
  const StyledText text = render_markdown(markdown);
  // Top border, then each row with the border under it.
  ASSERT_EQ(text.lines.size(), 1 + 2 * (1 + 5000));
  EXPECT_EQ(text.lines[text.lines.size() - 2].spans[2].content, "4999");
}

TEST(TableBorderLine, WithoutColumnsHasNoSpans) {
  EXPECT_TRUE(table_border_line({}, BorderKind::Top).spans.empty());
}

}  // namespace
}  // namespace gant::tui::md_view
