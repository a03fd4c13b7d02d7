/*
 * Renders Tables into small buffers and checks their text and cell styles, as well as how render
 * moves state.offset to follow a selection. row() builds a TableRow with one unstyled span per
 * cell and an optional row style.
 */
#include "gant/tui/table.hpp"

#include <gtest/gtest.h>

namespace gant::tui {
namespace {

using Lines = std::vector<std::string>;
constexpr TermColor kGray = TermColor::rgb(0x6B, 0x72, 0x80);

TableRow row(std::vector<std::string> cells, TextStyle style = {}) {
  TableRow r{.style = style};
  for (auto& c : cells) r.cells.push_back({.spans = {{std::move(c), {}}}});
  return r;
}

TEST(Table, DrawsHeaderAndColumnsWithSpacing) {
  Table table{
      .rows = {row({"1", "first title", "x"}), row({"2", "second", "yy"})},
      .header = row({"#", "Title", "Due"}, {.fg = kGray, .add_modifier = TextModifier::Dim}),
      .widths = {Constraint::length(1), Constraint::min(4), Constraint::length(3)},
  };
  SelectionState state;
  Buffer buf({0, 0, 12, 4});
  table.render(buf.area(), buf, state);
  // The expected rows put the middle column at x 2 with 6 cells, so "first title" is cut to "first
  // ".
  EXPECT_EQ(buf.text_lines(),
            (Lines{"# Title  Due", "1 first  x  ", "2 second yy ", "            "}));
  EXPECT_EQ(buf.cell(7, 0).fg, kGray);  // the header style spans the row, gaps included
  EXPECT_TRUE(buf.cell(7, 0).modifier.contains(TextModifier::Dim));
  // The first body row has no style of its own, so the header's colour does not reach it.
  EXPECT_EQ(buf.cell(7, 1).fg, TermColor{});
}

TEST(Table, KeepsTheSelectedRowVisible) {
  Table table{.header = row({"h"}), .widths = {Constraint::min(0)}};
  for (int i = 0; i < 10; ++i) table.rows.push_back(row({std::to_string(i)}));
  struct Case {
    const char* what;
    SelectionState before;
    std::size_t offset;
    std::string first_row;
  } cases[] = {
      {"no selection", {{}, 0}, 0, "0"},           {"selected in view", {2, 0}, 0, "0"},
      {"selected below", {5, 0}, 3, "3"},          {"selected above", {1, 4}, 1, "1"},
      {"selection past the end", {42, 0}, 7, "7"}, {"offset past the end", {{}, 9}, 7, "7"},
  };
  for (const auto& c : cases) {
    SelectionState state = c.before;
    // Four rows with a header leave 3 visible, so a selection at 5 gives offset 5 − 3 + 1 = 3.
    Buffer buf({0, 0, 2, 4});
    table.render(buf.area(), buf, state);
    EXPECT_EQ(state.offset, c.offset) << c.what;
    EXPECT_EQ(state.selected, c.before.selected) << c.what;  // never changed by drawing
    // Buffer row 1 is the first row under the header; the column is 2 cells wide, so a one-digit
    // number is followed by a space.
    EXPECT_EQ(buf.row_text(1), c.first_row + " ") << c.what;
  }
  // With no rows the offset is reset to 0, whatever the selection holds.
  SelectionState empty{3, 5};
  // The buffer is a temporary; only the state is checked afterwards.
  Table{.widths = {Constraint::min(0)}}.render({0, 0, 4, 4},
                                               *std::make_unique<Buffer>(Rect{0, 0, 4, 4}), empty);
  EXPECT_EQ(empty.offset, 0U);
}

}  // namespace
}  // namespace gant::tui
