/*
 * Drives Screen::draw over the fixture App and checks the resulting Buffer against expected
 * screens, row by row as text and, through style_runs, as colour and modifier runs. Each test
 * changes fields of app(), or the rows through set_items, and then calls draw, which hands a new
 * Buffer of the requested size to the one screen_ the test keeps. The cases cover the full layouts
 * at 80x24 and 120x40, the height at which the dashboard is dropped, tab counts, hints, selection
 * styling, animation deadlines, empty and preview states, tiny buffers and reloads. One test
 * checks that what screen_ keeps between frames never changes the output, by comparing each frame
 * with a freshly built Screen.
 */
#include "vesk/tui/ui/frame.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gant/tui/display_width.hpp"
#include "gant/tui/tui_test_support.hpp"
#include "vesk/tui/app/app_test_support.hpp"
#include "vesk/tui/app/item_list.hpp"

namespace vesk::tui::ui {
namespace {

using app::AppMode;
using app::Focus;
using app::testing::shanghai;
using gant::tui::Buffer;
using welk_core::im_core::ConnectionStatus;
using welk_core::services::BoardListRow;
using Lines = std::vector<std::string>;

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// Appends `piece` n times. The rules are made of "─", which is more than one byte, so
// std::string(n, c) cannot build them.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// `text` padded with spaces to `width` display columns.
std::string cell(std::string_view text, std::size_t width) {
  // The width is counted in display columns, not bytes. Text wider than `width` comes back whole
  // and is not cut. Example: cell("Due", 12) measures 3 and appends 9 spaces.
  const std::size_t used = gant::tui::display_width(text);
  return std::string(text) + spaces(width > used ? width - used : 0);
}

// A screen row: two margin columns, `inner` padded to the inner width, two margin columns.
std::string framed(std::string_view inner, std::size_t width) {
  // At 80 columns the inner part is 76 wide, the same width as the 76 "─" of the rules in the
  // snapshot.
  return "  " + cell(inner, width - 4) + "  ";
}

// A row of the Todo tab's table at 80 columns: padding, columns of 3, 23, 20, 12 and 12, padding.
std::string todo_row(std::string_view status, std::string_view title, std::string_view content,
                     std::string_view start, std::string_view created) {
  // The widths add up to the full row: 3 + 3 + 1 + 23 + 1 + 20 + 1 + 12 + 1 + 12 + 3 = 80.
  return "   " + cell(status, 3) + " " + cell(title, 23) + " " + cell(content, 20) + " " +
         cell(start, 12) + " " + cell(created, 12) + "   ";
}

// updated_at starts equal to created_at. start_time and done_time are left unset, so the tests set
// them where a row needs them.
BoardListRow item(std::string id, std::string type, std::string title, std::string status,
                  std::int64_t created, std::string content = "") {
  BoardListRow out;
  out.id = std::move(id);
  out.type_name = std::move(type);
  out.title = std::move(title);
  out.status = std::move(status);
  out.created_at = created;
  out.updated_at = created;
  out.content = std::move(content);
  return out;
}

// The App of the fixture (Monday 2025-03-10 12:00 in Shanghai) with four items: two to-dos on the
// Todo tab (one done today, one open from Saturday), a note, and a to-do stored under the alias
// 待办, which counts as a to-do but is on no tab.
class FrameTest : public app::testing::AppTest {
 protected:
  // The base SetUp runs first. The items go in as open, done, note, alias, yet the snapshot lists
  // Pay rent above Buy milk, so the drawn order comes from the list and not from this order.
  void SetUp() override {
    AppTest::SetUp();
    BoardListRow open = item("a1b2c3d4-0000-4000-8000-000000000001", "Todo", "Buy milk", "Todo",
                             shanghai(2025, 3, 8, 10, 0), "two litres");
    open.start_time = open.created_at;
    BoardListRow done = item("b1b2c3d4-0000-4000-8000-000000000002", "Todo", "Pay rent", "Done",
                             shanghai(2025, 3, 10, 8, 0));
    done.start_time = done.created_at;
    done.done_time = shanghai(2025, 3, 10, 8, 30);
    // The done to-do is last updated when it was checked, at 08:30, not when it was created.
    done.updated_at = *done.done_time;
    BoardListRow alias = item("c1b2c3d4-0000-4000-8000-000000000003", "待办", "Old alias", "Todo",
                              shanghai(2025, 3, 10, 7, 0));
    alias.start_time = alias.created_at;
    set_items({open, done,
               item("d1b2c3d4-0000-4000-8000-000000000004", "Note", "Ideas", "Todo",
                    shanghai(2025, 3, 9, 20, 0), "first idea"),
               alias});
  }

  // Clamping runs before the preview refresh. A replacement can shrink the list, and the preview
  // must then be built from a selection that still exists.
  void set_items(std::vector<BoardListRow> items) {
    app().list.replace(std::move(items));
    app::clamp_selection(app());
    app::refresh_preview(app());
  }

  // A new Buffer at the origin is made for each draw, so between calls only screen_ and the App
  // carry state.
  Buffer draw(std::uint16_t width, std::uint16_t height) {
    Buffer buf({0, 0, width, height});
    screen_.draw(buf, app(), time_);
    return buf;
  }

  // This Screen lives for the whole test, so every draw after the first sees what earlier frames
  // left in it.
  Screen screen_;
  // The monotonic clock sits one hour after the steady-clock epoch. Tests that subtract elapsed
  // times from it, such as 100 ms for a flash, stay after the epoch.
  FrameTime time_{.wall_ms = 0,
                  .monotonic = std::chrono::steady_clock::time_point(std::chrono::hours(1))};
};

const std::string accent = "fg=Rgb(236,72,153)";
const std::string muted = "fg=Rgb(75,85,99)";
const std::string secondary = "fg=Rgb(107,114,128)";

// The 24 rows are: a blank row, the three header rows, the tab bar, the list's top rule, the table
// header, two items, seven empty rows, a rule, five dashboard rows, the status bar and the message
// row.
TEST_F(FrameTest, Snapshot80x24) {
  app().set_status_message("✓ Added: Buy milk");
  const Buffer buf = draw(80, 24);
  // Two margin columns, 76 rule cells, two margin columns.
  const std::string rule = "  " + repeat("─", 76) + "  ";
  EXPECT_EQ(
      buf.text_lines(),
      (Lines{
          spaces(80),
          rule,
          framed("/  Quick add todo... (press / to focus)", 80),
          rule,
          framed("▢ 待办3  ◇ 思考 ▣ 笔记1  ✂ 碎碎念 ⛓ 链接 ▦ 日记 ▧ 图片 ▥ 单词 ▶ 视频 ♪ 声音›",
                 80),
          rule,
          todo_row("●", "Title", "Content", "Start", "Created"),
          todo_row("✔", "Pay rent", "", "08:00", "08:00"),
          todo_row("□", "Buy milk", "two litres", "前天 10:00", "前天 10:00"),
          spaces(80),
          spaces(80),
          spaces(80),
          spaces(80),
          spaces(80),
          spaces(80),
          spaces(80),
          rule,
          "  ╭ Today ───────────────╮ ╭ This Week ────────────╮ ╭ All Time ─────────────╮  ",
          "  │ Done today  1/3   33 │ │ Done  1/2   50%       │ │ ✦ MILESTONE UNLOCKED  │  ",
          "  │ ▰▰▰▰▰▰▱▱▱▱▱▱▱▱▱▱▱▱   │ │ M ▰▱  50% T ··   0% W │ │ ✦                     │  ",
          "  │ Tip: Press x to togg │ │ F ··   0% S ··   0% S │ │ Done 1  Records 4     │  ",
          "  ╰──────────────────────╯ ╰───────────────────────╯ ╰───────────────────────╯  ",
          framed("● Offline │ ↑↓ Navigate | → Preview | i Write | x Check | n New | e Edit | d",
                 80),
          framed("✓ Added: Buy milk", 80),
      }));
  // Gradient ends, the unfocused tab bar's current tab, the list's accent border.
  EXPECT_EQ(style_runs(buf, 1, 2, 3), "─{fg=Rgb(99,179,237)}");
  // The last rule cell is the gradient's end colour, the accent.
  EXPECT_EQ(style_runs(buf, 1, 77, 78), "─{fg=Rgb(236,72,153)}");
  EXPECT_EQ(style_runs(buf, 4, 2, 12),
            "▢ 待办3 {fg=White bg=Rgb(58,24,44) +BOLD}| {}|◇{" + secondary + "}");
  // The fixture leaves the focus on the list, so the list's top border is drawn in the accent.
  EXPECT_EQ(style_runs(buf, 5, 2, 3), "─{" + accent + "}");
  // The selected row of the active list: accent and bold, crossed out as it is done.
  EXPECT_EQ(style_runs(buf, 7, 3, 10),
            "✔{" + accent + " +BOLD}|   {}|Pay{" + accent + " +BOLD|CROSSED_OUT}");
  // The open row from Saturday is overdue.
  EXPECT_EQ(style_runs(buf, 8, 52, 56), "前天{fg=Rgb(248,113,113)}");
  // Each segment of the status bar keeps its own style: the connection state and the separators in
  // muted, the spaces in secondary.
  EXPECT_EQ(style_runs(buf, 22, 2, 14),
            "● Offline{" + muted + "}| {" + secondary + "}|│{" + muted + "}| {" + secondary + "}");
  EXPECT_EQ(style_runs(buf, 22, 14, 16), "↑↓{" + secondary + " +DIM}");
}

// The preview takes the focus, so the list border turns muted while the preview border is drawn in
// the accent.
TEST_F(FrameTest, Snapshot120x40WithThePreview) {
  app().show_preview = true;
  app().focus = Focus::Preview;
  // Setting the tab does not rebuild the preview, so refresh_preview is called by hand before
  // drawing.
  app().current_tab = 2;  // the Note tab
  app::refresh_preview(app());
  // The connection, user, unread count and last message are all set so that every status-bar
  // segment appears.
  app().im_status = ConnectionStatus::online();
  app().im_user = "ada";
  app().unread_count = 2;
  app().last_message = "see you at eight";
  const Buffer buf = draw(120, 40);
  // Inner 116 columns: the tabs up to 记账 fit around the current one.
  EXPECT_EQ(buf.row_text(4), framed("▢ 待办3  ◇ 思考 ▣ 笔记1  ✂ 碎碎念 ⛓ 链接 ▦ 日记 ▧ 图片 ▥ 单词 "
                                    "▶ 视频 ♪ 声音 ✦ 提示词 ≋ Feed ▤ 书籍 "
                                    "▢ 论文 $ 记账›",
                                    120));
  EXPECT_EQ(style_runs(buf, 4, 18, 26), "▣ 笔记1 {fg=White bg=Rgb(58,24,44) +BOLD}");
  // List of 60 columns, a gap, the preview of 55 with its title; the list has no status column.
  EXPECT_EQ(style_runs(buf, 5, 2, 3), "─{" + muted + "}");
  // The list is 60 wide from column 2, and its padding leaves 58 columns. The columns after the
  // title take 20 + 12 + 12 plus 3 spacing columns, which is 47, so the title gets 58 - 47 = 11.
  // Columns 61 and 62 are the right padding and the gap, and the preview's border starts at 63.
  EXPECT_EQ(cells_text(buf, 6, 0, 64), "   " + cell("Title", 11) + " " + cell("Content", 20) + " " +
                                           cell("Due", 12) + " " + cell("Created", 12) + "  " +
                                           "│");
  EXPECT_EQ(cells_text(buf, 6, 117, 120), "│  ");
  EXPECT_EQ(style_runs(buf, 5, 63, 74),
            "╭{" + accent + "}| Preview {" + accent + " +BOLD}|─{" + accent + "}");
  EXPECT_EQ(style_runs(buf, 10, 62, 63), " {}");  // the gap column
  EXPECT_EQ(cells_text(buf, 7, 0, 35), "   " + cell("Ideas", 11) + " " + cell("first idea", 20));
  // The dashboard band and the status bar with every segment.
  EXPECT_EQ(cells_text(buf, 33, 0, 9), "  ╭ Today");
  EXPECT_EQ(
      buf.row_text(38),
      framed("● Online │ ada │ ✉ 2 │ see you at eight │ j/k Scroll | ← Close | Tab Focus | q Quit",
             120));
  // With no status message set, the last row stays blank.
  EXPECT_EQ(buf.row_text(39), spaces(120));
}

// Height 22 still fits the dashboard, which starts at row 15. Height 21 drops it, and the list
// then reaches the status bar.
TEST_F(FrameTest, LayoutSwitchAt60x22And60x21) {
  app().focus = Focus::Tabs;
  app().current_tab = 5;
  const Buffer tall = draw(60, 22);
  EXPECT_EQ(tall.row_text(4), framed("‹▣ 笔记1  ✂ 碎碎念 ⛓ 链接 ▦ 日记 ▧ 图片 ▥ 单词 ▶ 视频›", 60));
  EXPECT_EQ(style_runs(tall, 4, 2, 3), "‹{" + muted + "}");
  // While the tab bar has the focus, its current tab is black on the accent, not the unfocused
  // current-tab style seen in Snapshot80x24.
  EXPECT_EQ(style_runs(tall, 4, 28, 34), "▦ 日记{fg=Black bg=Rgb(236,72,153) +BOLD}");
  EXPECT_EQ(style_runs(tall, 4, 21, 23), "⛓ {" + secondary + " bg=Rgb(17,27,48)}");
  EXPECT_EQ(cells_text(tall, 15, 0, 9), "  ╭ Today");
  EXPECT_EQ(tall.row_text(20),
            framed("● Offline │ ←→ Switch | Enter List | Tab Focus | / Quick", 60));

  const Buffer short_ = draw(60, 21);
  EXPECT_EQ(short_.row_text(4), tall.row_text(4));
  EXPECT_EQ(short_.row_text(5), spaces(60));  // the tab bar's second row
  EXPECT_EQ(short_.row_text(6),
            "  " + repeat("─", 56) + "  ");  // the list's top rule, no dashboard
  // No row between the list and the status bar carries the dashboard's "Today" title.
  for (std::uint16_t y = 7; y < 18; ++y)
    EXPECT_EQ(short_.row_text(y).find("Today"), std::string::npos) << y;
  EXPECT_EQ(cells_text(short_, 19, 0, 11), "  ● Offline");
}

// Tab 17 is the last entry. Tab 30 lies past the table, and the first tab is then drawn as the
// current one.
TEST_F(FrameTest, TabCountsAndATabIndexOutsideTheTable) {
  // "todo" is neither an English name nor an alias: it counts for Other.
  set_items({item("f1", "todo", "Lower case", "Todo", shanghai(2025, 3, 10, 9, 0)),
             item("f2", "闪念", "Alias", "Todo", shanghai(2025, 3, 10, 9, 0))});
  app().current_tab = 17;
  const Buffer last = draw(60, 22);
  // Only 其他 shows a count here. The 闪念 row shows up as 思考1 in the row drawn below.
  EXPECT_EQ(last.row_text(4), framed("‹≋ Feed ▤ 书籍 ▢ 论文 $ 记账 ❝ 慧语 ▸ 分组 · 其他1 ", 60));
  app().current_tab = 30;
  const Buffer wrapped = draw(60, 22);
  EXPECT_EQ(wrapped.row_text(4),
            framed("▢ 待办 ◇ 思考1  ▣ 笔记 ✂ 碎碎念 ⛓ 链接 ▦ 日记 ▧ 图片›", 60));
  EXPECT_EQ(style_runs(wrapped, 4, 2, 8), "▢ 待办{fg=White bg=Rgb(58,24,44) +BOLD}");
}

TEST_F(FrameTest, HintsFollowFocusAndMode) {
  struct Case {
    AppMode mode;
    Focus focus;
    std::string hint;
  };
  const std::vector<Case> cases = {
      {AppMode::Browse, Focus::QuickAdd, "Enter Add | Esc Blur | Tab Focus | q Quit"},
      {AppMode::Browse, Focus::Tabs, "←→ Switch | Enter List | Tab Focus | / Quick Add | q Quit"},
      {AppMode::Browse, Focus::List,
       "↑↓ Navigate | → Preview | i Write | x Check | n New | e Edit | d Delete | c Copy | Tab "
       "Focus | / Quick Add "
       "| q Quit"},
      {AppMode::Browse, Focus::Preview, "j/k Scroll | ← Close | Tab Focus | q Quit"},
      {AppMode::Create, Focus::List,
       "x Check | n New | e Edit | d Delete | c Copy | ←→ Switch | q Quit"},
      {AppMode::Edit, Focus::QuickAdd,
       "x Check | n New | e Edit | d Delete | c Copy | ←→ Switch | q Quit"},
      {AppMode::ContentOnly, Focus::Tabs,
       "x Check | n New | e Edit | d Delete | c Copy | ←→ Switch | q Quit"},
  };
  // status_hint is checked on its own first and then in a drawn frame. At 200 columns the longest
  // hint fits, so the whole status row can be compared.
  for (const Case& c : cases) {
    EXPECT_EQ(status_hint(c.mode, c.focus), c.hint);
    if (c.mode == AppMode::ContentOnly) continue;  // the writing mode covers the whole screen
    app().mode = c.mode;
    app().focus = c.focus;
    EXPECT_EQ(draw(200, 24).row_text(22), framed("● Offline │ " + c.hint, 200));
  }
}

// The "›" prompt appears only with focus on quick add, no popup open and the Browse mode. The
// other states show the "/" prompt and the placeholder.
TEST_F(FrameTest, QuickAddLineTakesTheFocusOnlyOnTheBrowseScreen) {
  app().focus = Focus::QuickAdd;
  EXPECT_EQ(cells_text(draw(80, 24), 2, 0, 5), "  ›  ");
  app().show_new_popup = true;
  EXPECT_EQ(cells_text(draw(80, 24), 2, 0, 6), "  /  Q");
  app().show_new_popup = false;
  app().mode = AppMode::Edit;
  EXPECT_EQ(cells_text(draw(80, 24), 2, 0, 6), "  /  Q");
}

TEST_F(FrameTest, NoRowLooksSelectedUnlessTheListHasTheKeys) {
  const std::string selected = "Pay{" + accent + " +BOLD|CROSSED_OUT}";
  EXPECT_EQ(style_runs(draw(80, 24), 7, 7, 10), selected);
  // Each change is applied alone, and all four fields are reset afterwards, so the next change
  // starts from a list that holds the keys.
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { app().focus = Focus::Tabs; }, [&] { app().show_delete_confirm = true; },
           [&] { app().mode = AppMode::Edit; }, [&] { app().show_edit_popup = true; }}) {
    change();
    // Without the keys, the selected row keeps bold and crossed-out but loses the accent colour.
    EXPECT_EQ(style_runs(draw(80, 24), 7, 7, 10), "Pay{" + secondary + " +BOLD|CROSSED_OUT}");
    app().focus = Focus::List;
    app().show_delete_confirm = false;
    app().mode = AppMode::Browse;
    app().show_edit_popup = false;
  }
  // With focus on the list and nothing selected the first row is drawn selected.
  app().list_state.selected.reset();
  EXPECT_EQ(style_runs(draw(80, 24), 7, 7, 10), selected);
}

TEST_F(FrameTest, ToggleFlashBlinksThenEnds) {
  const auto at = time_.monotonic;
  // Puts a flash marker on Pay rent, the selected row, backdated by `elapsed_ms`, then draws and
  // returns the title's style.
  const auto title_style = [&](int elapsed_ms) {
    app().recent_change = app::RecentChange{.id = app().list.items()[1].id,
                                            .at = at - std::chrono::milliseconds(elapsed_ms),
                                            .done = true};
    return style_runs(draw(80, 24), 7, 7, 10);
  };
  EXPECT_EQ(title_style(100), "Pay{" + accent + " +BOLD|CROSSED_OUT}");
  EXPECT_TRUE(app().recent_change.has_value());
  EXPECT_EQ(title_style(150), "Pay{fg=Rgb(52,211,153) +BOLD|CROSSED_OUT}");
  EXPECT_TRUE(app().recent_change.has_value());
  // At 361 ms the flash is over: the accent is back, and this draw has removed the marker.
  EXPECT_EQ(title_style(361), "Pay{" + accent + " +BOLD|CROSSED_OUT}");
  EXPECT_FALSE(app().recent_change.has_value());
  // Not the selected row: the marker stays for a later frame.
  app().recent_change = app::RecentChange{
      .id = app().list.items()[0].id, .at = at - std::chrono::seconds(5), .done = true};
  draw(80, 24);
  EXPECT_TRUE(app().recent_change.has_value());
}

// The run loop draws only when the App changed or the screen says its last frame is due again:
// until then a frame drawn at any moment looks the same; at that moment it moves.
TEST_F(FrameTest, AFrameLooksTheSameUntilItsRedrawIsDue) {
  // A frame's look is every row's style runs, so changes in text, colour or modifier all count.
  const auto look = [](const Buffer& buf) {
    std::vector<std::string> rows;
    for (std::uint16_t y = 0; y < buf.area().height; ++y) rows.push_back(style_runs(buf, y));
    return rows;
  };
  // Moves the wall and monotonic clocks forward together by `after_ms` from a shared base, then
  // draws.
  const auto draw_at = [&](std::uint16_t width, std::uint16_t height, std::int64_t after_ms) {
    time_ = {.wall_ms = 1'000'050 + after_ms,
             .monotonic = std::chrono::steady_clock::time_point(std::chrono::hours(1)) +
                          std::chrono::milliseconds(after_ms)};
    return look(draw(width, height));
  };
  const std::vector<BoardListRow> items = app().list.items();
  const struct {
    std::string name;
    std::uint16_t width, height;
    std::function<void()> set_up;
    std::int64_t due_ms;  // after the first frame
  } cases[] = {
      {"a list, nothing moves", 80, 21, [] {}, 1000},
      // Shimmer, glyph and message steps of 260, 1400 and 2400 ms: 90, 450 and 1650 ms past.
      {"the dashboard's banner", 80, 24, [] {}, 170},
      {"the Todo tab's empty state: its spinner, 220 ms steps, 150 ms past", 80, 21,
       [&] { set_items({items[2]}); }, 70},
      {"the all-clear wave, 180 ms steps, 150 ms past", 120, 21,
       [&] {
         app().show_preview = true;
         set_items({items[1], items[3]});
         app().selected_id.reset();
       },
       30},
      {"the toggle flash, 70 ms steps, 100 ms past", 80, 21,
       [&] {
         app().recent_change =
             app::RecentChange{.id = items[1].id,
                               .at = std::chrono::steady_clock::time_point(std::chrono::hours(1)) -
                                     std::chrono::milliseconds(100),
                               .done = true};
       },
       40},
      {"the writing screen hides the moving dashboard", 80, 24,
       [&] {
         app().editing_id = items[0].id;
         app().mode = AppMode::ContentOnly;
       },
       1000},
  };
  // Each case first resets mode, preview, flash marker and items, so the cases do not depend on
  // their order.
  for (const auto& c : cases) {
    app().mode = AppMode::Browse;
    app().show_preview = false;
    app().recent_change.reset();
    set_items(items);
    c.set_up();
    const auto first = draw_at(c.width, c.height, 0);
    // redraw_due is taken relative to the first frame's monotonic time.
    EXPECT_EQ(screen_.redraw_due() - time_.monotonic, std::chrono::milliseconds(c.due_ms))
        << c.name;
    for (std::int64_t after = 1; after < c.due_ms; after += 7)
      EXPECT_EQ(draw_at(c.width, c.height, after), first) << c.name << " after " << after;
    EXPECT_EQ(draw_at(c.width, c.height, c.due_ms - 1), first) << c.name;
    // A deadline of 1000 ms marks a screen with nothing moving, so no change is expected at that
    // deadline.
    if (c.due_ms < 1000) {
      EXPECT_NE(draw_at(c.width, c.height, c.due_ms), first) << c.name;
    }
  }
}

TEST_F(FrameTest, EmptyTodoTabShowsItsStateAndNoPreview) {
  app().show_preview = true;
  set_items({item("e1", "Note", "Ideas", "Todo", shanghai(2025, 3, 9, 20, 0))});
  const Buffer buf = draw(80, 24);
  // The list area is the left 52 %: the empty state there, nothing right of it.
  EXPECT_NE(buf.row_text(7).find("No todos for today"), std::string::npos);
  for (std::uint16_t y = 5; y < 17; ++y) EXPECT_EQ(cells_text(buf, y, 42, 80), spaces(38)) << y;
  // The empty state's border is muted because draw_todo_empty_state draws its panel as unfocused.
  EXPECT_EQ(style_runs(buf, 5, 2, 3), "─{" + muted + "}");
}

TEST_F(FrameTest, PreviewStatesOnTheTodoTab) {
  app().show_preview = true;
  // A preview and a selected id: the Markdown.
  EXPECT_NE(draw(120, 40).row_text(6).find("Pay rent"), std::string::npos);
  // A preview but no selected id, and only a done to-do today: all clear.
  app().selected_id.reset();
  // Only the done to-do and the alias row are kept. The selection is cleared again after
  // set_items, which may have set a new one.
  set_items({app().list.items()[1], app().list.items()[3]});
  app().selected_id.reset();
  EXPECT_NE(draw(120, 40).row_text(6).find("All clear today"), std::string::npos);
  // No preview at all: the instruction.
  app().preview.reset();
  EXPECT_NE(draw(120, 40).row_text(6).find("Select an item"), std::string::npos);
}

// Sizes down to 0x0 must leave every cell blank rather than draw part of a layout.
TEST_F(FrameTest, TinyScreensDrawNothingAndDoNotFail) {
  for (const auto& [width, height] :
       {std::pair<std::uint16_t, std::uint16_t>{4, 2}, {4, 30}, {80, 1}, {0, 0}, {1, 1}}) {
    const Buffer buf = draw(width, height);
    for (std::uint16_t y = 0; y < height; ++y)
      EXPECT_EQ(buf.row_text(y), spaces(width)) << width << "x" << height;
  }
}

TEST_F(FrameTest, EveryReloadFromTheStoreShows) {
  store("Water plants", welk_core::entity::BoardDataType::Todo, shanghai(2025, 3, 10, 9, 0));
  app::reload_items(app());
  EXPECT_EQ(cells_text(draw(80, 24), 7, 7, 19), "Water plants");
  EXPECT_EQ(cells_text(draw(80, 24), 4, 2, 10), "▢ 待办1 ");
  store("Feed cat", welk_core::entity::BoardDataType::Todo, shanghai(2025, 3, 10, 10, 0));
  app::reload_items(app());
  const Buffer buf = draw(80, 24);
  // The row stored at 10:00 is listed above the one stored at 9:00.
  EXPECT_EQ(cells_text(buf, 7, 7, 15), "Feed cat");
  EXPECT_EQ(cells_text(buf, 8, 7, 19), "Water plants");
  EXPECT_EQ(cells_text(buf, 4, 2, 10), "▢ 待办2 ");
}

TEST_F(FrameTest, WhatIsKeptNeverChangesTheScreen) {
  app().show_preview = true;
  // `kept` is drawn with screen_, which holds state from earlier frames. `buf` is drawn with a new
  // Screen from the same App and time, and both the text and the styles must match.
  const auto same_as_fresh = [&](std::uint16_t width, std::uint16_t height) {
    const Buffer kept = draw(width, height);
    Screen fresh;
    Buffer buf({0, 0, width, height});
    fresh.draw(buf, app(), time_);
    EXPECT_EQ(kept.text_lines(), buf.text_lines());
    for (std::uint16_t y = 0; y < height; ++y)
      EXPECT_EQ(style_runs(kept, y), style_runs(buf, y)) << y;
  };
  same_as_fresh(120, 40);
  // A reload, a new day, another tab, a changed setting, another preview text.
  BoardListRow later = app().list.items()[0];
  later.title = "Buy oat milk";
  later.updated_at += 60;
  set_items({later, app().list.items()[1], app().list.items()[2], app().list.items()[3]});
  same_as_fresh(120, 40);
  // Moving now_ to the next morning shifts every relative date.
  now_ = shanghai(2025, 3, 11, 9, 0);
  same_as_fresh(120, 40);
  app().done_to_bottom = true;
  same_as_fresh(120, 40);
  app::next_tab(app());
  app::next_tab(app());
  same_as_fresh(120, 40);
  app().preview = "# Other\n\ntext";
  // The last comparison also changes the size, from 120x40 to 80x24.
  same_as_fresh(80, 24);
}

}  // namespace
}  // namespace vesk::tui::ui
