#include "vesk/tui/app/item_list.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "vesk/content_utils/content.hpp"
#include "vesk/content_utils/strip_markdown.hpp"
#include "vesk/tui/app/tabs.hpp"
#include "welk_core/services/board_list_rows.hpp"

namespace vesk::tui::app {
namespace {

namespace services = welk_core::services;

// A present start time decides, then a present due time, then the creation time.
std::int64_t todo_key(const BoardListRow& item) {
  return item.start_time.value_or(item.due_time.value_or(item.created_at));
}

bool is_done(const BoardListRow& item) { return item.status == "Done"; }

// The store's default order: newest created first, equal times in the order they were stored.
bool stored_before(const BoardListRow& a, const BoardListRow& b) {
  return a.created_at != b.created_at ? a.created_at > b.created_at : a.rowid < b.rowid;
}

ItemSummary summary_of(const BoardListRow& item) {
  std::string summary = content_utils::strip_markdown(item.content);
  const std::string_view kept = first_chars(summary, summary_chars);
  if (kept.size() < summary.size()) {
    summary.resize(kept.size());
    summary += "...";
  }
  return {item.updated_at, std::move(summary),
          welk_core::util::count_words(item.title) + welk_core::util::count_words(item.content),
          item_facts(item)};
}

// Makes the item's summary unless the one kept is of its current version. An item this run
// knows to have changed is summarized again whatever its `updated_at`: that has a resolution of a
// second, and two changes within one second keep it.
const ItemSummary& summarize(App& app, const BoardListRow& item, bool changed = false) {
  auto [entry, added] = app.summaries.try_emplace(item.id);
  if (!added && !changed && entry->second.updated_at == item.updated_at) return entry->second;
  app.summary_words -= entry->second.words;
  entry->second = summary_of(item);
  app.summary_words += entry->second.words;
  return entry->second;
}

void forget_summary(App& app, const std::string& id) {
  const auto found = app.summaries.find(id);
  if (found == app.summaries.end()) return;
  app.summary_words -= found->second.words;
  app.summaries.erase(found);
}

// Brings `items` and the summaries up to date with the stored state of the one item; false when
// the store could not be read. With a full page, the page's end moves: an item placed before it
// pushes the last one out, and an item that leaves lets the next stored one in.
bool place_changed_item(App& app, const std::string& id) {
  auto stored = services::find_board_row(app.db, id);
  if (!stored) return false;
  std::vector<BoardListRow>& items = app.items;
  std::vector<ItemFacts>& facts = app.item_facts;
  const bool full = items.size() >= item_page_size;
  // Looked for first where the stored item sorts: most changes keep an item's place.
  auto loaded = *stored ? std::ranges::lower_bound(items, **stored, stored_before) : items.end();
  if (loaded == items.end() || loaded->id != id) loaded = std::ranges::find(items, id, &BoardListRow::id);
  const bool left = loaded != items.end();
  const auto facts_of = [&](auto item) { return facts.begin() + (item - items.begin()); };
  // Most changes keep the item's place (its creation time and storage order stay): no shifting.
  if (left && *stored && (loaded == items.begin() || stored_before(*std::prev(loaded), **stored)) &&
      (std::next(loaded) == items.end() || stored_before(**stored, *std::next(loaded)))) {
    *facts_of(loaded) = summarize(app, **stored, true).facts;
    *loaded = std::move(**stored);
    return true;
  }
  if (left) {
    facts.erase(facts_of(loaded));
    items.erase(loaded);
  }
  if (*stored) {
    const auto at = std::ranges::lower_bound(items, **stored, stored_before);
    if (!full || at != items.end()) {
      facts.insert(facts_of(at), summarize(app, **stored, true).facts);
      items.insert(at, std::move(**stored));
      if (items.size() > item_page_size) {
        forget_summary(app, items.back().id);
        facts.pop_back();
        items.pop_back();
      }
      return true;
    }
  }
  forget_summary(app, id);
  if (!full || !left) return true;
  if (items.empty()) return false;
  auto next = services::board_row_after(app.db, items.back());
  if (!next) return false;
  if (*next) {
    facts.push_back(summarize(app, **next).facts);
    items.push_back(std::move(**next));
  }
  return true;
}

void clamp_selection_to(App& app, std::size_t n) {
  if (n == 0) {
    app.list_state.selected.reset();
    app.list_state.offset = 0;
    return;
  }
  app.list_state.selected = std::min(n - 1, app.list_state.selected.value_or(0));
}

// refresh_preview on the tab's list already built. On a tab without rows nothing is selected,
// so no key acts on an item of another tab that the list does not show.
void show_selected(App& app, const std::vector<const BoardListRow*>& shown) {
  if (shown.empty()) {
    app.selected_id.reset();
    app.preview.reset();
    return;
  }
  if (!app.list_state.selected) app.list_state.selected = 0;
  if (*app.list_state.selected >= shown.size()) return;
  const BoardListRow& item = *shown[*app.list_state.selected];
  app.selected_id = item.id;
  app.preview = preview_markdown(item);
}

// What every reload ends with. After a change from elsewhere the highlight stays on the item it
// was on wherever the change moved it: a key acts on `selected_id`, which must be the row the
// user saw. An item that left the tab gives its row to the next one.
void settle_selection(App& app, Keep keep) {
  const auto shown = filtered_items(app);
  const auto kept = keep == Keep::Item && app.selected_id
                        ? std::ranges::find(shown, *app.selected_id, &BoardListRow::id)
                        : shown.end();
  if (kept != shown.end() && app.list_state.selected) {
    app.list_state.selected = static_cast<std::size_t>(kept - shown.begin());
  } else {
    clamp_selection_to(app, shown.size());
  }
  show_selected(app, shown);
}

// Counts the commits of other connections to the database file; the run's own connection (this
// run and its sync) leaves it as it is. None when the store cannot be read.
std::optional<std::int64_t> read_data_version(const welk_core::core::DatabaseHandle& db) {
  auto version = db.query_first("PRAGMA data_version", {}, [](const welk_core::core::Row& row) {
    return row.integer_at(0, "data_version");
  });
  if (!version || !*version) return std::nullopt;
  return **version;
}

}  // namespace

void reload_items(App& app, Keep keep) {
  // Read before the rows: a commit that lands between the two is seen again next time.
  if (const auto version = read_data_version(app.db)) app.data_version = version;
  auto rows = services::list_board_rows(app.db, 0, item_page_size, std::nullopt, std::nullopt);
  if (!rows) return;
  app.items = std::move(*rows);
  ++app.items_generation;
  refresh_summaries(app);
  settle_selection(app, keep);
}

void reload_changed_items(App& app, std::span<const std::string> ids, Keep keep) {
  ++app.items_generation;  // any insert or erase moves the items the screen points at
  for (const std::string& id : ids) {
    if (!place_changed_item(app, id)) return reload_items(app, keep);
  }
  settle_selection(app, keep);
}

bool reload_if_written_elsewhere(App& app) {
  const auto version = read_data_version(app.db);
  if (!version || version == app.data_version) return false;
  reload_items(app, Keep::Item);
  return true;
}

bool within_loaded_items(const App& app, const BoardListRow& item) {
  return app.items.size() < item_page_size || !stored_before(app.items.back(), item);
}

bool todo_today_visible(const BoardListRow& item, const LocalDay& today) {
  if (todo_key(item) > today.end) return false;
  if (!is_done(item)) return true;
  const std::int64_t done_at = item.done_time.value_or(item.updated_at);
  return today.start <= done_at && done_at <= today.end;
}

std::vector<const BoardListRow*> filtered_items(const App& app) {
  const Tab& tab = tabs[app.current_tab % tab_count];
  const std::string_view type_name = welk_core::entity::to_string(tab.type);
  const bool todo_tab = tab.type == BoardDataType::Todo;
  const LocalDay today = todo_tab ? local_day(app.clock()) : LocalDay{};

  std::vector<const BoardListRow*> shown;
  for (const BoardListRow& item : app.items) {
    if (item.type_name != type_name) continue;
    if (todo_tab && !todo_today_visible(item, today)) continue;
    shown.push_back(&item);
  }
  if (todo_tab) {
    std::ranges::stable_sort(shown, [&](const BoardListRow* a, const BoardListRow* b) {
      if (app.done_to_bottom && is_done(*a) != is_done(*b)) return !is_done(*a);
      if (todo_key(*a) != todo_key(*b)) return todo_key(*a) > todo_key(*b);
      return a->updated_at > b->updated_at;
    });
  }
  return shown;
}

void clamp_selection(App& app) { clamp_selection_to(app, filtered_items(app).size()); }

void select_next(App& app) {
  const auto shown = filtered_items(app);
  if (shown.empty()) return;
  const auto& at = app.list_state.selected;
  app.list_state.selected = at && *at + 1 < shown.size() ? *at + 1 : 0;
  show_selected(app, shown);
}

void select_previous(App& app) {
  const auto shown = filtered_items(app);
  if (shown.empty()) return;
  const auto& at = app.list_state.selected;
  app.list_state.selected = !at ? 0 : *at > 0 ? *at - 1 : shown.size() - 1;
  show_selected(app, shown);
}

void refresh_preview(App& app) { show_selected(app, filtered_items(app)); }

void switch_tab(App& app, std::uint8_t tab) {
  app.current_tab = tab;
  app.list_state.selected = 0;
  refresh_preview(app);
  app.set_status_message(
      fmt::format("Switched to {}", welk_core::entity::board_data_type_label(tabs[tab % tab_count].type)));
}

void next_tab(App& app) { switch_tab(app, static_cast<std::uint8_t>((app.current_tab + 1) % tab_count)); }

void prev_tab(App& app) {
  switch_tab(app, static_cast<std::uint8_t>((app.current_tab + tab_count - 1) % tab_count));
}

void refresh_summaries(App& app) {
  app.item_facts.clear();
  app.item_facts.reserve(app.items.size());
  for (const BoardListRow& item : app.items) app.item_facts.push_back(summarize(app, item).facts);
  // Ids are unique: a map larger than the list still holds items that are gone.
  if (app.summaries.size() == app.items.size()) return;
  ItemSummaryCache kept;
  kept.reserve(app.items.size());
  app.summary_words = 0;
  for (const BoardListRow& item : app.items) {
    auto entry = app.summaries.extract(item.id);
    app.summary_words += entry.mapped().words;
    kept.insert(std::move(entry));
  }
  app.summaries = std::move(kept);
}

std::string preview_markdown(const BoardListRow& item) {
  const std::string_view trimmed = welk_core::util::trim_unicode_whitespace(item.title);
  const std::string_view title = trimmed.empty() ? "Untitled" : trimmed;
  std::string done;
  if (is_done(item)) {
    done = fmt::format(" · Done: {}", item.done_time ? format_timestamp(*item.done_time) : "N/A");
  }
  return fmt::format("# {}\n\n*{} · {} · Updated: {}{}*\n\n{}\n", title, item.type_name, item.status,
                     format_timestamp(item.updated_at), done,
                     content_utils::content_to_markdown(item.content));
}

}  // namespace vesk::tui::app
