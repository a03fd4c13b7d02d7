#include "vesk/tui/app/item_operations.hpp"

#include <fmt/format.h>

#include "vesk/config/config.hpp"
#include "vesk/content_utils/content.hpp"
#include "vesk/tui/app/item_list.hpp"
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

// The goal type stored with the item: an update clears what it is not given, so the goal type
// another device set travels along with an edit from here.
std::optional<std::string> stored_goal_type(const App& app, std::string_view id) {
  auto stored = welk_core::entity::find_board_data_by_id(app.db, id);
  if (!stored || !*stored) return std::nullopt;
  return std::move((*stored)->goal_type);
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

void publish_board_change(App& app, std::string_view action, const BoardData& row) {
  if (!app.im_service) return;
  const auto address = app.im_service->user_address();
  if (!address) return;
  if (auto sent = app.im_service->send_board_sync(action, *address, row); !sent) {
    // The error's own text says only that the send failed: its causes say why.
    welk_core::util::logger("vesk::tui::app")->warn("{}", sent.error().chain());
  }
}

namespace {

// The request the new-item and edit popups save: their title, their content as a stored
// document, their type.
services::BoardDataInput popup_request(std::string title, const TextEditor& content,
                                       BoardDataType type) {
  services::BoardDataInput request;
  request.title = std::move(title);
  request.content = document_json(editor_text(content));
  request.board_type = type;
  return request;
}

// Tells how a save from a popup went. Once stored, the row goes to the other devices and into
// the list, and the popup gives way to browsing. False when the store refused it.
bool finish_popup_save(App& app, const std::expected<BoardData, std::string>& saved,
                       std::string_view failure, std::string_view success,
                       std::string_view action) {
  if (!saved) {
    app.set_status_message(fmt::format("✗ Failed to {} item: {}", failure, saved.error()));
    return false;
  }
  app.set_status_message(fmt::format("✓ {}: {}", success, saved->title));
  publish_board_change(app, action, *saved);
  reload_changed_item(app, saved->id);
  app.mode = AppMode::Browse;
  return true;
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
  auto created = services::create_board_data(app.db, std::move(request), app.clock);
  if (!created) {
    app.set_status_message(fmt::format("✗ Quick Add failed: {}", created.error()));
    return;
  }
  app.set_status_message(
      fmt::format("✓ Added: {}", first_chars(created->title, quick_add_status_chars)));
  publish_board_change(app, "created", *created);
  app.reset_quick_add();
  reload_changed_item(app, created->id);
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
  const auto created = services::create_board_data(
      app.db, popup_request(std::move(title), app.new_content_editor, app.new_type), app.clock);
  if (finish_popup_save(app, created, "create", "Created new item", "created")) {
    app.show_new_popup = false;
  }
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
  app.set_status_message("Editing item... Press 'i' for full-screen content mode");
}

bool save_edited_item(App& app) {
  std::string title = editor_text(app.edit_title_editor);
  if (blank(title)) {
    app.set_status_message("Title cannot be empty!");
    return false;
  }
  if (!app.editing_id) {
    app.set_status_message("No item is being edited");
    return false;
  }
  auto request = popup_request(std::move(title), app.edit_content_editor, app.edit_type);
  request.id = app.editing_id;
  request.status = app.edit_status;
  request.goal_type = stored_goal_type(app, *app.editing_id);
  const auto updated = services::update_board_data(app.db, std::move(request), app.clock);
  if (!finish_popup_save(app, updated, "update", "Updated item", "updated")) return false;
  app.show_edit_popup = false;
  app.editing_id.reset();
  return true;
}

void delete_pending(App& app) {
  if (!app.pending_delete_id) {
    app.cancel_delete();
    return;
  }
  const std::string id = *app.pending_delete_id;
  app.show_delete_confirm = false;
  app.pending_delete_id.reset();
  app.pending_delete_title.reset();
  // The whole stored row of a loaded item, for the other devices; read only when there are any.
  std::optional<BoardData> deleted_item;
  if (app.im_service && app.list.find(id) != nullptr) {
    if (auto stored = welk_core::entity::find_board_data_by_id(app.db, id); stored && *stored) {
      deleted_item = std::move(**stored);
    }
  }

  auto deleted = services::delete_board_data(app.db, id);
  if (!deleted) {
    app.set_status_message(fmt::format("✗ Failed to delete item: {}", deleted.error()));
    return;
  }
  if (*deleted == 0) {
    app.set_status_message("No items were deleted");
    return;
  }
  app.set_status_message(fmt::format("✓ Deleted item with ID: {}", id));
  if (deleted_item) publish_board_change(app, "deleted", *deleted_item);
  reload_changed_item(app, id);
  app.selected_id.reset();
  if (!app.list.items().empty()) {
    app.list_state.selected = 0;
    refresh_preview(app);
  }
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
  services::BoardDataInput request;
  // No title or content: the store keeps its own, which may be newer than the loaded row.
  request.id = app.selected_id;
  request.board_type = BoardDataType::Todo;
  request.status = done ? "Done" : "Todo";
  request.goal_type = stored_goal_type(app, item->id);
  auto updated = services::update_board_data(app.db, std::move(request), app.clock);
  if (!updated) {
    app.set_status_message(fmt::format("✗ Failed to toggle todo: {}", updated.error()));
    return;
  }
  app.recent_change = RecentChange{updated->id, std::chrono::steady_clock::now(), done};
  app.set_status_message(done ? "✓ Checked" : "↺ Unchecked");
  publish_board_change(app, "updated", *updated);
  reload_changed_item(app, updated->id);  // shows the selected row's preview again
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

}  // namespace vesk::tui::app
