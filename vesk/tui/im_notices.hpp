#pragma once

// What the run makes of the IM service's events: each one changes the App's IM fields and, most,
// its status message. A received message is a notice of its own only when another user sent
// it; the user's own changes coming back are told by the board change that follows.

#include <string>
#include <vector>

#include "vesk/tui/app/app.hpp"
#include "welk_core/im_core/im_event.hpp"

namespace vesk::tui {

inline constexpr std::size_t notice_chars = 30;

// Records one event in the App; true for a board change (the caller reloads the items).
bool apply_im_event(app::App& app, const welk_core::im_core::ImEvent& event);

// What a drain applied: how many events, and the ids of the items their board changes name, in
// that order (the caller brings those items up to date).
struct DrainedEvents {
  std::size_t events = 0;
  std::vector<std::string> changed;
};

// Applies every event waiting in the App's receiver, in arrival order, without waiting for
// more.
DrainedEvents drain_im_events(app::App& app);

}  // namespace vesk::tui
