/*
 * Checks build_status_line span by span: one case for each connection kind, with and without a
 * user, the board backlog overriding the status, and the unread and last-message segments.
 * Expected styles are written as literal RGB values rather than palette names, so these tests also
 * pin the palette's colours. Every expectation ends with the separator and "q Quit" hint that
 * with_hint appends.
 */
#include "vesk/tui/ui/status_bar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {
namespace {

using gant::tui::StyledSpan;
using welk_core::im_core::ConnectionStatus;

// These literal colours must match palette::muted and palette::secondary for the span comparisons
// to succeed.
const TextStyle muted = {.fg = TermColor::rgb(0x4B, 0x55, 0x63)};
const TextStyle secondary = {.fg = TermColor::rgb(0x6B, 0x72, 0x80)};
const TextStyle hint_style = {.fg = TermColor::rgb(0x6B, 0x72, 0x80),
                              .add_modifier = TextModifier::Dim};

// Appends what build_status_line always ends with: the separator spans and the hint, here "q Quit"
// in the dimmed secondary style.
std::vector<StyledSpan> with_hint(std::vector<StyledSpan> spans) {
  spans.insert(spans.end(), {{" ", {}}, {"│", muted}, {" ", {}}, {"q Quit", hint_style}});
  return spans;
}

TEST(StatusLine, ShowsEachConnectionStatus) {
  const TextStyle green = {.fg = TermColor::rgb(0x34, 0xD3, 0x99)};
  struct Case {
    ImSummary im;
    std::vector<StyledSpan> spans;
  };
  // The two backlog cases show the backlog replacing the status whatever its kind, Online or
  // Connecting, and switch between "change" for 1 and "changes" for 42.
  const std::vector<Case> cases = {
      {{.status = ConnectionStatus::offline()}, {{"●", muted}, {" Offline", muted}}},
      {{.status = ConnectionStatus::connecting()},
       {{"◐", {.fg = TermColor::rgb(0xFA, 0xCC, 0x15)}}, {" Connecting...", secondary}}},
      {{.status = ConnectionStatus::online(), .user = "ada"},
       {{"●", green},
        {" Online ", green},
        {"│", muted},
        {" ", {}},
        {"ada", fg_bold(palette::white)}}},
      {{.status = ConnectionStatus::online()},
       {{"●", green},
        {" Online ", green},
        {"│", muted},
        {" ", {}},
        {"unknown", fg_bold(palette::white)}}},
      {{.status = ConnectionStatus::stopping()},
       {{"◑", {.fg = TermColor::rgb(0xFB, 0x92, 0x3C)}}, {" Stopping...", secondary}}},
      {{.status = ConnectionStatus::elsewhere()},
       {{"●", {.fg = TermColor::rgb(0x22, 0xD3, 0xEE)}},
        {" Synced by another vesk run", secondary}}},
      {{.status = ConnectionStatus::online(), .board_backlog = 42},
       {{"◐", {.fg = TermColor::rgb(0xFB, 0x92, 0x3C)}},
        {" Board busy: 42 changes waiting", {.fg = TermColor::rgb(0xFB, 0x92, 0x3C)}}}},
      {{.status = ConnectionStatus::connecting(), .board_backlog = 1},
       {{"◐", {.fg = TermColor::rgb(0xFB, 0x92, 0x3C)}},
        {" Board busy: 1 change waiting", {.fg = TermColor::rgb(0xFB, 0x92, 0x3C)}}}},
      {{.status = ConnectionStatus::failed("broker gone")},
       {{"●", {.fg = TermColor::rgb(0xF8, 0x71, 0x71)}},
        {" Error: broker gone", {.fg = TermColor::rgb(0xF8, 0x71, 0x71)}}}},
  };
  // The status text is streamed on failure so the failing case can be told apart.
  for (const Case& c : cases) {
    EXPECT_EQ(build_status_line(c.im, "q Quit").spans, with_hint(c.spans))
        << c.im.status.to_string();
  }
}

TEST(StatusLine, UnreadAndLastMessageSegments) {
  ImSummary im{.status = ConnectionStatus::offline()};
  // With no unread mail the mail segment is absent, and the 40-letter message is cut to its first
  // 30 letters.
  im.unread = 0;
  im.last_message = std::string(40, 'a');
  const std::vector<StyledSpan> offline = {{"●", muted}, {" Offline", muted}};
  auto expected = offline;
  expected.insert(expected.end(),
                  {{" ", {}}, {"│", muted}, {" ", {}}, {std::string(30, 'a'), muted}});
  EXPECT_EQ(build_status_line(im, "q Quit").spans, with_hint(expected));

  im.unread = 7;
  // 32 three-byte characters, 96 bytes; the expected preview keeps 30 characters (90 bytes),
  // showing the cut counts characters, not bytes. With unread at 7, the mail segment comes before
  // the preview.
  im.last_message =
      "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十超出";  // 32 characters
  expected = offline;
  expected.insert(expected.end(),
                  {{" ", {}},
                   {"│", muted},
                   {" ", {}},
                   {"✉", {.fg = TermColor::rgb(0x22, 0xD3, 0xEE)}},
                   {" 7", secondary},
                   {" ", {}},
                   {"│", muted},
                   {" ", {}},
                   {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", muted}});
  EXPECT_EQ(build_status_line(im, "q Quit").spans, with_hint(expected));
}

}  // namespace
}  // namespace vesk::tui::ui
