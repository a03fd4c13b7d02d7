#include "vesk/tui/run_loop.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gant/tui/private_mode.hpp"
#include "gant/tui/raw_mode.hpp"
#include "gant/tui/terminal.hpp"
#include "gant/tui/terminal_input.hpp"
#include "vesk/config/config.hpp"
#include "vesk/config/config_files.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/app/item_operations.hpp"
#include "vesk/tui/app/key_dispatch.hpp"
#include "vesk/tui/board_sync_setup.hpp"
#include "vesk/tui/im_notices.hpp"
#include "vesk/tui/im_service_link.hpp"
#include "vesk/tui/terminal_signals.hpp"
#include "vesk/tui/ui/frame.hpp"
#include "vesk/tui/unsaved_recovery.hpp"
#include "welk_core/im_core/connection_error_report.hpp"

namespace vesk::tui {
namespace {

using config::Config;
using welk_core::core::DatabaseHandle;
using welk_core::im_core::ImEventChannel;

// Input that keeps coming (a held key, a paste into a terminal that does not mark pastes) is
// handled without a frame in between for at most this long, so the screen still follows it.
constexpr std::chrono::milliseconds longest_input_round{50};
// Input read but not yet handled stays within this many events: beyond it the terminal is not
// read, so a busy round makes the terminal wait instead of memory grow.
constexpr std::size_t waiting_bound = 256;
// The longest a round waits for input: what else may change the screen (IM events, other
// programs' writes, a resize, a continue) is looked at this often, each look costing little.
constexpr std::chrono::milliseconds round_interval{16};

std::string failed(std::string_view step, const std::string& cause) {
  return fmt::format("Failed to {}: {}", step, cause);
}

// The event loop's connection errors go to the log while the screen is held.
class ConnectionErrorsToLog {
 public:
  ConnectionErrorsToLog() { welk_core::im_core::set_connection_errors_to_log(true); }
  ConnectionErrorsToLog(const ConnectionErrorsToLog&) = delete;
  ConnectionErrorsToLog& operator=(const ConnectionErrorsToLog&) = delete;
  ~ConnectionErrorsToLog() { welk_core::im_core::set_connection_errors_to_log(false); }
};

// The terminal as the run holds it; each guard restores its part on every way out.
struct HeldTerminal {
  gant::tui::RawMode raw;
  gant::tui::PrivateMode alternate;
  gant::tui::Terminal terminal;
  gant::tui::PrivateMode paste;
  gant::tui::TerminalInput input{STDIN_FILENO};
};

std::expected<std::unique_ptr<HeldTerminal>, std::string> take_terminal() {
  auto raw = gant::tui::RawMode::enable(STDIN_FILENO);
  if (!raw) return std::unexpected(failed("enable raw mode", raw.error().to_string()));
  auto alternate =
      gant::tui::PrivateMode::set(STDOUT_FILENO, gant::tui::PrivateMode::alternate_screen);
  if (!alternate)
    return std::unexpected(failed("enter alternate screen", alternate.error().to_string()));
  auto terminal = gant::tui::Terminal::create(STDOUT_FILENO);
  if (!terminal) return std::unexpected(failed("create terminal", terminal.error().to_string()));
  auto paste = gant::tui::PrivateMode::set(STDOUT_FILENO, gant::tui::PrivateMode::bracketed_paste);
  if (!paste) return std::unexpected(failed("enable bracketed paste", paste.error().to_string()));
  return std::make_unique<HeldTerminal>(std::move(*raw), std::move(*alternate),
                                        std::move(*terminal), std::move(*paste));
}

// Display settings of a freshly loaded configuration; without them the App keeps its own.
void apply_display_settings(app::App& app) {
  const auto loaded = Config::load();
  if (!loaded) return;
  const auto settings = Config::get_ui_settings(*loaded);
  if (!settings) return;
  app.transparent_bg = settings->transparent_bg;
  app.panel_bg = settings->panel_bg;
  app.circle_unchecked = settings->unchecked_symbol == "circle";
  app.done_to_bottom = settings->done_to_bottom;
}

bool run_ends(const app::App& app, const TerminalSignalGuard& signals) {
  return app.should_quit || signals.interrupted();
}

// Hands the input already waiting to the key handler before the next frame, read by read, for
// at most longest_input_round; what it does not get to stays in `waiting` for the next round.
std::optional<std::string> handle_waiting_input(app::App& app, gant::tui::TerminalInput& input,
                                                std::vector<gant::tui::InputEvent>& waiting,
                                                const TerminalSignalGuard& signals) {
  const auto round_end = std::chrono::steady_clock::now() + longest_input_round;
  for (;;) {
    while (auto event = input.next()) waiting.push_back(std::move(*event));
    const std::size_t taken = app::handle_input(app, waiting, round_end);
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(taken));
    if (run_ends(app, signals) || !waiting.empty()) return std::nullopt;
    auto more = input.poll(std::chrono::milliseconds(0));
    if (!more) return failed("poll events", more.error().to_string());
    if (!*more || std::chrono::steady_clock::now() >= round_end) return std::nullopt;
  }
}

// How long a round waits for input before it looks again: until the screen must be drawn again
// at the latest, and never longer than round_interval.
std::chrono::milliseconds input_wait(const ui::Screen& screen) {
  const auto until_due = std::chrono::ceil<std::chrono::milliseconds>(
      screen.redraw_due() - std::chrono::steady_clock::now());
  return std::clamp(until_due, std::chrono::milliseconds(0), round_interval);
}

// A notice of the start about the user's own text: it stays the status message, whatever the
// IM events say, until the next key or a while after it was first drawn, and its files are told
// of only once it was drawn.
class StartNotice {
 public:
  explicit StartNotice(UnsavedRecovery& recovery) : recovery_(recovery), text_(recovery.notice()) {}

  // Puts the notice back in the status line while it stands; true when that changed it.
  bool show(app::App& app, std::chrono::steady_clock::time_point now) {
    if (text_ && drawn_at_ && now - *drawn_at_ >= shown_for) text_.reset();
    if (!text_ || app.status_message == text_) return false;
    app.set_status_message(*text_);
    return true;
  }
  void drawn(std::chrono::steady_clock::time_point now) {
    if (!text_ || drawn_at_) return;
    drawn_at_ = now;
    recovery_.told();
  }
  // A key ends it, once it has been seen.
  void key_handled() {
    if (drawn_at_) text_.reset();
  }

 private:
  static constexpr std::chrono::seconds shown_for{10};
  UnsavedRecovery& recovery_;
  std::optional<std::string> text_;
  std::optional<std::chrono::steady_clock::time_point> drawn_at_;
};

// Frames until the App should quit or a signal ends the run; the message of a failed terminal
// operation otherwise (end of input among them: the terminal is gone). A round draws only when
// the App changed (input, IM events, other programs' writes), when the terminal no longer shows
// the last frame (a resize, a stop and a continue), or when the screen says the last frame would
// look different by now.
std::optional<std::string> run_frames(app::App& app, HeldTerminal& held,
                                      TerminalSignalGuard& signals, UnsavedRecovery& recovery) {
  ui::Screen screen;
  StartNotice notice(recovery);
  std::vector<gant::tui::InputEvent> waiting;  // read but not yet handled
  bool changed = true;                         // the App, since the last frame
  for (;;) {
    if (signals.follow_job_control()) held.terminal.invalidate();
    if (run_ends(app, signals)) return std::nullopt;
    // Changes from elsewhere come in before the frame, so the keys below act on what it shows;
    // neither waits for the board.
    const DrainedEvents events = drain_im_events(app);
    if (!events.changed.empty()) app::place_received_changes(app, events.changed);
    const auto now = std::chrono::steady_clock::now();
    if (app::reload_if_written_elsewhere(app, now) || events.events > 0) changed = true;
    // A save waiting for the board is tried again each round, each try brief.
    if (app::retry_waiting_save(app)) changed = true;
    if (notice.show(app, now)) changed = true;
    const auto out_of_date = held.terminal.out_of_date();
    if (!out_of_date) return failed("draw terminal", out_of_date.error().to_string());
    if (changed || *out_of_date || now >= screen.redraw_due()) {
      auto drawn = held.terminal.draw([&](gant::tui::Buffer& buffer) { screen.draw(buffer, app); });
      if (!drawn) return failed("draw terminal", drawn.error().to_string());
      changed = false;
      notice.drawn(now);
    }
    std::expected<bool, gant::tui::TerminalError> ready = false;
    if (waiting.size() < waiting_bound)
      ready = held.input.poll(waiting.empty() && !app.waiting_save ? input_wait(screen)
                                                                   : std::chrono::milliseconds(0));
    if (!ready) return failed("poll events", ready.error().to_string());
    if (*ready || !waiting.empty()) {
      if (auto failure = handle_waiting_input(app, held.input, waiting, signals)) return failure;
      changed = true;
      notice.key_handled();
      recovery.keep(app);
    }
  }
}

}  // namespace

std::expected<void, std::string> run_tui_app(DatabaseHandle db) {
  auto config = Config::load();
  if (!config) return std::unexpected(config.error().to_string());
  // First: from here on a signal that ends the program ends the run through the steps below,
  // and is raised again only once they are done.
  TerminalSignalGuard signals(STDIN_FILENO, STDOUT_FILENO);
  auto [events_sender, events_receiver] =
      ImEventChannel::open(welk_core::im_core::im_event_channel_capacity);
  auto service = start_board_sync(*config, db, events_sender);
  if (!service) return std::unexpected(std::move(service.error()));

  std::optional<std::string> failure;
  {
    ConnectionErrorsToLog errors_to_log;
    const auto config_folder = config::config_dir();
    UnsavedRecovery recovery(config_folder ? *config_folder / "recovered"
                                           : std::filesystem::path());
    auto held = take_terminal();
    if (held) {
      signals.hold_terminal(true);
      app::App app = app::App::create(db);
      if (*service) app.im_service = std::make_shared<ImServiceLink>(*service);
      app.im_events.emplace(std::move(events_receiver));
      app::reload_items(app);
      apply_display_settings(app);
      failure = run_frames(app, **held, signals, recovery);
      // However the run ended, the user's writing is kept first: what follows may take a while
      // or fail.
      recovery.keep(app);
      recovery.write();
      if (*service) stop_board_sync(**service, *app.im_events);
    } else {
      failure = std::move(held.error());
      if (*service) stop_board_sync(**service, events_receiver);
    }
    if (held) {
      signals.hold_terminal(false);
      auto paste_off = (*held)->paste.reset();
      auto raw_off = (*held)->raw.disable();
      auto alternate_off = (*held)->alternate.reset();
      if (!failure && !paste_off)
        failure = failed("disable bracketed paste", paste_off.error().to_string());
      if (!failure && !raw_off) failure = failed("disable raw mode", raw_off.error().to_string());
      if (!failure && !alternate_off)
        failure = failed("leave alternate screen", alternate_off.error().to_string());
    }
  }
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace vesk::tui
