/*
 * Draws over the main screen each popup whose flag is set, and the full-screen writing view in the
 * ContentOnly mode, one after another on the same buffer, so that where two overlap the one drawn
 * later shows.
 */
#include "vesk/tui/ui/popups.hpp"

#include "vesk/tui/ui/content_writing.hpp"
#include "vesk/tui/ui/delete_confirmation.hpp"
#include "vesk/tui/ui/deleted_elsewhere_popup.hpp"
#include "vesk/tui/ui/editor_popup.hpp"
#include "vesk/tui/ui/help_popup.hpp"
#include "vesk/tui/ui/settings_popup.hpp"
#include "vesk/tui/ui/unsaved_changes_popup.hpp"

namespace vesk::tui::ui {

void draw_popups(gant::tui::Buffer& buf, app::App& app) {
  if (app.show_help) draw_help_popup(buf);
  if (app.show_new_popup) draw_new_item_popup(buf, app);
  if (app.show_edit_popup) draw_edit_popup(buf, app);
  if (app.mode == app::AppMode::ContentOnly) draw_content_writing(buf, app);
  if (app.show_delete_confirm) draw_delete_confirmation(buf, app);
  if (app.show_unsaved_confirm) draw_unsaved_changes_popup(buf, app);
  if (app.show_deleted_elsewhere) draw_deleted_elsewhere_popup(buf, app);
  // Settings comes last, so it stays on top of any other popup open at the same time.
  if (app.show_settings) draw_settings_popup(buf, app);
}

}  // namespace vesk::tui::ui
