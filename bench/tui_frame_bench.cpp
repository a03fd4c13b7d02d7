// One 200x60 frame of the terminal toolkit holding a 10,000-row table in a rounded block: drawn
// into the cell buffer, diffed against the previous frame and written to /dev/null, while the
// selection moves. The floor is writing one full 200x60 frame of plain text to /dev/null the way
// the terminal writes a first frame: 60 rows of 200 characters drawn as a paragraph into a blank
// buffer, every cell encoded and written at once. For reference, the bytes alone: 60
// cursor-positioned rows built as one string and written.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/bench_result.hpp"
#include "gant/tui/block.hpp"
#include "gant/tui/buffer.hpp"
#include "gant/tui/fd_write.hpp"
#include "gant/tui/frame_encoder.hpp"
#include "gant/tui/paragraph.hpp"
#include "gant/tui/table.hpp"

namespace {

using namespace gant::tui;
using Clock = std::chrono::steady_clock;

// The frame is 200 * 60 = 12,000 cells.
constexpr std::uint16_t kWidth = 200, kHeight = 60;
// There are far more rows than fit in the 60-row frame, so the table draws only a window of them.
constexpr std::size_t kRows = 10'000;
constexpr TermColor kPink = TermColor::rgb(0xEC, 0x48, 0x99);
constexpr TermColor kGray = TermColor::rgb(0x6B, 0x72, 0x80);
constexpr TermColor kMuted = TermColor::rgb(0x4B, 0x55, 0x63);

// A cell is a single line made of one styled span.
StyledLine cell(std::string text, TextStyle style) { return {.spans = {{std::move(text), style}}}; }

// A selected row gets pink bold on every cell, replacing each cell's own style. For i = 30 the
// date columns read 30 % 12 + 1 = 7 and 30 % 28 + 1 = 3, and the time reads 06:30.
TableRow item_row(std::size_t i, bool selected) {
  const auto pick = [&](TextStyle normal) {
    return selected ? TextStyle{.fg = kPink, .add_modifier = TextModifier::Bold} : normal;
  };
  return {.cells = {
              cell(i % 3 == 0 ? "\xE2\x9C\x94" : "\xE2\x97\x8B", pick({.fg = kGray})),
              cell(fmt::format("Item {:05} \xE5\xBE\x85\xE5\x8A\x9E title text", i),
                   pick({.fg = TermColor{TermColor::White}, .add_modifier = TextModifier::Bold})),
              cell("A one-line summary of the item's Markdown content, cut by the column",
                   pick({.fg = kGray})),
              cell(fmt::format("\xE5\x91\xA8\xE4\xB8\x89 {:02}-{:02}", i % 12 + 1, i % 28 + 1),
                   pick({.fg = kMuted})),
              cell(fmt::format("{:02}:{:02}", i % 24, i % 60), pick({.fg = kGray})),
          }};
}

// The table, its selection and the block are kept across frames. Only select changes them, so
// unchanged frames draw identical cells.
struct Screen {
  Table table;
  SelectionState state;
  Block block{.borders = Borders::All,
              .border_type = BorderType::Rounded,
              .border_style = {.fg = kPink},
              .title = {.spans = {{" Items ", {.fg = kPink, .add_modifier = TextModifier::Bold}}}},
              .padding = Margin{1, 1, 0, 0}};

  Screen() {
    // The columns are a fixed 3 for the mark, at most 60 for the title, at least 20 for the
    // content, and 12 each for the two times.
    table.widths = {Constraint::length(3), Constraint::max(60), Constraint::min(20),
                    Constraint::length(12), Constraint::length(12)};
    table.header = TableRow{.cells = {cell("\xE2\x97\x8F", {}), cell("Title", {}),
                                      cell("Content", {}), cell("Start", {}), cell("Created", {})},
                            .style = {.fg = kGray, .add_modifier = TextModifier::Dim}};
    for (std::size_t i = 0; i < kRows; ++i) table.rows.push_back(item_row(i, false));
    // Every row starts unselected, and this marks row 0.
    select(0);
  }
  void select(std::size_t row) {
    // The previously selected row is restored to its normal style first, so at most one row
    // carries the selected style. state.selected is updated only after that, because this line
    // reads the old value. row must be below kRows.
    if (state.selected) table.rows[*state.selected] = item_row(*state.selected, false);
    table.rows[row] = item_row(row, true);
    state.selected = row;
  }
  void draw(Buffer& buf) {
    block.render(buf.area(), buf);
    // The block draws over the whole area, and the table gets only the inner area left after the
    // borders and padding.
    table.render(block.inner(buf.area()), buf, state);
  }
};

// Two buffers alternate. Each frame is drawn fresh into current and diffed against previous, and
// the swap makes it the baseline for the next frame.
struct Pipeline {
  int devnull = open("/dev/null", O_WRONLY);
  Buffer current{{0, 0, kWidth, kHeight}};
  Buffer previous{{0, 0, kWidth, kHeight}};
  std::string out;

  // One frame as the terminal draws it; returns the bytes written.
  std::size_t frame(Screen& screen) {
    // Clearing out first means the size returned counts only this frame's bytes.
    out.clear();
    current.reset();
    screen.draw(current);
    encode_diff(current, previous, out);
    // An empty diff skips the write entirely, so an idle frame reaches no write call.
    if (!out.empty()) (void)write_all(devnull, out);
    // Swapping avoids copying the 12,000 cells of the frame.
    std::swap(current, previous);
    return out.size();
  }
  // Rows the last frame rewrote.
  std::size_t rows_changed(Screen& screen) {
    current.reset();
    screen.draw(current);
    std::set<std::uint16_t> rows;
    for (const CellUpdate& u : current.diff(previous)) rows.insert(u.y);
    return rows.size();
  }
};

template <class F>
double best_microseconds(int runs, int per_run, F&& f) {
  // Each run's total is divided by per_run, and the minimum across runs is kept, which drops runs
  // slowed by other load.
  double best = 1e18;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < per_run; ++i) f(i);
    const std::chrono::duration<double, std::micro> took = Clock::now() - start;
    best = std::min(best, took.count() / per_run);
  }
  return best;
}

}  // namespace

int main() {
  Screen screen;
  Pipeline pipe;
  // The first frame diffs against a blank buffer and writes everything. After it, previous holds
  // the screen, so the later frames measure steady state.
  for (int i = 0; i < 50; ++i) pipe.frame(screen);  // warm

  const std::size_t idle_bytes = pipe.frame(screen);
  screen.select(1);
  const std::size_t rows_moved = pipe.rows_changed(screen);
  const std::size_t move_bytes = pipe.frame(screen);

  const double idle = best_microseconds(5, 400, [&](int) { pipe.frame(screen); });
  const double move = best_microseconds(5, 400, [&](int i) {
    // Alternating between 10 and 11 keeps the selection in view, so each frame restyles two rows
    // without scrolling.
    screen.select(static_cast<std::size_t>(10 + i % 2));  // within the view
    pipe.frame(screen);
  });
  std::size_t next = 0;
  const double scroll = best_microseconds(5, 400, [&](int) {
    // next wraps at kRows. Once the selection passes the visible rows, the view shifts every frame
    // and most rows are redrawn.
    screen.select(next = (next + 1) % kRows);  // holding Down: the view scrolls every frame
    pipe.frame(screen);
  });

  // The floor: a full frame of plain text written to /dev/null.
  const std::string text_row(kWidth, 'x');
  Paragraph page;
  for (std::uint16_t y = 0; y < kHeight; ++y)
    page.text.lines.push_back({.spans = {{text_row, {}}}});
  // blank is never drawn into, so every run diffs the whole page against it and encodes all cells,
  // as a first frame would.
  const Buffer blank({0, 0, kWidth, kHeight});
  Buffer full = blank;
  std::string full_bytes;
  const double floor = best_microseconds(5, 400, [&](int) {
    full_bytes.clear();
    full.reset();
    page.render(full.area(), full);
    encode_diff(full, blank, full_bytes);
    (void)write_all(pipe.devnull, full_bytes);
  });
  std::string plain;
  // The bytes are a row-positioning escape plus 200 x's per row. That is 9 rows at 6 bytes of
  // escape, 51 rows at 7 bytes, and 12,000 characters, which comes to 12,411 bytes.
  const double bytes_only = best_microseconds(5, 400, [&](int) {
    plain.clear();
    for (std::uint16_t y = 0; y < kHeight; ++y) {
      plain += fmt::format("\x1b[{};1H", y + 1);
      plain += text_row;
    }
    (void)write_all(pipe.devnull, plain);
  });

  fmt::print(
      "tui_frame_bench: {}x{} frame, {}-row table in a rounded block, to /dev/null (best run)\n",
      kWidth, kHeight, kRows);
  fmt::print("  plain-text full frame (floor):   {:8.2f} us, {} bytes\n", floor, full_bytes.size());
  fmt::print("  its bytes alone, prebuilt rows:  {:8.2f} us, {} bytes (reference)\n", bytes_only,
             plain.size());
  fmt::print(
      "  idle frame:                      {:8.2f} us   {:5.2f}x the floor, {} bytes (target 0)\n",
      idle, idle / floor, idle_bytes);
  fmt::print(
      "  selection move in view:          {:8.2f} us   {:5.2f}x the floor (target under 3), {} "
      "bytes, {} rows "
      "rewritten (target at most 2)\n",
      move, move / floor, move_bytes, rows_moved);
  fmt::print("  selection move scrolling:        {:8.2f} us   {:5.2f}x the floor\n", scroll,
             scroll / floor);
  fmt::print("  selection move in view against the bytes alone: {:.1f}x\n", move / bytes_only);
  // The targets are 0 bytes for an idle frame, a move in view under 3x the floor, and at most 2
  // rows rewritten.
  bench_result("frame: idle frame bytes", fmt::format("{}", idle_bytes), "0", idle_bytes == 0);
  bench_result("frame: selection move in view / full frame", fmt::format("{:.2f}x", move / floor),
               "< 3x", move / floor < 3);
  bench_result("frame: rows rewritten by a selection move", fmt::format("{}", rows_moved), "<= 2",
               rows_moved <= 2);
  return 0;
}
