#pragma once

// The whole keyboard behaviour: a fixed sequence of rules, the first that finishes a key ends
// it. A rule that does not finish a key passes it on, so some keys act twice (a text editor
// moves its cursor and the key also moves the focus or switches the tab).

#include <chrono>
#include <cstddef>
#include <span>

#include "gant/tui/key_decoder.hpp"
#include "vesk/tui/app/app.hpp"

namespace vesk::tui::app {

// One key press. Every outcome is a change of the App and, as a rule, a status message; the
// item operations wait on the store, the configuration and messaging before it returns.
void handle_key(App& app, const KeyEvent& key);
// Input that arrived together, in order: key presses as handle_key; a paste goes into the
// focused text field (the quick-add line, a popup's text field, content writing) as one change
// and is dropped anywhere else, so pasted text never runs as commands; other events are
// dropped. It stops once a key sets `should_quit`, or once `until` has passed (after at least
// one event), and returns how many events it took. `dirty` is brought up to date once, at the
// end.
std::size_t handle_input(
    App& app, std::span<const gant::tui::InputEvent> events,
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());

// Up (false) or Down (true): pickers, popup fields, the settings cursor or the main screen.
void move_vertical(App& app, bool down);
// Tab and Shift+Tab on the main screen.
void focus_next(App& app);
void focus_prev(App& app);
// Right on a popup field: the picker under it takes the arrows.
void activate_editor_field(App& app);

}  // namespace vesk::tui::app
