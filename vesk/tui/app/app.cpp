/*
 * Decides which editor a key or paste reaches, when the edit content counts as unsaved and what a
 * save of the edit fields would write. It also drives the type and status picker cursors, the
 * field order of each popup and the delete and settings popups. Keys reach editors through
 * apply_to_focused_field, and input to the edit content editor only marks dirty as unsettled.
 * settle_dirty later compares that editor's lines with loaded_lines_, the baseline that
 * load_item_into_editor records together with edit_loaded. edit_changes and content_changes
 * compare the fields against that same loaded row, so an item must be loaded first.
 */
#include "vesk/tui/app/app.hpp"

#include <algorithm>

#include "vesk/content_utils/content.hpp"
#include "vesk/tui/app/pickers.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::tui::app {
namespace {

using welk_core::util::decode_utf8;
using welk_core::util::is_unicode_whitespace;

// `text` without Unicode white space at its end; only the trailing characters are read.
std::string_view trim_end(std::string_view text) {
  // Each round decodes only the last character and drops it if it is white space; e.g. for "ab"
  // followed by a three-byte character, start steps back from 4 to 2 over two continuation bytes,
  // and the decode from 2 must span all 3 bytes.
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    // The walk back stops at byte 0 or after three continuation bytes, since a UTF-8 character has
    // at most four bytes.
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    char32_t c = 0;
    const std::size_t length = decode_utf8(text.substr(start), c);
    // A decode that does not cover exactly the bytes from start to the end, as with a stray
    // continuation byte, ends the trim and keeps those bytes, as does any character that is not
    // white space.
    if (length != text.size() - start || !is_unicode_whitespace(c)) break;
    text.remove_suffix(length);
  }
  return text;
}

// Type-grid moves; `p` is the cursor, absent counting as 0. Nothing wraps.
std::uint8_t type_up(std::optional<std::uint8_t> p) {
  // On the 6-column, 18-cell grid the tests use, up from 11 gives 5 and up from 4 stays at 4, as
  // no row lies above.
  const std::uint8_t at = p.value_or(0);
  return at >= type_grid_columns ? at - type_grid_columns : at;
}
std::uint8_t type_down(std::optional<std::uint8_t> p) {
  const std::uint8_t at = p.value_or(0);
  // Down from 12 stays at 12 there, since 12 + 6 = 18 is not below the grid size; an absent cursor
  // moves from 0 to 6.
  return at + type_grid_columns < type_grid_size ? at + type_grid_columns : at;
}
std::uint8_t type_left(std::optional<std::uint8_t> p) { return p && *p >= 1 ? *p - 1 : 0; }
std::uint8_t type_right(std::optional<std::uint8_t> p) {
  const std::uint8_t at = p.value_or(0);
  // An absent cursor goes to 1; the last cell, or any position past it, gives the last cell.
  return at + 1 < type_grid_size ? at + 1 : type_grid_size - 1;
}

// Content editors are built here with an empty cursor-line style set on them.
TextEditor plain_cursor_line_editor(std::vector<std::string> lines) {
  TextEditor editor(std::move(lines));
  editor.set_cursor_line_style({});
  return editor;
}

}  // namespace

// The only way to build an App, as the constructor is private; every other member starts from its
// initializer in the class.
App App::create(welk_core::core::DatabaseHandle db, welk_core::util::Clock clock) {
  return App(std::move(db), std::move(clock));
}

App::App(welk_core::core::DatabaseHandle db, welk_core::util::Clock clock)
    : db(std::move(db)), clock(std::move(clock)) {}

void App::set_status_message(std::string text) { status_message = std::move(text); }

// Ignored while the new or edit popup is open, so focus cannot leave a popup field this way.
void App::focus_quick_add() {
  if (show_new_popup || show_edit_popup) return;
  focus = Focus::QuickAdd;
  set_status_message("Quick Add focused: type and press Enter");
}

void App::reset_quick_add() { quick_add_editor = TextEditor(); }

// Refused unless quick add has focus in browse mode with no popup open; the editor's own result is
// returned otherwise.
bool App::quick_add_input(const KeyEvent& key) {
  if (focus != Focus::QuickAdd || show_new_popup || show_edit_popup || mode != AppMode::Browse) {
    return false;
  }
  return quick_add_editor.input(key);
}

bool App::quick_add_paste(std::string_view text) {
  if (focus != Focus::QuickAdd || show_new_popup || show_edit_popup || mode != AppMode::Browse) {
    return false;
  }
  std::string line(text);
  // Each line feed becomes one space, e.g. "a\nb" is inserted as "a b".
  std::replace(line.begin(), line.end(), '\n', ' ');
  return quick_add_editor.insert_text(line);
}

template <class Apply>
bool App::apply_to_focused_field(Apply apply) {
  // The create popup takes text only in Title and Content; with Type or Status focused the input
  // is not used.
  if (show_new_popup && mode == AppMode::Create) {
    if (new_field == EditField::Title) return apply(new_title_editor);
    if (new_field == EditField::Content) return apply(new_content_editor);
    return false;
  }
  // Content writing mode reaches the content editor whatever edit_field and show_edit_popup hold.
  if ((show_edit_popup && mode == AppMode::Edit && edit_field == EditField::Content) ||
      mode == AppMode::ContentOnly) {
    // Set before the editor sees the key, even a key that only moves the cursor; settle_dirty
    // tells the two apart by the editor's version.
    dirty_unsettled_ = true;
    return apply(edit_content_editor);
  }
  if (show_edit_popup && mode == AppMode::Edit && edit_field == EditField::Title)
    return apply(edit_title_editor);
  return false;
}

bool App::editor_input(const KeyEvent& key) {
  // The generic lambda lets one body serve both the TextEditor and the VersionedEditor fields.
  return apply_to_focused_field([&](auto& editor) { return editor.input(key); });
}

bool App::editor_paste(std::string_view text) {
  return apply_to_focused_field([&](auto& editor) { return editor.insert_text(text); });
}

void App::settle_dirty() {
  // No content input since the last settle, so dirty keeps its value, including one set directly.
  if (!dirty_unsettled_) return;
  dirty_unsettled_ = false;
  // The answer depends on the text alone: keys that moved the cursor change nothing.
  if (edit_content_editor.version() != settled_version_) {
    settled_version_ = edit_content_editor.version();
    // The line comparison runs only here, once per new version, however many keys came in between.
    settled_dirty_ = text_differs_from_stored();
  }
  // Written even when the version is unchanged, which puts dirty back to the cached answer.
  dirty = settled_dirty_;
}

// An exact line-by-line comparison; loaded_lines_ is the editor's own lines right after loading,
// so an unedited text is equal whatever form the stored content had.
bool App::text_differs_from_stored() const { return edit_content_editor.lines() != loaded_lines_; }

std::string App::content_to_store() const {
  // The stored document goes along with the Markdown so its unchanged blocks keep their stored
  // form.
  return content_utils::markdown_to_document_json(edit_loaded.content,
                                                  editor_text(edit_content_editor));
}

App::EditChanges App::content_changes() {
  EditChanges changes;
  // Conversion is skipped for an unedited text, and an edited text whose document matches the
  // stored one apart from trailing white space is not reported.
  if (text_differs_from_stored()) {
    std::string json = content_to_store();
    if (trim_end(json) != trim_end(edit_loaded.content)) changes.content = std::move(json);
  }
  return changes;
}

App::EditChanges App::edit_changes() {
  EditChanges changes = content_changes();
  std::string title = editor_text(edit_title_editor);
  // The loaded title goes through the same split and join as the editor, so "first\r\nsecond\n"
  // compares as "first\nsecond" and an untouched title is not reported.
  if (title != editor_text(TextEditor(text_lines(edit_loaded.title))))
    changes.title = std::move(title);
  if (edit_type != welk_core::entity::board_data_type_from_name_or_todo(edit_loaded.type_name))
    changes.type = edit_type;
  if (edit_status != edit_loaded.status) changes.status = edit_status;
  return changes;
}

// Each move stores the new cursor first and then takes the type at it, so the cursor becomes
// engaged and the chosen type matches it.
void App::new_type_up() { new_type = type_at(new_type_cursor = type_up(new_type_cursor)); }
void App::new_type_down() { new_type = type_at(new_type_cursor = type_down(new_type_cursor)); }
void App::new_type_left() { new_type = type_at(new_type_cursor = type_left(new_type_cursor)); }
void App::new_type_right() { new_type = type_at(new_type_cursor = type_right(new_type_cursor)); }
void App::edit_type_up() { edit_type = type_at(edit_type_cursor = type_up(edit_type_cursor)); }
void App::edit_type_down() { edit_type = type_at(edit_type_cursor = type_down(edit_type_cursor)); }
void App::edit_type_left() { edit_type = type_at(edit_type_cursor = type_left(edit_type_cursor)); }
void App::edit_type_right() {
  edit_type = type_at(edit_type_cursor = type_right(edit_type_cursor));
}

void App::confirm_new_type() {
  new_type = type_at(new_type_cursor);
  next_editor_field();
  set_status_message("Type confirmed");
}

void App::confirm_edit_type() {
  edit_type = type_at(edit_type_cursor);
  next_editor_field();
  set_status_message("Type confirmed");
}

void App::status_pick_up() {
  // An absent cursor acts as 0 in all four status moves; with the tests' two columns, up from 2
  // gives 0 and up from 0 stays.
  status_cursor = !status_cursor                          ? 0
                  : *status_cursor >= status_grid_columns ? *status_cursor - status_grid_columns
                                                          : *status_cursor;
  edit_status = status_at(status_cursor);
}

void App::status_pick_down() {
  // Moves down only from the top row; with two columns, 1 goes to 3 and 2 stays.
  status_cursor = !status_cursor                         ? status_grid_columns
                  : *status_cursor < status_grid_columns ? *status_cursor + status_grid_columns
                                                         : *status_cursor;
  edit_status = status_at(status_cursor);
}

void App::status_pick_left() {
  status_cursor = status_cursor && *status_cursor >= 1 ? *status_cursor - 1 : 0;
  edit_status = status_at(status_cursor);
}

void App::status_pick_right() {
  // Stops at the last cell, e.g. 3 stays at 3 on a four-cell grid.
  status_cursor = !status_cursor                          ? 1
                  : *status_cursor + 1 < status_grid_size ? *status_cursor + 1
                                                          : *status_cursor;
  edit_status = status_at(status_cursor);
}

void App::confirm_status() {
  // In edit mode the field then moves on from Status to Content.
  edit_status = status_at(status_cursor);
  next_editor_field();
  set_status_message("Status confirmed");
}

void App::next_editor_field() {
  // The create popup's ring is Title, Type, Content; Status is not part of it and steps to Title.
  if (mode == AppMode::Create) {
    switch (new_field) {
      case EditField::Title:
        new_field = EditField::Type;
        // Entering a picker field clears its active flag, so the picker starts inactive; leaving a
        // field does not touch it.
        new_type_active = false;
        break;
      case EditField::Type: new_field = EditField::Content; break;
      case EditField::Content:
      case EditField::Status: new_field = EditField::Title; break;
    }
  } else if (mode == AppMode::Edit) {
    // The edit popup's ring is Title, Type, Status, Content.
    switch (edit_field) {
      case EditField::Title:
        edit_field = EditField::Type;
        edit_type_active = false;
        break;
      case EditField::Type:
        edit_field = EditField::Status;
        status_active = false;
        break;
      case EditField::Status: edit_field = EditField::Content; break;
      case EditField::Content: edit_field = EditField::Title; break;
    }
  }
}

void App::prev_editor_field() {
  if (mode == AppMode::Create) {
    switch (new_field) {
      case EditField::Title: new_field = EditField::Content; break;
      case EditField::Content:
        new_field = EditField::Type;
        new_type_active = false;
        break;
      case EditField::Type:
      case EditField::Status: new_field = EditField::Title; break;
    }
  } else if (mode == AppMode::Edit) {
    switch (edit_field) {
      case EditField::Title: edit_field = EditField::Content; break;
      case EditField::Content:
        edit_field = EditField::Status;
        status_active = false;
        break;
      case EditField::Status:
        edit_field = EditField::Type;
        edit_type_active = false;
        break;
      case EditField::Type: edit_field = EditField::Title; break;
    }
  }
}

void App::load_item_into_editor(const BoardListRow& item) {
  edit_title_editor = TextEditor(text_lines(item.title));
  // Stored content is shown as Markdown split by text_lines.
  edit_content_editor =
      plain_cursor_line_editor(text_lines(content_utils::content_to_markdown(item.content)));
  // Read-only follows whether the stored document can be read; its text is still loaded so it can
  // be shown.
  edit_content_editor.set_read_only(content_utils::is_unreadable_document(item.content));
  // Taken from the editor after it is built, so the baseline is exactly what the editor holds.
  loaded_lines_ = edit_content_editor.lines();
  edit_loaded = item;
  dirty = false;
  dirty_unsettled_ = false;
  // The pending settle and the recorded version are cleared along with dirty.
  settled_version_ = 0;
  edit_type = welk_core::entity::board_data_type_from_name_or_todo(item.type_name);
  edit_type_cursor = type_position(edit_type);
  edit_status = item.status;
  // edit_status keeps the stored text even where the cursor falls back, as the tests show with
  // "Blocked" at cursor 0.
  status_cursor = status_position(item.status);
  editing_id = item.id;
  // Focus returns to Title; mode and show_edit_popup are left to the caller.
  edit_field = EditField::Title;
  edit_type_active = false;
  status_active = false;
  editor_preview_scroll = 0;
}

bool App::open_selected_for_writing() {
  if (!selected_id) return false;
  const BoardListRow* item = list.find(*selected_id);
  if (item == nullptr) return false;
  // The row is copied before loading; mode and popups stay as they are.
  load_item_into_editor(BoardListRow(*item));
  return true;
}

void App::enter_content_mode() {
  // Does nothing without an edited item, not even a status message.
  if (!editing_id) return;
  mode = AppMode::ContentOnly;
  edit_field = EditField::Content;
  editor_preview_scroll = 0;
  show_edit_popup = false;
  // Writing always starts with the preview on and scrolled to the top.
  content_preview = true;
  set_status_message(edit_content_editor.read_only()
                         ? std::string(read_only_content_notice)
                         : "Content-only mode: Edit freely, press Esc to exit");
}

void App::leave_content_mode() {
  // Only from content writing; dirty and editing_id are kept.
  if (mode != AppMode::ContentOnly) return;
  mode = AppMode::Browse;
  show_edit_popup = false;
  show_unsaved_confirm = false;
  set_status_message("Returned to list");
}

void App::discard_changes() {
  // Only dirty is cleared; the editor text and editing_id stay until the next load.
  if (mode != AppMode::ContentOnly) return;
  show_edit_popup = false;
  show_unsaved_confirm = false;
  dirty = false;
  mode = AppMode::Browse;
  set_status_message("Changes discarded");
}

void App::cancel_exit() {
  // Closes the confirmation only; mode stays, so editing goes on.
  show_unsaved_confirm = false;
  set_status_message("Exit cancelled, continue editing");
}

void App::toggle_editor_preview() {
  content_preview = !content_preview;
  set_status_message(content_preview ? "Preview showing" : "Preview hidden");
}

void App::request_delete() {
  if (show_new_popup || show_edit_popup) return;
  if (!selected_id) {
    set_status_message("No item selected to delete");
    return;
  }
  // The id is kept even when no loaded item has it, and the confirmation still opens.
  pending_delete_id = selected_id;
  const BoardListRow* item = list.find(*selected_id);
  const std::string_view title =
      item != nullptr ? welk_core::util::trim_unicode_whitespace(item->title) : "";
  // A missing item, or a title of white space only, is named "Untitled".
  pending_delete_title = title.empty() ? "Untitled" : std::string(title);
  show_delete_confirm = true;
  set_status_message("Confirm delete: y/Enter to delete, n/Esc to cancel");
}

void App::cancel_delete() {
  show_delete_confirm = false;
  pending_delete_id.reset();
  pending_delete_title.reset();
  set_status_message("Delete cancelled");
}

void App::open_settings() {
  show_settings = true;
  focus = Focus::List;
  set_status_message("Settings: Up/Down to select, Enter/Left/Right to toggle, Esc to save & exit");
}

std::array<SettingsRow, settings_row_count> App::settings_rows() const {
  // Row order must match the case numbers in toggle_setting.
  return {{
      {"Transparent background",
       transparent_bg ? "On (use terminal colors)" : "Off (paint app background)"},
      {"Panel background", panel_bg ? "On (subtle panel fill)" : "Off (fully transparent)"},
      {"Unchecked symbol", circle_unchecked ? "Circle (○)" : "Square (□)"},
      {"Move done tasks to bottom",
       done_to_bottom ? "On (done tasks at bottom)" : "Off (default sorting)"},
  }};
}

void App::settings_cursor_down() {
  const auto& at = settings_state.selected;
  // Wraps from the last row to 0; an absent selection goes to 0.
  settings_state.selected = at && *at + 1 < settings_row_count ? *at + 1 : 0;
}

void App::settings_cursor_up() {
  const auto& at = settings_state.selected;
  // Wraps from 0 to the last row; an absent selection goes to 0.
  settings_state.selected = !at ? 0 : *at == 0 ? settings_row_count - 1 : *at - 1;
}

void App::toggle_setting() {
  // With no selection, or one past the last row, nothing toggles but the message is still set.
  if (settings_state.selected) {
    switch (*settings_state.selected) {
      case 0: transparent_bg = !transparent_bg; break;
      case 1: panel_bg = !panel_bg; break;
      case 2: circle_unchecked = !circle_unchecked; break;
      case 3: done_to_bottom = !done_to_bottom; break;
      default: break;
    }
  }
  set_status_message("Settings updated");
}

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  // E.g. "a\r\nb\n" gives {"a", "b"}, "\n" gives {""}, "a\n\nb" gives {"a", "", "b"}, and "" gives
  // no lines; a final "\r" with no line feed after it stays.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

std::string editor_text(const TextEditor& editor) {
  const auto& lines = editor.lines();
  // Reserves one byte per line beyond the text, at least the separators need; e.g. {"a", "bc"}
  // reserves 5 for the 4 bytes of "a\nbc".
  std::size_t size = lines.size();
  for (const auto& line : lines) size += line.size();
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // No line feed follows the last line; no lines give an empty string.
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace vesk::tui::app
