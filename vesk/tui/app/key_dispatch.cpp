/*
 * Turns terminal input into changes of the App: handle_input walks a batch of events, dispatch_key
 * runs each key press through a fixed order of rules, and paste routes pasted text to a text
 * field. The rules run in this order: a guard while a save is waiting, the quick-add line, the
 * focused text editor, the delete, deleted-elsewhere and unsaved-changes confirmations, and last a
 * per-key handler. Each per-key handler tests its screens in one order as well: content writing,
 * the new-item popup, the edit popup, the settings, then the main screen by focus. All state lives
 * in the App, and settle_dirty must run before the confirmations read `dirty` and again after the
 * last key.
 */
#include "vesk/tui/app/key_dispatch.hpp"

#include <limits>
#include <string_view>
#include <variant>

#include "vesk/tui/app/item_list.hpp"
#include "vesk/tui/app/item_operations.hpp"

namespace vesk::tui::app {
namespace {

using gant::tui::KeyCode;
using gant::tui::KeyModifiers;

// Ceiling for scroll offsets; scroll_by holds a value here instead of letting it wrap round to 0.
constexpr std::uint16_t max_scroll = std::numeric_limits<std::uint16_t>::max();

// True only while one of the two field popups is open. The settings, help and confirmations do not
// count, so keys such as q and d still act while those are shown.
bool editor_popup(const App& app) { return app.show_new_popup || app.show_edit_popup; }

// Moves an offset by one and stops at both ends. Going up, 0 stays 0; going down, 65535 stays
// 65535 and 4 gives 5.
std::uint16_t scroll_by(std::uint16_t scroll, bool down) {
  if (down) return scroll == max_scroll ? scroll : scroll + 1;
  return scroll == 0 ? scroll : scroll - 1;
}

// The focus follows the panel: showing the preview moves the keys to it, and hiding it returns
// them to the list.
void toggle_preview(App& app) {
  app.show_preview = !app.show_preview;
  app.focus = app.show_preview ? Focus::Preview : Focus::List;
}

// A default SelectionState has no selected row.
void clear_list_selection(App& app) { app.list_state = SelectionState{}; }

// Closes whichever field popup is open and returns to Browse. The popups' editors and `editing_id`
// are not cleared, so a cancelled draft keeps its text.
void cancel_popup(App& app) {
  app.show_new_popup = false;
  app.show_edit_popup = false;
  app.mode = AppMode::Browse;
  app.set_status_message("Popup cancelled");
}

// Rule 1: the quick-add line. True when the key is finished.
bool quick_add_rule(App& app, const KeyEvent& key) {
  // Applies only to the quick-add line on the main screen in Browse. In any other state the key
  // goes on untouched.
  if (app.focus != Focus::QuickAdd || editor_popup(app) || app.mode != AppMode::Browse)
    return false;
  switch (key.code) {
    case KeyCode::Enter: submit_quick_add(app); return true;
    case KeyCode::Tab:
      key.modifiers.contains(KeyModifiers::Shift) ? focus_prev(app) : focus_next(app);
      return true;
    case KeyCode::Esc:
      app.reset_quick_add();
      app.focus = Focus::List;
      return true;
    // Other keys go to the line's editor, and its answer decides. A key the editor does not finish
    // also reaches the general handlers below: Left, for one, both moves the cursor and switches
    // the tab.
    default: return app.quick_add_input(key);
  }
}

// Where rule 2 applies: a text field of a popup, or content writing, with no confirmation over it.
bool text_field_focused(const App& app) {
  // A confirmation shown over a field owns the keys, so no text field counts as focused while one
  // is up.
  if (app.show_delete_confirm || app.show_unsaved_confirm || app.show_deleted_elsewhere)
    return false;
  const bool new_text = app.show_new_popup && app.mode == AppMode::Create &&
                        (app.new_field == EditField::Title || app.new_field == EditField::Content);
  const bool edit_text =
      app.show_edit_popup && app.mode == AppMode::Edit &&
      (app.edit_field == EditField::Title || app.edit_field == EditField::Content);
  // Only the Title and Content fields count; on Type or Status the picker handlers get the keys.
  // Content writing counts in every state that reaches this line.
  return new_text || edit_text || app.mode == AppMode::ContentOnly;
}

// Rule 2: the text fields of the popups and content writing take what changes their text.
bool text_editor_rule(App& app, const KeyEvent& key) {
  // editor_input runs only when a field is focused. When it returns false the key goes on, so Up
  // can move the content cursor and then move the popup field as well.
  return text_field_focused(app) && app.editor_input(key);
}

// Rule 3: the delete confirmation takes every key.
void delete_confirm_rule(App& app, const KeyEvent& key) {
  // Only lowercase y and Enter delete. Y, N and every other key leave the question open.
  if (key.code == KeyCode::Enter || key.is_char('y')) {
    delete_pending(app);
  } else if (key.is_char('n') || key.is_char('q') || key.code == KeyCode::Esc) {
    app.cancel_delete();
  }
}

// Rule 4: the unsaved-changes popup. True when the key is finished.
bool unsaved_confirm_rule(App& app, const KeyEvent& key) {
  // Returns false only for Enter, the arrows, Tab and characters not answered above; these go on
  // to the general handlers while the question stays open. Any other key, such as Home or
  // Backspace, is swallowed here.
  if (key.code == KeyCode::Esc) {
    app.cancel_exit();
  } else if (key.is_char('n') || key.is_char('N')) {
    app.discard_changes();
  } else if (key.is_char('y') || key.is_char('Y')) {
    // Saving happens only from content writing. In any other mode y and Y are swallowed and do
    // nothing.
    if (app.mode == AppMode::ContentOnly) {
      app.show_unsaved_confirm = false;
      // A failed save keeps the writing screen, the text and `dirty`: nothing typed is lost.
      save_writing(app);
    }
  } else if (key.is_char('q')) {
    // Quitting here would throw the unsaved text away.
  } else {
    // Keys that pass on can still act beneath the question: Down, for one, scrolls the writing
    // preview.
    switch (key.code) {
      case KeyCode::Enter:
      case KeyCode::Left:
      case KeyCode::Right:
      case KeyCode::Up:
      case KeyCode::Down:
      case KeyCode::Tab:
      case KeyCode::Char: return false;
      default: break;
    }
  }
  return true;
}

// The question after a save whose item was deleted elsewhere takes every key.
void deleted_elsewhere_rule(App& app, const KeyEvent& key) {
  // Enter, s and S save as a new item, and n and N leave the writing. Esc only hides the question
  // and keeps the item deleted. Every other key, q among them, is ignored.
  if (key.code == KeyCode::Enter || key.is_char('s') || key.is_char('S')) {
    save_writing_as_new(app);
  } else if (key.is_char('n') || key.is_char('N')) {
    leave_deleted_writing(app);
  } else if (key.code == KeyCode::Esc) {
    app.show_deleted_elsewhere = false;
    app.set_status_message("Writing kept: its item stays deleted unless saved as a new one");
  }
}

// Enter reaches this handler only when no rule above finished it. In content writing it does
// nothing here. In a popup, Enter confirms an active picker; on any other field it moves on to the
// next one.
void on_enter(App& app) {
  if (app.mode == AppMode::ContentOnly) return;
  if (app.show_new_popup) {
    if (app.new_field == EditField::Type && app.new_type_active) {
      app.confirm_new_type();
    } else {
      app.next_editor_field();
    }
  } else if (app.show_edit_popup) {
    if (app.edit_field == EditField::Status && app.status_active) {
      app.confirm_status();
    } else if (app.edit_field == EditField::Type && app.edit_type_active) {
      app.confirm_edit_type();
    } else {
      app.next_editor_field();
    }
  } else if (app.show_settings) {
    app.toggle_setting();
  } else if (app.focus == Focus::Tabs) {
    app.focus = Focus::List;
  } else {
    // Elsewhere on the main screen, Enter shows or hides the preview.
    toggle_preview(app);
  }
}

// In the new popup, Left reacts only on the Type field, and an inactive picker gets a hint instead
// of a move. On the main screen, Left switches to the previous tab.
void on_left(App& app) {
  if (app.mode == AppMode::ContentOnly) return;
  if (app.show_new_popup) {
    // Title and Content leave Left to their editors.
    if (app.new_field != EditField::Type) return;
    if (app.new_type_active) {
      app.new_type_left();
    } else {
      app.set_status_message("Press → to activate type selection");
    }
  } else if (app.show_edit_popup) {
    if (app.edit_field == EditField::Status) {
      if (app.status_active) {
        app.status_pick_left();
      } else {
        app.set_status_message("Press → to activate status selection");
      }
    } else if (app.edit_field == EditField::Type) {
      if (app.edit_type_active) {
        app.edit_type_left();
      } else {
        app.set_status_message("Press → to activate type selection");
      }
    }
  } else if (app.show_settings) {
    // In the settings, Left and Right both toggle the row under the cursor.
    app.toggle_setting();
  } else {
    prev_tab(app);
  }
}

constexpr std::string_view type_activated =
    "Type activated (cyan): use ↑↓←→ to navigate, Enter to confirm";
constexpr std::string_view field_activated = "Field activated for editing";

// The first Right on an inactive picker only activates it; later presses move the choice. On the
// main screen, Right switches to the next tab.
void on_right(App& app) {
  if (app.mode == AppMode::ContentOnly) return;
  if (app.show_new_popup) {
    if (app.new_field == EditField::Type) {
      if (app.new_type_active) {
        app.new_type_right();
      } else {
        activate_editor_field(app);
        app.set_status_message(std::string(type_activated));
      }
    } else if (app.new_field == EditField::Title || app.new_field == EditField::Content) {
      // activate_editor_field changes nothing for Title or Content. Only the message is set here,
      // and any cursor move came from the editor.
      activate_editor_field(app);
      app.set_status_message(std::string(field_activated));
    }
  } else if (app.show_edit_popup) {
    if (app.edit_field == EditField::Status) {
      if (app.status_active) {
        app.status_pick_right();
      } else {
        activate_editor_field(app);
        app.set_status_message("Status activated (cyan): use ↑↓←→ to navigate, Enter to confirm");
      }
    } else if (app.edit_field == EditField::Type) {
      if (app.edit_type_active) {
        app.edit_type_right();
      } else {
        activate_editor_field(app);
        app.set_status_message(std::string(type_activated));
      }
    } else {
      // The edit popup's Title and Content land here, with the same outcome as in the new popup.
      activate_editor_field(app);
      app.set_status_message(std::string(field_activated));
    }
  } else if (app.show_settings) {
    app.toggle_setting();
  } else {
    next_tab(app);
  }
}

// Shift decides the direction. The separate back-tab code is not KeyCode::Tab, so it never reaches
// this handler.
void on_tab(App& app, const KeyEvent& key) {
  const bool back = key.modifiers.contains(KeyModifiers::Shift);
  // On Title or Content the editor has already taken Tab as an indent, so only the picker fields
  // walk on from here.
  if (editor_popup(app)) {
    back ? app.prev_editor_field() : app.next_editor_field();
  } else {
    back ? focus_prev(app) : focus_next(app);
  }
}

// Esc leaves content writing at once when nothing changed, and asks first when `dirty` is set;
// settle_dirty has just brought that flag up to date.
void on_esc(App& app) {
  if (app.mode == AppMode::ContentOnly) {
    if (app.dirty) {
      app.show_unsaved_confirm = true;
      app.set_status_message(
          "Unsaved changes! Press: [y] Save & Exit, [n] Discard & Exit, [Esc] Cancel");
    } else {
      app.leave_content_mode();
    }
  } else if (app.show_settings) {
    // Closing the settings is what saves them.
    save_settings(app);
  } else if (editor_popup(app)) {
    cancel_popup(app);
  } else if (app.focus == Focus::Tabs) {
    app.focus = Focus::List;
  }
}

void on_char(App& app, const KeyEvent& key) {
  const bool no_popup = !editor_popup(app);
  const bool browse = app.mode == AppMode::Browse;
  const bool control = key.modifiers.contains(KeyModifiers::Control);
  switch (key.ch) {
    case U'/':
      if (no_popup && browse) app.focus_quick_add();
      break;
    case U'S':
      // A second S while the settings are open does nothing.
      if (no_popup && !app.show_settings) app.open_settings();
      break;
    case U'c':
      if (no_popup) copy_selected(app);
      break;
    case U'd':
      if (no_popup) app.request_delete();
      break;
    case U'e':
      if (no_popup) open_edit(app);
      break;
    case U'h':
      if (no_popup) app.show_help = !app.show_help;
      break;
    case U'i':
      // From the edit popup, i turns its item into full-screen writing. From the list, it asks
      // open_selected_for_writing for the selected item and reports when there is none.
      if (app.show_edit_popup && app.mode == AppMode::Edit) {
        app.enter_content_mode();
      } else if (no_popup && browse && app.focus == Focus::List) {
        if (app.open_selected_for_writing()) {
          app.enter_content_mode();
        } else {
          app.set_status_message("No item selected to edit");
        }
      }
      break;
    case U'j':
      // j scrolls down and k scrolls up, each by one and clamped by scroll_by. Both do nothing
      // while the preview is hidden.
      if (app.show_preview) app.preview_scroll = scroll_by(app.preview_scroll, true);
      break;
    case U'k':
      if (app.show_preview) app.preview_scroll = scroll_by(app.preview_scroll, false);
      break;
    case U'n':
      if (no_popup) open_new_item(app);
      break;
    case U'p':
      // In writing, plain p is typed by the editor and never gets here. There, Control+p toggles
      // the writing preview; elsewhere it behaves like p.
      if (control && app.mode == AppMode::ContentOnly) {
        app.toggle_editor_preview();
      } else if (no_popup && browse) {
        toggle_preview(app);
      }
      break;
    case U'q':
      // q closes a field popup instead of quitting. With none open it quits, even over the
      // settings or help.
      if (!no_popup) {
        cancel_popup(app);
      } else {
        app.should_quit = true;
      }
      break;
    case U's':
      // Control+S saves whichever editing is open, tried in this order, so writing wins over an
      // edit popup left open beneath it. On the main screen it does nothing.
      if (control) {
        if (app.show_new_popup) {
          create_item(app);
        } else if (app.mode == AppMode::ContentOnly) {
          save_writing(app);
        } else if (app.show_edit_popup) {
          save_edited_item(app);
        }
      } else if (no_popup && app.mode != AppMode::ContentOnly) {
        next_tab(app);
      }
      break;
    case U'x':
      if (no_popup && browse && app.focus == Focus::List && app.current_tab == 0) toggle_todo(app);
      break;
    default: break;
  }
}

// Field moves of the popups: Up and Down walk the screen order without wrapping.
EditField new_field_moved(EditField field, bool down) {
  if (down) return field == EditField::Title ? EditField::Type : EditField::Content;
  return field == EditField::Content ? EditField::Type : EditField::Title;
}

// Steps through the edit popup's four fields, Title, Type, Status and Content, with the same stop
// at each end.
EditField edit_field_moved(EditField field, bool down) {
  switch (field) {
    case EditField::Title: return down ? EditField::Type : EditField::Title;
    case EditField::Type: return down ? EditField::Status : EditField::Title;
    case EditField::Status: return down ? EditField::Content : EditField::Type;
    case EditField::Content: return down ? EditField::Content : EditField::Status;
  }
  // Reached only with a value outside these four; the field is kept as it is.
  return field;
}

// One key; `dirty` may be left unsettled after a key that only changed a text field.
void dispatch_key(App& app, const KeyEvent& key) {
  // While a save waits for the board, keys would act on a screen it is about to change.
  if (app.waiting_save) {
    // Esc stops the wait. Any other key is refused and does nothing else.
    if (key.code == KeyCode::Esc)
      stop_waiting_save(app);
    else
      refuse_input_while_saving(app);
    return;
  }
  // The order below is the priority: the quick-add line and a focused text field see a key before
  // any confirmation or handler.
  if (quick_add_rule(app, key)) return;
  if (text_editor_rule(app, key)) return;
  app.settle_dirty();  // the rules below read and write it
  if (app.show_delete_confirm) {
    delete_confirm_rule(app, key);
    return;
  }
  if (app.show_deleted_elsewhere) {
    deleted_elsewhere_rule(app, key);
    return;
  }
  // A key the unsaved-changes rule passes on falls through to the handlers below, with the
  // question still open.
  if (app.show_unsaved_confirm && unsaved_confirm_rule(app, key)) return;

  switch (key.code) {
    case KeyCode::Enter: on_enter(app); break;
    case KeyCode::Left: on_left(app); break;
    case KeyCode::Right: on_right(app); break;
    case KeyCode::Up: move_vertical(app, false); break;
    case KeyCode::Down: move_vertical(app, true); break;
    case KeyCode::Tab: on_tab(app, key); break;
    case KeyCode::Esc: on_esc(app); break;
    case KeyCode::Char: on_char(app, key); break;
    default: break;
  }
}

// A paste goes to the quick-add line if that takes it, then to a focused text field. With neither,
// it is dropped, so its text never runs as keys.
void paste(App& app, std::string_view text) {
  if (app.quick_add_paste(text)) return;
  if (text_field_focused(app)) app.editor_paste(text);
}

}  // namespace

// For a single key, `dirty` is settled right after it.
void handle_key(App& app, const KeyEvent& key) {
  dispatch_key(app, key);
  app.settle_dirty();
}

// The deadline is checked only from the second event on, so a call always takes at least one
// event. The loop also ends after the event that sets should_quit, and that event is counted:
// seven events with q as the sixth return 6.
std::size_t handle_input(App& app, std::span<const gant::tui::InputEvent> events,
                         std::chrono::steady_clock::time_point until) {
  std::size_t taken = 0;
  while (taken < events.size() && !app.should_quit &&
         (taken == 0 || std::chrono::steady_clock::now() < until)) {
    const gant::tui::InputEvent& event = events[taken++];
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
      // Only presses act. Other kinds, such as Release, are taken and counted but otherwise
      // ignored.
      if (key->kind == gant::tui::KeyEventKind::Press) dispatch_key(app, *key);
    } else if (const auto* pasted = std::get_if<gant::tui::PasteEvent>(&event)) {
      // A paste while a save waits is refused, like a key.
      if (app.waiting_save)
        refuse_input_while_saving(app);
      else
        paste(app, pasted->text);
    }
  }
  // Settled once for the whole batch, not after every key.
  app.settle_dirty();
  return taken;
}

// The arrow goes to the first screen that matches, in the same order as the other handlers:
// writing scrolls its preview, an active picker moves its choice, otherwise the popup's field
// moves.
void move_vertical(App& app, bool down) {
  if (app.mode == AppMode::ContentOnly) {
    app.editor_preview_scroll = scroll_by(app.editor_preview_scroll, down);
  } else if (app.show_new_popup) {
    if (app.new_field == EditField::Type && app.new_type_active) {
      down ? app.new_type_down() : app.new_type_up();
      return;
    }
    app.new_field = new_field_moved(app.new_field, down);
    // Arriving on a picker field leaves it inactive, so Right must activate it again before the
    // arrows move the choice.
    if (app.new_field == EditField::Type) app.new_type_active = false;
  } else if (app.show_edit_popup) {
    if (app.edit_field == EditField::Status && app.status_active) {
      down ? app.status_pick_down() : app.status_pick_up();
      return;
    }
    if (app.edit_field == EditField::Type && app.edit_type_active) {
      down ? app.edit_type_down() : app.edit_type_up();
      return;
    }
    app.edit_field = edit_field_moved(app.edit_field, down);
    if (app.edit_field == EditField::Type) app.edit_type_active = false;
    // Status gets the same reset as Type when the edit popup's field lands on it.
    if (app.edit_field == EditField::Status) app.status_active = false;
  } else if (app.show_settings) {
    // The settings cursor moves by the App's own rules.
    down ? app.settings_cursor_down() : app.settings_cursor_up();
  } else {
    switch (app.focus) {
      // From the quick-add line, Down goes to the tab bar, while Up moves the list selection and
      // leaves the focus where it is.
      case Focus::QuickAdd:
        if (down) {
          app.focus = Focus::Tabs;
        } else {
          select_previous(app);
        }
        break;
      // Down from the tab bar enters the list, at row 0 when nothing is selected. On an empty
      // list, select_next runs and the focus stays on the tabs.
      case Focus::Tabs:
        if (!down) {
          app.focus = Focus::QuickAdd;
        } else if (!app.list.items().empty()) {
          app.focus = Focus::List;
          if (!app.list_state.selected) app.list_state.selected = 0;
          refresh_preview(app);
        } else {
          select_next(app);
        }
        break;
      case Focus::List:
        if (down) {
          select_next(app);
        } else if (app.list_state.selected == 0u) {
          clear_list_selection(app);
          app.focus = Focus::Tabs;
          app.set_status_message("Focus switched to type tabs");
        } else {
          select_previous(app);
        }
        break;
      // The preview gives the keys back to the list and moves its selection.
      case Focus::Preview:
        app.focus = Focus::List;
        down ? select_next(app) : select_previous(app);
        break;
    }
  }
}

// The cycle is QuickAdd, Tabs, List, Preview (only while shown), then back to QuickAdd. Entering
// the tab bar drops the list selection.
void focus_next(App& app) {
  switch (app.focus) {
    case Focus::QuickAdd:
      clear_list_selection(app);
      app.focus = Focus::Tabs;
      break;
    case Focus::Tabs: app.focus = Focus::List; break;
    case Focus::List: app.focus = app.show_preview ? Focus::Preview : Focus::QuickAdd; break;
    case Focus::Preview: app.focus = Focus::QuickAdd; break;
  }
}

// The reverse cycle. Going from List to Tabs also drops the selection.
void focus_prev(App& app) {
  switch (app.focus) {
    case Focus::QuickAdd: app.focus = app.show_preview ? Focus::Preview : Focus::List; break;
    case Focus::Tabs: app.focus = Focus::QuickAdd; break;
    case Focus::List:
      clear_list_selection(app);
      app.focus = Focus::Tabs;
      break;
    case Focus::Preview: app.focus = Focus::List; break;
  }
}

// Only the picker fields have an active state: Type in either popup and Status in the edit popup;
// Title and Content change nothing. The mode decides which popup's flag is set, not which popup is
// shown.
void activate_editor_field(App& app) {
  if (app.mode == AppMode::Create && app.new_field == EditField::Type) {
    app.new_type_active = true;
  } else if (app.mode == AppMode::Edit && app.edit_field == EditField::Type) {
    app.edit_type_active = true;
  } else if (app.mode == AppMode::Edit && app.edit_field == EditField::Status) {
    app.status_active = true;
  }
}

}  // namespace vesk::tui::app
