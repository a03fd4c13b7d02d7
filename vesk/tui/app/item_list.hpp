#pragma once

// The model behind the list and preview panels: which loaded items a tab shows and in what
// order, the selection, the preview text and the rows' one-line summaries.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/local_time.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::tui::app {

inline constexpr std::uint64_t item_page_size = 10'000;
inline constexpr std::size_t summary_chars = 50;

// What the highlight stays on when a reload moves rows: its row, as after the user's own
// change; or its item, after a change from elsewhere, which the user has not seen yet.
enum class Keep : std::uint8_t { Row, Item };

// Fills `items` with the store's first 10,000 items (newest first), refreshes the summaries,
// keeps the selection as `keep` says (and inside the list) and points `selected_id` and
// the preview at the selected row; on a tab without rows neither is left. A failing store leaves
// everything as it was, silently.
void reload_items(App& app, Keep keep = Keep::Row);

// What reload_items would give after the store changed only the items with these ids (created,
// updated or deleted), at the cost of reading those items: each is put where the store's order
// places it, or taken out, and the item that the 10,000-item limit lets in or pushes out
// follows. Falls back to reload_items when the store cannot be read.
void reload_changed_items(App& app, std::span<const std::string> ids, Keep keep = Keep::Row);

// reload_items when another connection (another program, another VeskDb) committed to the
// store since the last reload; true when it reloaded. One cheap query when nothing changed.
bool reload_if_written_elsewhere(App& app);

// Whether a stored item is among those that reload_items loads: every item while fewer than
// 10,000 are loaded, else those the store's order puts no later than the last loaded one.
bool within_loaded_items(const App& app, const BoardListRow& item);

// The current tab's items, in display order. The Todo tab shows only what belongs to today and
// sorts it; every other tab keeps the store's order.
std::vector<const BoardListRow*> filtered_items(const App& app);

// Whether the Todo tab shows the item on the local day `today`.
bool todo_today_visible(const BoardListRow& item, const LocalDay& today);

void clamp_selection(App& app);
// Move the selection one row, wrapping at either end, and show the row's preview.
void select_next(App& app);
void select_previous(App& app);
// Shows the selected row's preview (selecting row 0 when nothing is selected).
void refresh_preview(App& app);

void switch_tab(App& app, std::uint8_t tab);
void next_tab(App& app);
void prev_tab(App& app);

// One summary per loaded item, and `item_facts` in step with `items`; only new items and items
// whose `updated_at` changed are stripped again.
void refresh_summaries(App& app);

// "# {title}\n\n*{type} · {status} · Updated: {time}[ · Done: {time}]*\n\n{content}\n".
std::string preview_markdown(const BoardListRow& item);

using welk_core::util::first_chars;

}  // namespace vesk::tui::app
