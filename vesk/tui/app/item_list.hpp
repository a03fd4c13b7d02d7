#pragma once

// The model behind the list and preview panels: the loaded items with what is made from them,
// which of them a tab shows and in what order, the selection and the preview text.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk/tui/app/item_facts.hpp"
#include "vesk/tui/app/local_time.hpp"
#include "welk_core/core/database_handle.hpp"
#include "welk_core/services/board_list_rows.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::tui::app {

using welk_core::services::BoardListRow;

class App;

inline constexpr std::uint64_t item_page_size = 10'000;
// Looks for other programs' writes come no closer than this.
inline constexpr std::chrono::milliseconds outside_look_gap{250};
inline constexpr std::size_t summary_chars = 50;

// One-line content summary of an item, and the words of its title and content and its facts for
// the tab counts and the dashboard, made when the item had this `updated_at`.
struct ItemSummary {
  std::int64_t updated_at = 0;
  std::string text;
  std::uint32_t words = 0;
  ItemFacts facts;
};

// Looked up by id while drawing, with a string_view as well as a string.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};
using ItemSummaryCache = std::unordered_map<std::string, ItemSummary, IdHash, std::equal_to<>>;

// The store's first page of items (newest first) and what is made from them: each item's facts
// and summary, the words of all. Only its mutators change them, together, and each change counts
// one generation, which tells the screen that what it made from the items is out of date.
class ItemList {
 public:
  explicit ItemList(std::uint64_t page_size = item_page_size) : page_size_(page_size) {}
  // Moved, the kept tab rows still point into the same items; a copy's would not.
  ItemList(ItemList&&) = default;
  ItemList& operator=(ItemList&&) = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  const std::vector<BoardListRow>& items() const { return items_; }
  const std::vector<ItemFacts>& facts() const { return facts_; }    // facts()[i] of items()[i]
  const ItemSummaryCache& summaries() const { return summaries_; }  // one per item
  std::uint64_t summary_words() const { return summary_words_; }    // the dashboard's total
  std::uint64_t generation() const { return generation_; }
  std::uint64_t page_size() const { return page_size_; }

  // The loaded item with this id (byte for byte), or null.
  const BoardListRow* find(std::string_view id) const;
  // Whether a stored item is among those that reload loads: every item while fewer than a page
  // are loaded, else those the store's order puts no later than the last loaded one.
  bool within_page(const BoardListRow& item) const;

  // The store's first page; false, with nothing changed, when the store cannot be read. A row
  // that does not read is left out and, the first time, logged with its id and column.
  bool reload(const welk_core::core::DatabaseHandle& db);
  // How many rows of the page did not read, for the first time, since the last call.
  std::size_t take_newly_unreadable() { return std::exchange(newly_unreadable_, 0); }
  // Rows read elsewhere, in the store's order, as reload would take them.
  void replace(std::vector<BoardListRow> rows);
  // What reload would give after the store changed only the items with these ids (created,
  // updated or deleted), at the cost of reading those items: each is put where the store's order
  // places it, or taken out, and the item that the page's end lets in or pushes out follows.
  // False when the store could not be read: the list may then hold only some of the changes.
  bool place_changed(const welk_core::core::DatabaseHandle& db, std::span<const std::string> ids);
  // Takes in what other connections (another program, another VeskDb, the run's sync) committed
  // since the last look, as reload would show it: a lean read of a few fields of every row (its
  // version `updated_at`, its creation time, the sizes of its title and content, its status and
  // type) finds the rows
  // added, removed or changed, which are then placed (or the page read again, when many
  // changed). A change that leaves all of these as they were is not seen. Never waits for the
  // board: false, with the list as it was or only partly brought up to date, when it is busy, and
  // the next look tries again. It looks at most once per outside_look_gap, and after a look that
  // read the rows not before forty times its length has passed (false before then); one cheap
  // query when nothing changed.
  bool take_outside_writes(const welk_core::core::DatabaseHandle& db,
                           std::chrono::steady_clock::time_point now);

  // A tab's rows in display order, made by `make` and kept until the items change or `key` does.
  struct TabKey {
    std::uint8_t tab = 0;
    std::int64_t today = 0;
    bool done_to_bottom = false;
    friend bool operator==(const TabKey&, const TabKey&) = default;
  };
  using TabRows = std::vector<const BoardListRow*>;
  const TabRows& tab_rows(const TabKey& key, const std::function<TabRows()>& make) const;

 private:
  const ItemSummary& summarize(const BoardListRow& item, bool changed = false);
  void forget_summary(const std::string& id);
  void refresh_summaries();
  bool place_one(const welk_core::core::DatabaseHandle& db, const std::string& id);
  // The rows whose stored state differs from the loaded one, or only that there are too many to
  // place one by one; none when unreadable.
  struct OutsideChanges {
    std::vector<std::string> ids;
    bool many = false;
  };
  std::optional<OutsideChanges> changed_since_loaded(
      const welk_core::core::DatabaseHandle& db) const;
  // Places what changed_since_loaded finds, then takes `version` as seen.
  bool take_changed_rows(const welk_core::core::DatabaseHandle& db, std::int64_t version);
  void changed();

  std::uint64_t page_size_;
  std::vector<BoardListRow> items_;
  std::vector<ItemFacts> facts_;
  ItemSummaryCache summaries_;
  std::uint64_t summary_words_ = 0;
  std::uint64_t generation_ = 0;
  std::optional<std::int64_t> data_version_;
  std::vector<welk_core::services::UnreadableRow> unreadable_;  // of the last reload
  std::size_t newly_unreadable_ = 0;
  std::chrono::steady_clock::time_point next_outside_look_{};
  mutable std::optional<TabKey> tab_key_;
  mutable TabRows tab_rows_;
};

// What the highlight stays on when a reload moves rows: its row, as after the user's own
// change; or its item, after a change from elsewhere, which the user has not seen yet.
enum class Keep : std::uint8_t { Row, Item };

// Reloads the item list, keeps the selection as `keep` says (and inside the list) and points
// `selected_id` and the preview at the selected row; on a tab without rows neither is left. A
// failing store leaves everything as it was, silently.
void reload_items(App& app, Keep keep = Keep::Row);

// What reload_items would give after the store changed only the items with these ids (see
// ItemList::place_changed). Falls back to reload_items when the store cannot be read.
void reload_changed_items(App& app, std::span<const std::string> ids, Keep keep = Keep::Row);

// Places the items the run's sync changed, with the highlight on its item, without waiting for
// the board: when it is busy the list stays as shown and the next look for outside writes
// takes them in.
void place_received_changes(App& app, std::span<const std::string> ids);

// Takes in other connections' writes (ItemList::take_outside_writes) with the highlight on its
// item; true when it did. Never waits for the board.
bool reload_if_written_elsewhere(App& app, std::chrono::steady_clock::time_point now);

// The current tab's items, in display order, kept until the items, the day, the tab or the
// done-to-bottom setting change. The Todo tab shows only what belongs to today and sorts it;
// every other tab keeps the store's order.
const std::vector<const BoardListRow*>& filtered_items(const App& app);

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

// "# {title}\n\n*{type} · {status} · Updated: {time}[ · Done: {time}]*\n\n{content}\n".
std::string preview_markdown(const BoardListRow& item);

using welk_core::util::first_chars;

}  // namespace vesk::tui::app
