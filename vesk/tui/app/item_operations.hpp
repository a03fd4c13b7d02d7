#pragma once

// The operations behind the keys that change, load or export items. Each store change runs in
// the same order: store call, status message, publish to the user's other devices, reload, and
// only then the closing of popups and the change of mode or focus. A failing store call ends the
// operation right after its status message.

#include <string>
#include <string_view>

#include "vesk/tui/app/app.hpp"

namespace vesk::tui::app {

inline constexpr std::size_t quick_add_status_chars = 60;
inline constexpr std::size_t copy_status_chars = 30;

// The quick-add text as one line: every line trimmed, empty lines dropped, the rest joined by
// single spaces.
std::string quick_add_title(std::string_view text);

// Publishes a store change when the run has an IM service and the user's address is known; a
// failed publish is only logged.
void publish_board_change(App& app, std::string_view action, const BoardData& row);

void submit_quick_add(App& app);
void open_new_item(App& app);
void create_item(App& app);
void open_edit(App& app);
// True when the item was stored.
bool save_edited_item(App& app);
void delete_pending(App& app);
void toggle_todo(App& app);
void copy_selected(App& app);
void save_settings(App& app);

}  // namespace vesk::tui::app
