// The pure parts of the frame: type lookup, the header rule and the tab bar's window.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "vesk/tui/app/item_facts.hpp"
#include "vesk/tui/ui/header.hpp"
#include "vesk/tui/ui/palette.hpp"
#include "vesk/tui/ui/tab_bar.hpp"

namespace vesk::tui::ui {
namespace {

using gant::tui::StyledLine;
using welk_core::entity::BoardDataType;

// The match is exact and case-sensitive on the English names, with indexes 0 to 17. Any other
// string, including a lowercase, padded, plural or non-English name, gives 18, one past the last
// type.
TEST(TypeIndexFromName, MatchesEnglishNamesExactly) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"Todo", 0},  {"Thought", 1}, {"Image", 5},  {"Link", 6}, {"Transaction", 14}, {"Other", 17},
      {"todo", 18}, {"待办", 18},   {" Todo", 18}, {"", 18},    {"Others", 18},
  };
  for (const auto& [name, index] : cases) EXPECT_EQ(app::type_index_from_name(name), index) << name;
}

TEST(ResolveItemType, FallsBackToTheAliasesOnly) {
  EXPECT_EQ(app::resolve_item_type("Todo"), BoardDataType::Todo);
  EXPECT_EQ(app::resolve_item_type("待办"), BoardDataType::Todo);
  EXPECT_EQ(app::resolve_item_type("闪念"), BoardDataType::Thought);
  EXPECT_EQ(app::resolve_item_type("笔记"), BoardDataType::Note);
  EXPECT_EQ(app::resolve_item_type("todo"), std::nullopt);
  EXPECT_EQ(app::resolve_item_type(" 待办"), std::nullopt);
  EXPECT_EQ(app::resolve_item_type("Todo "), std::nullopt);
}

// Every span of a rule must be one "─" with no background; `fg.value()` throws if a span has no
// foreground, which fails the test.
std::vector<TermColor> rule_colors(const StyledLine& line) {
  std::vector<TermColor> out;
  for (const auto& span : line.spans) {
    EXPECT_EQ(span.content, "─");
    EXPECT_FALSE(span.style.bg.has_value());
    out.push_back(span.style.fg.value());
  }
  return out;
}

TEST(GradientRule, RunsThroughTheThreeColours) {
  const TermColor start = TermColor::rgb(0x63, 0xB3, 0xED);
  const TermColor middle = TermColor::rgb(0xC4, 0x42, 0xFF);
  const TermColor end = TermColor::rgb(0xEC, 0x48, 0x99);
  // Zero columns give no spans. One column shows only the start colour, two show start and end,
  // and three put the middle colour in the centre.
  EXPECT_TRUE(gradient_rule(0).spans.empty());
  EXPECT_EQ(rule_colors(gradient_rule(1)), std::vector<TermColor>{start});
  EXPECT_EQ(rule_colors(gradient_rule(2)), (std::vector<TermColor>{start, end}));
  EXPECT_EQ(rule_colors(gradient_rule(3)), (std::vector<TermColor>{start, middle, end}));
  // Quarter points: halves round away from zero (147.5 -> 148, 122.5 -> 123).
  EXPECT_EQ(rule_colors(gradient_rule(5)),
            (std::vector<TermColor>{start, TermColor::rgb(148, 123, 246), middle,
                                    TermColor::rgb(216, 69, 204), end}));
}

// The tab table's icons and labels: width 1 icons, two columns per Chinese character.
std::array<TabTitle, 18> tab_titles() {
  // Eighteen entries, one per type slot, in the type order; counts stay zero unless a test sets
  // them.
  return {{{"▢", "待办"},
           {"◇", "思考"},
           {"▣", "笔记"},
           {"✂", "碎碎念"},
           {"⛓", "链接"},
           {"▦", "日记"},
           {"▧", "图片"},
           {"▥", "单词"},
           {"▶", "视频"},
           {"♪", "声音"},
           {"✦", "提示词"},
           {"≋", "Feed"},
           {"▤", "书籍"},
           {"▢", "论文"},
           {"$", "记账"},
           {"❝", "慧语"},
           {"▸", "分组"},
           {"·", "其他"}}};
}

// Concatenates span contents only, so the line checks below ignore styles.
std::string text_of(const StyledLine& line) {
  std::string out;
  for (const auto& span : line.spans) out += span.content;
  return out;
}

TEST(TabWindow, GrowsRightThenLeftWhileTitlesFit) {
  const auto titles = tab_titles();
  struct Case {
    std::size_t current;
    std::uint16_t width;
    std::size_t first, last;
  };
  // Each tab takes its title plus one column: 7, or 9 for 碎碎念 (3) and 提示词 (10).
  const std::vector<Case> cases = {
      {0, 116, 0, 15},   // 7 * 14 + 9 * 2 = 116 exactly
      {17, 116, 2, 17},  // leftwards only, until the bar is full
      {5, 56, 2, 8},     // alternating right and left, then neither fits
      {5, 7, 5, 5},      // the current title alone fills the bar
      {5, 3, 5, 5},      // and is kept when it does not fit
      {0, 200, 0, 17},  {0, 0, 0, 0},
  };
  // The width-0 case shows that the current tab stays in the window even with no room at all.
  for (const Case& c : cases) {
    const TabWindow window = visible_tab_window(titles, c.current, c.width);
    EXPECT_EQ(window.first, c.first) << c.current << " in " << c.width;
    EXPECT_EQ(window.last, c.last) << c.current << " in " << c.width;
  }
}

TEST(TabLine, MarksHiddenSidesAndFollowsCounts) {
  auto titles = tab_titles();
  // Hidden tabs on either side are marked with ‹ and ›. At tab 0 in 15 columns only the right side
  // is hidden, so only › appears.
  EXPECT_EQ(text_of(build_tab_line(titles, 5, false, 56)),
            "‹▣ 笔记 ✂ 碎碎念 ⛓ 链接 ▦ 日记 ▧ 图片 ▥ 单词 ▶ 视频›");
  EXPECT_EQ(text_of(build_tab_line(titles, 5, false, 7)), "‹▦ 日记›");
  EXPECT_EQ(text_of(build_tab_line(titles, 0, false, 15)), "▢ 待办 ◇ 思考›");
  // Nonzero counts widen the titles, which shortens the window in the following check.
  titles[0].count = 3;
  titles[1].count = 12;
  // A count follows the label directly and brings its own trailing space.
  EXPECT_EQ(text_of(build_tab_line(titles, 0, false, 20)), "▢ 待办3  ◇ 思考12 ›");
}

TEST(TabLine, StylesTheCurrentTabByTheBarsFocus) {
  auto titles = tab_titles();
  titles[1].count = 2;
  const TextStyle secondary = {.fg = TermColor::rgb(0x6B, 0x72, 0x80)};
  const TextStyle focused_other = {.fg = TermColor::rgb(0x6B, 0x72, 0x80),
                                   .bg = TermColor::rgb(0x11, 0x1B, 0x30)};
  const TextStyle focused_current = {.fg = palette::black,
                                     .bg = TermColor::rgb(0xEC, 0x48, 0x99),
                                     .add_modifier = TextModifier::Bold};
  const TextStyle unfocused_current = {.fg = palette::white,
                                       .bg = TermColor::rgb(0x3A, 0x18, 0x2C),
                                       .add_modifier = TextModifier::Bold};
  // In both focus states the first title's three spans and the current title's five spans,
  // including its count "2" at span 7, carry one style per title. The separator between titles
  // stays unstyled.
  for (const bool focused : {true, false}) {
    const StyledLine line = build_tab_line(titles, 1, focused, 30);
    // "▢ 待办" " " "◇ 思考2 " " " "▣ 笔记" ... : every span of a title carries the title's style.
    ASSERT_GE(line.spans.size(), 10U);
    for (std::size_t i : {0, 1, 2})
      EXPECT_EQ(line.spans[i].style, focused ? focused_other : secondary) << i;
    EXPECT_EQ(line.spans[3], (gant::tui::StyledSpan{" ", {}}));
    for (std::size_t i : {4, 5, 6, 7, 8}) {
      EXPECT_EQ(line.spans[i].style, focused ? focused_current : unfocused_current) << i;
    }
    EXPECT_EQ(line.spans[7].content, "2");
  }
  // The side markers keep their muted style whatever the focus and the current tab.
  const StyledLine narrow = build_tab_line(titles, 5, false, 7);
  const TextStyle muted = {.fg = TermColor::rgb(0x4B, 0x55, 0x63)};
  EXPECT_EQ(narrow.spans.front(), (gant::tui::StyledSpan{"‹", muted}));
  EXPECT_EQ(narrow.spans.back(), (gant::tui::StyledSpan{"›", muted}));
}

}  // namespace
}  // namespace vesk::tui::ui
