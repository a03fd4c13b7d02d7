#pragma once

// The operations behind the keys that change, load or export items. Each store change runs in
// the same order: the store calls and, when the run syncs, the record of the change for the
// user's other devices, committed together and then sent; status message, reload, and only then
// the closing of popups and the change of mode or focus. A failing store call ends the operation
// right after its status message. Saves write only what the user changed: the rest of the item
// stays as stored, which another device may have changed meanwhile.

#include <chrono>
#include <string>
#include <string_view>

#include "vesk/tui/app/app.hpp"

namespace vesk::tui::app {

inline constexpr std::size_t quick_add_status_chars = 60;
inline constexpr std::size_t copy_status_chars = 30;

// The quick-add text as one line: every line trimmed, empty lines dropped, the rest joined by
// single spaces.
std::string quick_add_title(std::string_view text);

void submit_quick_add(App& app);
void open_new_item(App& app);
void create_item(App& app);
void open_edit(App& app);
// The edit popup's save: the fields that differ from those loaded. True when saved. When the
// item was deleted elsewhere, the popup stays and the deleted-elsewhere question opens.
bool save_edited_item(App& app);
// The writing screen's save: the content alone; back to the list once saved. When the item was
// deleted elsewhere, the text stays and the deleted-elsewhere question opens. True when saved.
bool save_writing(App& app);
// The answers to that question: the text as a new item (from the edit popup its title, type and
// status; from the writing screen the loaded ones), or back to the list without it.
void save_writing_as_new(App& app);
void leave_deleted_writing(App& app);
void delete_pending(App& app);
void toggle_todo(App& app);
void copy_selected(App& app);
void save_settings(App& app);

// A save that meets another program's lock says so at once and waits with the screen going on:
// each round tries it again, briefly, until it is done or fails for another reason; after
// save_wait it fails as busy, the popup or text kept. True when a save was tried.
bool retry_waiting_save(App& app);
// Esc while a save waits: the save is given up; its popup or writing and the text stay.
void stop_waiting_save(App& app);
// Any other key or a paste while a save waits: not taken, which the waiting notice then counts.
void refuse_input_while_saving(App& app);
inline constexpr std::string_view save_stopped_notice =
    "Save stopped: another program still holds the board; your text stays";
inline constexpr std::chrono::milliseconds save_try{40};
inline constexpr std::chrono::seconds save_wait{5};

}  // namespace vesk::tui::app
