#pragma once

// The whole state of one terminal run, and the small operations on it. It lives on the run
// loop's thread; the key handler and the item operations change it, the drawing reads it (and
// writes only the widget states, the editor preview scroll and the wrapping fields).

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gant/tui/key_event.hpp"
#include "gant/tui/selection_scroll.hpp"
#include "gant/tui/text_editor.hpp"
#include "vesk/tui/app/clipboard.hpp"
#include "vesk/tui/app/im_link.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/app/versioned_editor.hpp"
#include "welk_core/core/database_handle.hpp"
#include "welk_core/entity/board_data.hpp"
#include "welk_core/entity/board_data_type.hpp"
#include "welk_core/im_core/connection_status.hpp"
#include "welk_core/im_core/im_event.hpp"
#include "welk_core/services/board_list_rows.hpp"
#include "welk_core/util/clock.hpp"

namespace vesk::tui::app {

using gant::tui::KeyEvent;
using gant::tui::SelectionState;
using gant::tui::TextEditor;
using welk_core::entity::BoardData;
using welk_core::entity::BoardDataType;
// A loaded item holds the columns the list shows and filters on; the rest of a row is read from
// the store when an operation needs it.
using welk_core::services::BoardListRow;

// Keyboard focus of the main screen.
enum class Focus : std::uint8_t { QuickAdd, Tabs, List, Preview };

enum class AppMode : std::uint8_t {
  Browse,
  Edit,         // edit popup
  Create,       // new-item popup
  ContentOnly,  // full-screen content writing
};

// Focused field of an editor popup; Status exists in the edit popup only.
enum class EditField : std::uint8_t { Title, Type, Content, Status };

// The row that was last checked or unchecked, for the list's flash.
struct RecentChange {
  std::string id;
  std::chrono::steady_clock::time_point at;
  bool done = false;
};

// One row of the settings popup.
struct SettingsRow {
  std::string_view label;
  std::string_view value;
};
inline constexpr std::size_t settings_row_count = 4;

// Told when an item opens whose content is a page of another program that cannot be read: it is
// shown as stored, and no save writes it.
inline constexpr std::string_view read_only_content_notice =
    "Read-only content: another program stored it in a form this one cannot read, so it is kept "
    "as it is";

class App {
 public:
  // The state of a new run over the database: the browse screen, the Todo tab, row 0 selected.
  // `clock` gives "now" in Unix seconds for everything that depends on the current local day.
  static App create(welk_core::core::DatabaseHandle db,
                    welk_core::util::Clock clock = welk_core::util::unix_now);

  // Mode, focus and tab.
  AppMode mode = AppMode::Browse;
  Focus focus = Focus::List;
  std::uint8_t current_tab = 0;  // in screen order (tabs.hpp)
  bool should_quit = false;

  // Items, list and preview.
  ItemList list;                             // the loaded items
  SelectionState list_state{.selected = 0};  // index into the current tab's list
  std::optional<std::string> selected_id;    // the item whose preview was last built
  std::optional<std::string> preview;        // its Markdown preview
  std::uint16_t preview_scroll = 0;
  bool show_preview = false;
  std::optional<RecentChange> recent_change;

  // Status message and IM notices.
  std::optional<std::string> status_message;
  welk_core::im_core::ConnectionStatus im_status;
  std::optional<std::string> im_user;
  std::optional<std::string> last_message;
  std::uint64_t unread_count = 0;
  std::size_t board_backlog = 0;       // received changes waiting for the board
  std::shared_ptr<ImLink> im_service;  // present while the run's IM service runs
  // The run loop puts the receiving end of the IM event channel here and drains it each frame.
  std::optional<welk_core::im_core::ImEventReceiver> im_events;
  // A shared handle: its statements already run one at a time, whoever holds a copy.
  welk_core::core::DatabaseHandle db;
  // A save that met a board held by another program, tried again each round until it is done,
  // Esc stops it or the wait runs out (item_operations.hpp); meanwhile other keys and pastes are
  // not taken, as the save is about to change the screen, and the waiting notice counts them.
  std::function<void(App&)> waiting_save;
  std::optional<std::chrono::steady_clock::time_point> save_waits_until;
  std::size_t input_not_taken = 0;  // keys and pastes refused while the save waits
  welk_core::util::Clock clock;

  // Quick add and popups.
  TextEditor quick_add_editor;
  bool show_new_popup = false;
  TextEditor new_title_editor;
  VersionedEditor new_content_editor;
  EditField new_field = EditField::Title;
  std::optional<std::uint8_t> new_type_cursor = 0;  // type-grid position; absent counts as 0
  BoardDataType new_type = BoardDataType::Todo;
  bool new_type_active = false;
  bool show_edit_popup = false;
  TextEditor edit_title_editor;
  VersionedEditor edit_content_editor;  // also the editor of content writing
  EditField edit_field = EditField::Title;
  std::optional<std::uint8_t> edit_type_cursor = 0;
  BoardDataType edit_type = BoardDataType::Todo;
  bool edit_type_active = false;
  std::optional<std::uint8_t> status_cursor = 0;  // status-grid position
  std::string edit_status = "Todo";
  bool status_active = false;
  std::optional<std::string> editing_id;
  // The edited item as loaded into the edit fields: a save writes only what differs from it, and
  // its content is the baseline of `dirty`.
  BoardListRow edit_loaded;
  bool dirty = false;
  bool content_preview = true;
  std::uint16_t editor_preview_scroll = 0;
  std::vector<std::string> wrapped_lines;  // content writing's soft-wrapped lines
  std::size_t wrap_cursor_row = 0;
  std::size_t wrap_cursor_col = 0;
  // What `wrapped_lines` was made from, and where each text line's rows start in it.
  struct WrapSource {
    std::uint64_t version = 0;  // of the edit content editor
    std::uint16_t width = 0;
    std::vector<std::size_t> line_starts;  // one per text line, then the row count
  } wrapped_from;
  bool show_help = false;
  bool show_delete_confirm = false;
  std::optional<std::string> pending_delete_id;
  std::optional<std::string> pending_delete_title;
  bool show_unsaved_confirm = false;
  // A save of the writing found its item deleted elsewhere: save it as a new item, or leave.
  bool show_deleted_elsewhere = false;
  bool show_settings = false;
  SelectionState settings_state{.selected = 0};

  // Display settings, named after their configuration keys.
  bool transparent_bg = true;
  bool panel_bg = false;
  bool circle_unchecked = false;
  bool done_to_bottom = false;

  // Serves copied text to other programs for the rest of the run.
  Clipboard clipboard;

  void set_status_message(std::string text);

  void focus_quick_add();
  void reset_quick_add();
  // Feeds the quick-add line on the browse screen with its focus; true when the text changed.
  bool quick_add_input(const KeyEvent& key);
  // Pasted text into the quick-add line, as for quick_add_input; the line stays one line, so
  // line breaks become spaces.
  bool quick_add_paste(std::string_view text);
  // Feeds the focused editor of a popup or of content writing; true when the text changed.
  // A key given to the edit content editor leaves `dirty` for settle_dirty() to bring up to date.
  bool editor_input(const KeyEvent& key);
  // Pasted text into the same editor as editor_input, as one change.
  bool editor_paste(std::string_view text);
  // Brings `dirty` up to date after input to the edit content editor: a text other than the one
  // loaded is unsaved. The loaded text is not, whatever a save of it would store.
  void settle_dirty();

  // Type picker moves: the chosen type follows the cursor.
  void new_type_up();
  void new_type_down();
  void new_type_left();
  void new_type_right();
  void edit_type_up();
  void edit_type_down();
  void edit_type_left();
  void edit_type_right();
  void confirm_new_type();
  void confirm_edit_type();
  // Status picker moves: the status follows the cursor.
  void status_pick_up();
  void status_pick_down();
  void status_pick_left();
  void status_pick_right();
  void confirm_status();
  // The field order of the popup that `mode` names (Tab walks forwards); nothing in other modes.
  void next_editor_field();
  void prev_editor_field();

  // What a save of the edit fields writes: the fields that differ from those loaded, the content
  // as the document to store; the rest of the item stays as stored.
  struct EditChanges {
    std::optional<std::string> title;
    std::optional<BoardDataType> type;
    std::optional<std::string> status;
    std::optional<std::string> content;

    bool empty() const { return !title && !type && !status && !content; }
  };
  // Those of the popup's fields; of the content alone for the writing screen.
  EditChanges edit_changes();
  EditChanges content_changes();
  // The content as a save would store it: unchanged blocks keep their stored form.
  std::string content_to_store() const;

  // Fills the edit popup's editors, type, status and baseline from the item; opens nothing.
  void load_item_into_editor(const BoardListRow& item);
  // Loads the loaded item with `selected_id`; false when there is none.
  bool open_selected_for_writing();
  void enter_content_mode();
  void leave_content_mode();
  void discard_changes();
  void cancel_exit();
  void toggle_editor_preview();

  void request_delete();
  void cancel_delete();

  void open_settings();
  std::array<SettingsRow, settings_row_count> settings_rows() const;
  void settings_cursor_down();
  void settings_cursor_up();
  void toggle_setting();

 private:
  App(welk_core::core::DatabaseHandle db, welk_core::util::Clock clock);
  // `apply` on the editor of the focused popup text field or of content writing; false elsewhere.
  template <class Apply>
  bool apply_to_focused_field(Apply apply);

  // Whether the edit content editor's text is other than the one loaded.
  bool text_differs_from_stored() const;

  bool dirty_unsettled_ = false;  // the edit content editor had input since `dirty` was computed
  std::uint64_t settled_version_ = 0;  // the editor's version `settled_dirty_` was computed for
  bool settled_dirty_ = false;
  std::vector<std::string> loaded_lines_;  // the edit content editor's text as loaded
};

// Editor lines of a text: split at line feeds, a carriage return before one dropped, no empty
// line after a final line feed.
std::vector<std::string> text_lines(std::string_view text);
// An editor's text: its lines joined with line feeds.
std::string editor_text(const TextEditor& editor);

}  // namespace vesk::tui::app
