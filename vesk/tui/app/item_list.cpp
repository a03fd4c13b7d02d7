#include "vesk/tui/app/item_list.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "vesk/content_utils/content.hpp"
#include "vesk/content_utils/strip_markdown.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/tabs.hpp"
#include "welk_core/services/board_list_rows.hpp"
#include "welk_core/util/log.hpp"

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
  if (const std::size_t unreadable = app.list.take_newly_unreadable(); unreadable > 0) {
    app.set_status_message(
        unreadable == 1
            ? "⚠ 1 item could not be read and is not shown: the log names it and its column"
            : fmt::format("⚠ {} items could not be read and are not shown: the log names them and "
                          "their columns",
                          unreadable));
  }
  const auto& shown = filtered_items(app);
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

// What a look reads of each stored row, in storage order: its version (`updated_at`), where it
// sorts, the sizes of its title and content, which a change by hand that leaves the version as it
// was is still likely to alter, and its status and type, short enough to read whole. So ten
// thousand rows cost little. Read as the kinds they should be, so that a row of another program
// holding another kind of value (which no reload shows) is no reason to look no more.
struct StoredMark {
  std::int64_t rowid = 0;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::int64_t title_bytes = 0;
  std::int64_t content_bytes = 0;
  std::string status;
  std::string type_name;
};

constexpr std::string_view marks_sql =
    "SELECT rowid, CAST(created_at AS INTEGER), CAST(updated_at AS INTEGER), "
    "length(CAST(title AS BLOB)), length(CAST(content AS BLOB)), CAST(status AS TEXT), "
    "CAST(type_name AS TEXT) FROM board_data ORDER BY rowid";

std::expected<StoredMark, welk_core::core::DatabaseError> read_mark(
    const welk_core::core::Row& row) {
  StoredMark mark;
  std::int64_t* const fields[] = {&mark.rowid, &mark.created_at, &mark.updated_at,
                                  &mark.title_bytes, &mark.content_bytes};
  for (int at = 0; at < 5; ++at) {
    auto value = row.integer_at(at, "mark");
    if (!value) return std::unexpected(std::move(value.error()));
    *fields[at] = value->value_or(0);
  }
  std::string* const texts[] = {&mark.status, &mark.type_name};
  for (int at = 0; at < 2; ++at) {
    auto value = row.text_at(5 + at, "mark");
    if (!value) return std::unexpected(std::move(value.error()));
    *texts[at] = value->value_or("");
  }
  return mark;
}

bool still_stored(const BoardListRow& loaded, const StoredMark& mark) {
  return loaded.created_at == mark.created_at && loaded.updated_at == mark.updated_at &&
         static_cast<std::int64_t>(loaded.title.size()) == mark.title_bytes &&
         static_cast<std::int64_t>(loaded.content.size()) == mark.content_bytes &&
         loaded.status == mark.status && loaded.type_name == mark.type_name;
}

// Above this many changed rows one read of the page costs less than placing each.
constexpr std::size_t most_placed = 64;

}  // namespace

const BoardListRow* ItemList::find(std::string_view id) const {
  const auto found = std::ranges::find(items_, id, &BoardListRow::id);
  return found == items_.end() ? nullptr : &*found;
}

bool ItemList::within_page(const BoardListRow& item) const {
  return items_.size() < page_size_ || !stored_before(items_.back(), item);
}

bool ItemList::reload(const welk_core::core::DatabaseHandle& db) {
  // Read before the rows: a commit that lands between the two is seen again next time.
  const auto version = read_data_version(db);
  auto page = services::list_readable_board_rows(db, 0, page_size_, std::nullopt, std::nullopt);
  if (!page) return false;
  if (version) data_version_ = version;
  for (const services::UnreadableRow& row : page->unreadable) {
    if (std::ranges::find(unreadable_, row) != unreadable_.end()) continue;
    ++newly_unreadable_;
    welk_core::util::logger("vesk::tui::app")
        ->warn("Item {} could not be read and is not shown: {}",
               row.id ? *row.id : fmt::format("in row {}", row.rowid), row.error);
  }
  unreadable_ = std::move(page->unreadable);
  replace(std::move(page->rows));
  return true;
}

void ItemList::replace(std::vector<BoardListRow> rows) {
  items_ = std::move(rows);
  if (items_.size() > page_size_) items_.resize(page_size_);
  refresh_summaries();
  changed();
}

bool ItemList::place_changed(const welk_core::core::DatabaseHandle& db,
                             std::span<const std::string> ids) {
  changed();
  for (const std::string& id : ids) {
    if (!place_one(db, id)) return false;
  }
  return true;
}

bool ItemList::take_outside_writes(const welk_core::core::DatabaseHandle& db,
                                   std::chrono::steady_clock::time_point now) {
  // Even the cheap look at the commit count is not made every frame.
  if (now < next_outside_look_) return false;
  next_outside_look_ = now + outside_look_gap;
  const auto screen_db = db.patient_for(std::chrono::milliseconds(0));
  // Read before the rows: a commit that lands between the two is seen again next time.
  const auto version = read_data_version(screen_db);
  if (!version || version == data_version_) return false;
  // On a board of long notes a look reads most of the file: the next one waits long enough for
  // looks to take at most a fortieth of the run's time, however big the board.
  const auto started = std::chrono::steady_clock::now();
  const bool taken = take_changed_rows(screen_db, *version);
  next_outside_look_ =
      std::max(next_outside_look_, now + (std::chrono::steady_clock::now() - started) * 40);
  return taken;
}

bool ItemList::take_changed_rows(const welk_core::core::DatabaseHandle& db, std::int64_t version) {
  const auto changed = changed_since_loaded(db);
  if (!changed) return false;
  // A row that does not read cannot be placed: the page read whole leaves it out.
  if ((changed->many || !place_changed(db, changed->ids)) && !reload(db)) return false;
  data_version_ = version;
  return true;
}

std::optional<ItemList::OutsideChanges> ItemList::changed_since_loaded(
    const welk_core::core::DatabaseHandle& db) const {
  auto marks = db.query_all(marks_sql, {}, read_mark);
  if (!marks) return std::nullopt;
  // Both in storage order, walked side by side.
  std::vector<const BoardListRow*> loaded;
  loaded.reserve(items_.size());
  for (const BoardListRow& item : items_) loaded.push_back(&item);
  std::ranges::sort(loaded, {}, &BoardListRow::rowid);
  OutsideChanges changes;
  // Stored rows whose id is wanted: those the page would take and those that changed, whose
  // row id a new item may have taken over.
  std::vector<std::int64_t> look_up;
  auto next = loaded.begin();
  for (const StoredMark& mark : *marks) {
    for (; next != loaded.end() && (*next)->rowid < mark.rowid; ++next)
      changes.ids.push_back((*next)->id);  // deleted
    if (next != loaded.end() && (*next)->rowid == mark.rowid) {
      if (!still_stored(**next, mark)) {
        changes.ids.push_back((*next)->id);
        look_up.push_back(mark.rowid);
      }
      ++next;
      continue;
    }
    BoardListRow placed;
    placed.created_at = mark.created_at;
    placed.rowid = mark.rowid;
    if (within_page(placed)) look_up.push_back(mark.rowid);
  }
  for (; next != loaded.end(); ++next) changes.ids.push_back((*next)->id);
  if (changes.ids.size() + look_up.size() > most_placed) {
    changes.many = true;
    return changes;
  }
  for (const std::int64_t rowid : look_up) {
    auto id = db.query_first("SELECT CAST(id AS TEXT) FROM board_data WHERE rowid = ?",
                             {welk_core::core::SqlValue{rowid}},
                             [](const welk_core::core::Row& row) { return row.text_at(0, "id"); });
    if (!id) return std::nullopt;
    if (*id && **id && std::ranges::find(changes.ids, ***id) == changes.ids.end())
      changes.ids.push_back(std::move(***id));
  }
  return changes;
}

const ItemList::TabRows& ItemList::tab_rows(const TabKey& key,
                                            const std::function<TabRows()>& make) const {
  if (tab_key_ != key) {
    tab_rows_ = make();
    tab_key_ = key;
  }
  return tab_rows_;
}

void ItemList::changed() {
  ++generation_;
  tab_key_.reset();  // its rows point into the items
}

// Makes the item's summary unless the one kept is of its current version. An item this run
// knows to have changed is summarized again whatever its `updated_at`: that has a resolution of a
// second, and two changes within one second keep it.
const ItemSummary& ItemList::summarize(const BoardListRow& item, bool changed) {
  auto [entry, added] = summaries_.try_emplace(item.id);
  if (!added && !changed && entry->second.updated_at == item.updated_at) return entry->second;
  summary_words_ -= entry->second.words;
  entry->second = summary_of(item);
  summary_words_ += entry->second.words;
  return entry->second;
}

void ItemList::forget_summary(const std::string& id) {
  const auto found = summaries_.find(id);
  if (found == summaries_.end()) return;
  summary_words_ -= found->second.words;
  summaries_.erase(found);
}

// One summary per item, and the facts in step with the items; only new items and items whose
// `updated_at` changed are stripped again.
void ItemList::refresh_summaries() {
  facts_.clear();
  facts_.reserve(items_.size());
  for (const BoardListRow& item : items_) facts_.push_back(summarize(item).facts);
  // Ids are unique: a map larger than the list still holds items that are gone.
  if (summaries_.size() == items_.size()) return;
  ItemSummaryCache kept;
  kept.reserve(items_.size());
  summary_words_ = 0;
  for (const BoardListRow& item : items_) {
    auto entry = summaries_.extract(item.id);
    if (entry.empty()) continue;  // an id given twice
    summary_words_ += entry.mapped().words;
    kept.insert(std::move(entry));
  }
  summaries_ = std::move(kept);
}

// Brings `items` and the summaries up to date with the stored state of the one item; false when
// the store could not be read. With a full page, the page's end moves: an item placed before it
// pushes the last one out, and an item that leaves lets the next stored one in.
bool ItemList::place_one(const welk_core::core::DatabaseHandle& db, const std::string& id) {
  auto stored = services::find_board_row(db, id);
  if (!stored) return false;
  std::vector<BoardListRow>& items = items_;
  std::vector<ItemFacts>& facts = facts_;
  const bool full = items.size() >= page_size_;
  // Looked for first where the stored item sorts: most changes keep an item's place.
  auto loaded = *stored ? std::ranges::lower_bound(items, **stored, stored_before) : items.end();
  if (loaded == items.end() || loaded->id != id)
    loaded = std::ranges::find(items, id, &BoardListRow::id);
  const bool left = loaded != items.end();
  const auto facts_of = [&](auto item) { return facts.begin() + (item - items.begin()); };
  // Most changes keep the item's place (its creation time and storage order stay): no shifting.
  // The last item of a full page that moves later may pass stored items the page does not hold.
  const auto stays_before_next = [&] {
    return std::next(loaded) == items.end() ? !full || !stored_before(*loaded, **stored)
                                            : stored_before(**stored, *std::next(loaded));
  };
  if (left && *stored && (loaded == items.begin() || stored_before(*std::prev(loaded), **stored)) &&
      stays_before_next()) {
    *facts_of(loaded) = summarize(**stored, true).facts;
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
      facts.insert(facts_of(at), summarize(**stored, true).facts);
      items.insert(at, std::move(**stored));
      if (items.size() > page_size_) {
        forget_summary(items.back().id);
        facts.pop_back();
        items.pop_back();
      }
      return true;
    }
  }
  forget_summary(id);
  if (!full || !left) return true;
  if (items.empty()) return false;
  // The row let in may be loaded already, at the place of its older version: a later change of
  // the same burst, not placed yet. That copy goes, and the next row fills its place.
  while (items.size() < page_size_) {
    auto next = services::board_row_after(db, items.back());
    if (!next) return false;
    if (!*next) break;
    if (const auto stale = std::ranges::find(items, (*next)->id, &BoardListRow::id);
        stale != items.end()) {
      facts.erase(facts_of(stale));
      items.erase(stale);
    }
    facts.push_back(summarize(**next).facts);
    items.push_back(std::move(**next));
  }
  return true;
}

void reload_items(App& app, Keep keep) {
  if (!app.list.reload(app.db)) return;
  settle_selection(app, keep);
}

void reload_changed_items(App& app, std::span<const std::string> ids, Keep keep) {
  if (!app.list.place_changed(app.db, ids)) return reload_items(app, keep);
  settle_selection(app, keep);
}

void place_received_changes(App& app, std::span<const std::string> ids) {
  // What a busy board keeps from being placed now, the next look for outside writes takes in:
  // the sync commits on a connection of its own.
  app.list.place_changed(app.db.patient_for(std::chrono::milliseconds(0)), ids);
  settle_selection(app, Keep::Item);
}

bool reload_if_written_elsewhere(App& app, std::chrono::steady_clock::time_point now) {
  if (!app.list.take_outside_writes(app.db, now)) return false;
  settle_selection(app, Keep::Item);
  return true;
}

bool todo_today_visible(const BoardListRow& item, const LocalDay& today) {
  if (todo_key(item) > today.end) return false;
  if (!is_done(item)) return true;
  const std::int64_t done_at = item.done_time.value_or(item.updated_at);
  return today.start <= done_at && done_at <= today.end;
}

const std::vector<const BoardListRow*>& filtered_items(const App& app) {
  const Tab& tab = tabs[app.current_tab % tab_count];
  const std::string_view type_name = welk_core::entity::to_string(tab.type);
  const bool todo_tab = tab.type == BoardDataType::Todo;
  const LocalDay today = todo_tab ? local_day(app.clock()) : LocalDay{};
  const ItemList::TabKey key{
      .tab = app.current_tab, .today = today.start, .done_to_bottom = app.done_to_bottom};
  return app.list.tab_rows(key, [&] {
    std::vector<const BoardListRow*> shown;
    for (const BoardListRow& item : app.list.items()) {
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
  });
}

void clamp_selection(App& app) { clamp_selection_to(app, filtered_items(app).size()); }

void select_next(App& app) {
  const auto& shown = filtered_items(app);
  if (shown.empty()) return;
  const auto& at = app.list_state.selected;
  app.list_state.selected = at && *at + 1 < shown.size() ? *at + 1 : 0;
  show_selected(app, shown);
}

void select_previous(App& app) {
  const auto& shown = filtered_items(app);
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
  app.set_status_message(fmt::format(
      "Switched to {}", welk_core::entity::board_data_type_label(tabs[tab % tab_count].type)));
}

void next_tab(App& app) {
  switch_tab(app, static_cast<std::uint8_t>((app.current_tab + 1) % tab_count));
}

void prev_tab(App& app) {
  switch_tab(app, static_cast<std::uint8_t>((app.current_tab + tab_count - 1) % tab_count));
}

std::string preview_markdown(const BoardListRow& item) {
  const std::string_view trimmed = welk_core::util::trim_unicode_whitespace(item.title);
  const std::string_view title = trimmed.empty() ? "Untitled" : trimmed;
  std::string done;
  if (is_done(item)) {
    done = fmt::format(" · Done: {}", item.done_time ? format_timestamp(*item.done_time) : "N/A");
  }
  return fmt::format("# {}\n\n*{} · {} · Updated: {}{}*\n\n{}\n", title, item.type_name,
                     item.status, format_timestamp(item.updated_at), done,
                     content_utils::content_to_markdown(item.content));
}

}  // namespace vesk::tui::app
