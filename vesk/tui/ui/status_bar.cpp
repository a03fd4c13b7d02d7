/*
 * Builds the status bar's single styled line from an ImSummary. The connection segment comes
 * first, then the unread count and the start of the last message when present, then the key hint.
 * Each segment after the first is preceded by push_separator. draw_status_bar renders that line as
 * a paragraph. draw_status_message renders a plain notice in secondary colour on a row of its own.
 */
#include "vesk/tui/ui/status_bar.hpp"

#include <fmt/core.h>

#include "gant/tui/paragraph.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

namespace {

using gant::tui::StyledLine;
using Kind = welk_core::im_core::ConnectionStatus::Kind;

// Three spans, a plain space, a muted bar and a plain space, so only the bar is coloured; the
// tests expect exactly these three.
void push_separator(StyledLine& line) {
  line.spans.push_back({" ", {}});
  line.spans.push_back({"│", fg(palette::muted)});
  line.spans.push_back({" ", {}});
}

void push_connection(StyledLine& line, const ImSummary& im) {
  // Stored changes are what Online promises: while some wait for the board, that comes first.
  if (im.board_backlog > 0) {
    line.spans.push_back({"◐", fg(palette::warning)});
    line.spans.push_back({fmt::format(" Board busy: {} {} waiting", im.board_backlog,
                                      im.board_backlog == 1 ? "change" : "changes"),
                          fg(palette::warning)});
    return;
  }
  switch (im.status.kind) {
    case Kind::Offline:
      line.spans.push_back({"●", fg(palette::muted)});
      line.spans.push_back({" Offline", fg(palette::muted)});
      return;
    case Kind::Connecting:
      line.spans.push_back({"◐", fg(palette::progress)});
      line.spans.push_back({" Connecting...", fg(palette::secondary)});
      return;
    case Kind::Online:
      line.spans.push_back({"●", fg(palette::success)});
      line.spans.push_back({" Online ", fg(palette::success)});
      line.spans.push_back({"│", fg(palette::muted)});
      line.spans.push_back({" ", {}});
      // Without a known user the name reads "unknown".
      line.spans.push_back({im.user.value_or("unknown"), fg_bold(palette::white)});
      return;
    case Kind::Stopping:
      line.spans.push_back({"◑", fg(palette::warning)});
      line.spans.push_back({" Stopping...", fg(palette::secondary)});
      return;
    case Kind::Elsewhere:
      line.spans.push_back({"●", fg(palette::info)});
      // Elsewhere and Error take their wording from status.to_string(); a failure "broker gone"
      // shows as " Error: broker gone" in the error colour.
      line.spans.push_back({" " + im.status.to_string(), fg(palette::secondary)});
      return;
    case Kind::Error:
      line.spans.push_back({"●", fg(palette::error)});
      line.spans.push_back({" " + im.status.to_string(), fg(palette::error)});
      return;
  }
}

}  // namespace

StyledLine build_status_line(const ImSummary& im, std::string_view hint) {
  StyledLine line;
  push_connection(line, im);
  // Zero unread leaves the mail segment out, separator included.
  if (im.unread > 0) {
    push_separator(line);
    line.spans.push_back({"✉", fg(palette::info)});
    line.spans.push_back({fmt::format(" {}", im.unread), fg(palette::secondary)});
  }
  if (im.last_message) {
    push_separator(line);
    // Cut to 30 characters by first_chars, which counts characters, not bytes, so a multibyte
    // preview is never split inside a character.
    line.spans.push_back({std::string(app::first_chars(*im.last_message, 30)), fg(palette::muted)});
  }
  push_separator(line);
  // The hint always closes the line, dimmed, even when it is empty.
  line.spans.push_back(
      {std::string(hint), {.fg = palette::secondary, .add_modifier = TextModifier::Dim}});
  return line;
}

void draw_status_bar(gant::tui::Buffer& buf, const gant::tui::Rect& area, const ImSummary& im,
                     std::string_view hint) {
  const gant::tui::Paragraph bar{.text = {.lines = {build_status_line(im, hint)}},
                                 .style = fg(palette::secondary)};
  bar.render(area, buf);
}

void draw_status_message(gant::tui::Buffer& buf, const gant::tui::Rect& row,
                         std::string_view message) {
  const gant::tui::Paragraph line{
      .text = {.lines = {{.spans = {{std::string(message), fg(palette::secondary)}}}}}};
  line.render(row, buf);
}

}  // namespace vesk::tui::ui
