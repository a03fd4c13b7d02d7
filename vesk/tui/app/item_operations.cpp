#include "vesk/tui/app/item_operations.hpp"

#include <fmt/format.h>

#include "vesk/config/config.hpp"
#include "vesk/content_utils/content.hpp"
#include "vesk/tui/app/item_list.hpp"
#include "welk_core/domain/change_writer.hpp"
#include "welk_core/entity/board_data_rows.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/services/board_list_rows.hpp"
#include "welk_core/util/log.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::tui::app {
namespace {

namespace services = welk_core::services::board_data_services;
using welk_core::util::trim_unicode_whitespace;

bool blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

std::string document_json(std::string_view markdown) {
  return content_utils::markdown_to_document_json(std::nullopt, markdown);
}

using welk_core::domain::ChangeError;
using welk_core::domain::ChangeResult;
using Again = std::function<void(App&)>;

// Every change of an item goes through here, so that it reaches the other devices while the
// run syncs. A try waits for another program only briefly: the screen goes on meanwhile.
welk_core::domain::ChangeWriter change_writer(App& app) {
  return welk_core::domain::ChangeWriter(app.db.patient_for(save_try), app.im_service.get(),
                                         app.clock);
}

void tell_waiting(App& app) {
  std::string notice = "⏳ Saving: another program holds the board, waiting… (Esc stops)";
  if (app.input_not_taken > 0)
    notice +=
        fmt::format(" · what you type meanwhile is not taken ({} so far)", app.input_not_taken);
  app.set_status_message(std::move(notice));
}

// Whether a save that failed with `error` waits for the board, to be tried again as `again`:
// while another program holds it and the wait has not run out.
bool waits_for_board(App& app, const ChangeError& error, Again again) {
  if (!error.busy) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!app.save_waits_until) {
    app.save_waits_until = now + save_wait;
    app.input_not_taken = 0;
  }
  if (now >= *app.save_waits_until) {
    app.save_waits_until.reset();
    return false;
  }
  app.waiting_save = std::move(again);
  tell_waiting(app);
  return true;
}

// Writes `changes` over the stored item; the rest of the item stays as stored, which may be
// newer than what was loaded.
ChangeResult write_changes(App& app, const std::string& id, App::EditChanges changes) {
  return change_writer(app).update(
      id, [&](BoardData stored) -> std::optional<services::BoardDataInput> {
        if (changes.empty()) return std::nullopt;
        services::BoardDataInput request;
        // Empty title and content keep the stored ones; the type and the goal type are always
        // written.
        request.title = std::move(changes.title).value_or("");
        request.content = std::move(changes.content).value_or("");
        request.board_type = changes.type.value_or(
            welk_core::entity::board_data_type_from_name_or_todo(stored.type_name));
        request.status = std::move(changes.status);
        request.goal_type = std::move(stored.goal_type);
        return request;
      });
}

// Shows `done` for a stored change, or that it is stored but will not reach the other devices.
void tell_saved(App& app, const welk_core::domain::WrittenChange& written, std::string done) {
  if (written.not_sent) {
    app.set_status_message(fmt::format("⚠ {}: saved, not sent to your other devices: {}",
                                       written.row->title, *written.not_sent));
  } else {
    app.set_status_message(std::move(done));
  }
}

void reload_changed_item(App& app, const std::string& id) {
  reload_changed_items(app, std::span(&id, 1));
}

}  // namespace

std::string quick_add_title(std::string_view text) {
  std::string title;
  for (const std::string& line : text_lines(text)) {
    const std::string_view trimmed = trim_unicode_whitespace(line);
    if (trimmed.empty()) continue;
    if (!title.empty()) title += ' ';
    title += trimmed;
  }
  return title;
}

namespace {

// Tells how a save from a popup went. Once stored, the row is in the list, and the popup gives
// way to browsing. False when the store refused it.
bool finish_popup_save(App& app, const ChangeResult& saved, std::string_view failure,
                       std::string_view success, Again again) {
  if (!saved) {
    if (waits_for_board(app, saved.error(), std::move(again))) return false;
    app.set_status_message(fmt::format("✗ Failed to {} item: {}", failure, saved.error().text));
    return false;
  }
  if (saved->row) {
    tell_saved(app, *saved, fmt::format("✓ {}: {}", success, saved->row->title));
    reload_changed_item(app, saved->row->id);
  } else {
    app.set_status_message("No changes to save");
  }
  app.mode = AppMode::Browse;
  return true;
}

// Writing done with: the screen goes back to the list.
void leave_writing(App& app) {
  app.mode = AppMode::Browse;
  app.show_edit_popup = false;
  app.show_deleted_elsewhere = false;
  app.dirty = false;
  app.editing_id.reset();
}

}  // namespace

void submit_quick_add(App& app) {
  const std::string title = quick_add_title(editor_text(app.quick_add_editor));
  if (title.empty()) {
    app.focus = Focus::List;
    return;
  }
  services::BoardDataInput request;
  request.title = title;
  request.content = document_json("");
  request.board_type = BoardDataType::Todo;
  auto created = change_writer(app).create(std::move(request));
  if (!created) {
    if (waits_for_board(app, created.error(), submit_quick_add)) return;
    app.set_status_message(fmt::format("✗ Quick Add failed: {}", created.error().text));
    return;
  }
  const BoardData& row = *created->row;
  tell_saved(app, *created,
             fmt::format("✓ Added: {}", first_chars(row.title, quick_add_status_chars)));
  app.reset_quick_add();
  reload_changed_item(app, row.id);
  app.focus = Focus::List;
}

void open_new_item(App& app) {
  app.new_title_editor = TextEditor();
  app.new_content_editor = TextEditor();
  app.new_content_editor.set_cursor_line_style({});
  app.new_type = BoardDataType::Todo;
  app.new_type_cursor = 0;
  app.new_field = EditField::Title;
  app.new_type_active = false;
  app.mode = AppMode::Create;
  app.show_new_popup = true;
  app.set_status_message("Creating new item...");
}

void create_item(App& app) {
  std::string title = editor_text(app.new_title_editor);
  if (blank(title)) {
    app.set_status_message("Title cannot be empty!");
    return;
  }
  services::BoardDataInput request;
  request.title = std::move(title);
  request.content = document_json(editor_text(app.new_content_editor));
  request.board_type = app.new_type;
  const auto created = change_writer(app).create(std::move(request));
  if (finish_popup_save(app, created, "create", "Created new item", create_item))
    app.show_new_popup = false;
}

void open_edit(App& app) {
  if (!app.selected_id) {
    app.set_status_message("No item selected to edit");
    return;
  }
  // The stored item, read fresh; items past the loaded page stay out of reach, as in the list.
  auto item = welk_core::services::find_board_row(app.db, *app.selected_id);
  if (!item) {
    app.set_status_message("Failed to fetch items");
    return;
  }
  if (!*item || !app.list.within_page(**item)) {
    app.set_status_message("Item not found");
    return;
  }
  app.load_item_into_editor(**item);
  app.mode = AppMode::Edit;
  app.show_edit_popup = true;
  app.set_status_message(app.edit_content_editor.read_only()
                             ? std::string(read_only_content_notice)
                             : "Editing item... Press 'i' for full-screen content mode");
}

bool save_edited_item(App& app) {
  if (blank(editor_text(app.edit_title_editor))) {
    app.set_status_message("Title cannot be empty!");
    return false;
  }
  if (!app.editing_id) {
    app.set_status_message("No item is being edited");
    return false;
  }
  const std::string id = *app.editing_id;
  const auto updated = write_changes(app, id, app.edit_changes());
  if (!finish_popup_save(app, updated, "update", "Updated item",
                         [](App& again) { save_edited_item(again); })) {
    // The popup stays with its fields; the user says what becomes of them.
    if (updated.error().not_found) app.show_deleted_elsewhere = true;
    return false;
  }
  app.show_edit_popup = false;
  app.editing_id.reset();
  return true;
}

bool save_writing(App& app) {
  if (!app.editing_id) {
    app.set_status_message("No item is being edited");
    return false;
  }
  const std::string id = *app.editing_id;
  const auto updated = write_changes(app, id, app.content_changes());
  if (!updated) {
    if (waits_for_board(app, updated.error(), [](App& again) { save_writing(again); }))
      return false;
    app.set_status_message(fmt::format("✗ Failed to update item: {}", updated.error().text));
    // The text stays; the user says what becomes of it.
    if (updated.error().not_found) app.show_deleted_elsewhere = true;
    return false;
  }
  if (updated->row) {
    tell_saved(app, *updated, fmt::format("✓ Updated item: {}", updated->row->title));
    reload_changed_item(app, id);
  } else {
    app.set_status_message("No changes to save");
  }
  leave_writing(app);
  return true;
}

void save_writing_as_new(App& app) {
  const BoardListRow& loaded = app.edit_loaded;
  services::BoardDataInput request;
  // The edit popup's fields as they stand; the writing screen changes the content alone.
  const bool popup = app.show_edit_popup;
  const std::string title = popup ? editor_text(app.edit_title_editor) : loaded.title;
  request.title = blank(title) ? "Untitled" : title;
  // Content that cannot be read is kept as stored, never made a page of its stored text.
  request.content = app.edit_content_editor.read_only()
                        ? loaded.content
                        : document_json(editor_text(app.edit_content_editor));
  request.board_type = popup
                           ? app.edit_type
                           : welk_core::entity::board_data_type_from_name_or_todo(loaded.type_name);
  request.status = popup ? app.edit_status : loaded.status;
  const auto created = change_writer(app).create(std::move(request));
  if (!created) {
    if (waits_for_board(app, created.error(), save_writing_as_new)) return;
    app.set_status_message(fmt::format("✗ Failed to create item: {}", created.error().text));
    return;
  }
  tell_saved(app, *created, fmt::format("✓ Saved as a new item: {}", created->row->title));
  reload_changed_item(app, created->row->id);
  leave_writing(app);
}

void leave_deleted_writing(App& app) {
  leave_writing(app);
  app.set_status_message("Left the writing of a deleted item unsaved");
}

namespace {

void delete_item(App& app, const std::string& id) {
  auto deleted = change_writer(app).remove(id);
  if (!deleted) {
    if (waits_for_board(app, deleted.error(), [id](App& again) { delete_item(again, id); })) return;
    app.set_status_message(fmt::format("✗ Failed to delete item: {}", deleted.error().text));
    return;
  }
  if (!deleted->row) {
    app.set_status_message("No items were deleted");
    return;
  }
  tell_saved(app, *deleted, fmt::format("✓ Deleted item with ID: {}", id));
  reload_changed_item(app, id);
  app.selected_id.reset();
  if (!app.list.items().empty()) {
    app.list_state.selected = 0;
    refresh_preview(app);
  }
}

}  // namespace

void delete_pending(App& app) {
  if (!app.pending_delete_id) {
    app.cancel_delete();
    return;
  }
  const std::string id = *app.pending_delete_id;
  app.show_delete_confirm = false;
  app.pending_delete_id.reset();
  app.pending_delete_title.reset();
  delete_item(app, id);
}

void toggle_todo(App& app) {
  if (app.current_tab != 0 || app.show_new_popup || app.show_edit_popup || app.show_delete_confirm)
    return;
  if (!app.selected_id) {
    app.set_status_message("No todo selected");
    return;
  }
  const BoardListRow* item = app.list.find(*app.selected_id);
  if (item == nullptr) {
    app.set_status_message("Selected todo not found");
    return;
  }
  if (item->status == "Archived") {
    app.set_status_message("Archived todos can't be toggled");
    return;
  }
  const bool done = item->status != "Done";
  // Only the status: the store keeps the rest, which may be newer than the loaded row.
  App::EditChanges changes;
  changes.status = done ? "Done" : "Todo";
  const std::string id = item->id;
  auto updated = write_changes(app, id, std::move(changes));
  if (!updated) {
    if (waits_for_board(app, updated.error(), toggle_todo)) return;
    app.set_status_message(fmt::format("✗ Failed to toggle todo: {}", updated.error().text));
    return;
  }
  app.recent_change = RecentChange{id, std::chrono::steady_clock::now(), done};
  tell_saved(app, *updated, done ? "✓ Checked" : "↺ Unchecked");
  reload_changed_item(app, id);  // shows the selected row's preview again
}

void copy_selected(App& app) {
  if (!app.selected_id) {
    app.set_status_message("No item selected to copy");
    return;
  }
  const BoardListRow* item = app.list.find(*app.selected_id);
  if (item == nullptr) {
    app.set_status_message("Item not found");
    return;
  }
  auto copied = app.clipboard.set_text(
      fmt::format("{}\n\n{}", item->title, content_utils::content_to_markdown(item->content)));
  if (!copied) {
    const bool unavailable = copied.error().kind == ClipboardError::Kind::Unavailable;
    app.set_status_message((unavailable ? "✗ Clipboard not available: " : "✗ Failed to copy: ") +
                           copied.error().message);
    return;
  }
  app.set_status_message(
      fmt::format("✓ Copied '{}' to clipboard", first_chars(item->title, copy_status_chars)));
}

void save_settings(App& app) {
  app.show_settings = false;
  auto config = config::Config::load();
  if (!config) return;
  config::UiSettingsConfig settings;
  settings.transparent_bg = app.transparent_bg;
  settings.panel_bg = app.panel_bg;
  settings.unchecked_symbol = app.circle_unchecked ? "circle" : "square";
  settings.done_to_bottom = app.done_to_bottom;
  if (auto saved = config::Config::set_ui_settings(*config, settings); !saved) {
    app.set_status_message(fmt::format("Failed to save settings: {}", saved.error().to_string()));
    return;
  }
  app.set_status_message("Settings saved");
}

bool retry_waiting_save(App& app) {
  if (!app.waiting_save) return false;
  const Again again = std::exchange(app.waiting_save, nullptr);
  again(app);
  // Done, or failed for another reason: the next save waits afresh.
  if (!app.waiting_save) app.save_waits_until.reset();
  return true;
}

void stop_waiting_save(App& app) {
  app.waiting_save = nullptr;
  app.save_waits_until.reset();
  app.set_status_message(std::string(save_stopped_notice));
}

void refuse_input_while_saving(App& app) {
  ++app.input_not_taken;
  tell_waiting(app);
}

}  // namespace vesk::tui::app
