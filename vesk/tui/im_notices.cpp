#include "vesk/tui/im_notices.hpp"

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "vesk/tui/app/item_list.hpp"

namespace vesk::tui {
namespace {

namespace im_event = welk_core::im_core::im_event;
using app::App;
using app::first_chars;

std::string_view board_action_icon(std::string_view action) {
  if (action == "created") return "\u2795";
  if (action == "updated") return "\u270F\uFE0F";
  if (action == "deleted") return "\U0001F5D1\uFE0F";
  return "\u2713";
}

// A warning or a failure must be seen: a routine notice of the IM (a board change, the
// connection's status, which the bar shows anyway) does not replace it; the user's next action
// or another warning does.
bool must_be_seen(const App& app) {
  return app.status_message &&
         (app.status_message->starts_with("\u26A0") || app.status_message->starts_with("\u2717"));
}

void tell_routine(App& app, std::string text) {
  if (!must_be_seen(app)) app.set_status_message(std::move(text));
}

struct Notice {
  App& app;
  // A message from another user is the notice over the board change it brings.
  bool message_noticed = false;

  bool operator()(const im_event::StatusChanged& e) const {
    app.im_status = e.status;
    tell_routine(app, fmt::format("IM Status: {}", e.status.to_string()));
    return false;
  }
  bool operator()(const im_event::LoggedIn& e) const {
    app.im_user = e.user_name;
    tell_routine(app, fmt::format("\u2713 Logged in as {}", e.user_name));
    return false;
  }
  bool operator()(const im_event::LoggedOut&) const {
    app.im_user.reset();
    app.unread_count = 0;
    app.last_message.reset();
    tell_routine(app, "Logged out");
    return false;
  }
  bool operator()(const im_event::NewMessage& e) {
    ++app.unread_count;
    app.last_message = fmt::format("[{}] {}", e.from, first_chars(e.text, notice_chars));
    // The user's own changes come back as well: the board change that follows tells of those.
    message_noticed = e.from != app.im_user;
    if (message_noticed) tell_routine(app, fmt::format("\u2709 New message from {}", e.from));
    return false;
  }
  bool operator()(const im_event::BoardChanged& e) {
    if (!std::exchange(message_noticed, false)) {
      tell_routine(app, fmt::format("{} Board {}: {}", board_action_icon(e.action), e.action,
                                    first_chars(e.title, notice_chars)));
    }
    return true;
  }
  // The bar shows it; the count changes too often to be a notice.
  bool operator()(const im_event::BoardBacklog& e) const {
    app.board_backlog = e.waiting;
    return false;
  }
  bool operator()(const im_event::NotSent& e) const {
    const app::BoardListRow* item = app.list.find(e.item_id);
    app.set_status_message(
        fmt::format("\u26A0 {}: {}",
                    item != nullptr ? first_chars(item->title, notice_chars) : e.item_id, e.why));
    return false;
  }
  bool operator()(const im_event::ReceivedSetAside& e) const {
    app.set_status_message(
        fmt::format("\u26A0 Received changes that could not be read were set aside in {}", e.path));
    return false;
  }
  bool operator()(const im_event::Subscribed& e) const {
    tell_routine(app, fmt::format("\u2713 Subscribed to: {}", e.user_addr));
    return false;
  }
};

}  // namespace

bool apply_im_event(App& app, const welk_core::im_core::ImEvent& event) {
  return std::visit(Notice{app}, event);
}

DrainedEvents drain_im_events(App& app) {
  DrainedEvents drained;
  if (!app.im_events) return drained;
  // One for the whole drain: a message and the board change it brings arrive together.
  Notice notice{app};
  while (auto event = app.im_events->try_receive()) {
    ++drained.events;
    if (std::visit(notice, *event))
      drained.changed.push_back(std::get<im_event::BoardChanged>(*event).board_id);
  }
  return drained;
}

}  // namespace vesk::tui
