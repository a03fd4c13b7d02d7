/*
 * A plain value type for one board item, with every column as a field. The optional fields are
 * nullable columns, and the non-optional ones always hold a value. Sync compares rows through
 * version_of, which reads only some of these fields.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "welk_core/entity/decimal.hpp"

namespace welk_core::entity {

// One board item: the row of `board_data`, one field per column in column order. Times are
// Unix seconds; an absent optional field is NULL.
struct BoardData {
  // The key used for the item in the outbox records and in the tombstone table.
  std::string id;
  std::string type_name;
  std::string content;
  std::string title;
  std::int64_t created_at = 0;
  // The item's version in sync, compared before any other field.
  std::int64_t updated_at = 0;
  std::string status;
  std::optional<std::int64_t> start_time;
  std::optional<std::int64_t> due_time;
  std::optional<std::int64_t> done_time;
  std::optional<std::string> category;
  // Converted to a double when bound to SQL.
  std::optional<Decimal> amount;
  std::optional<std::string> currency;
  std::optional<std::string> merchant;
  std::optional<std::string> location;
  std::optional<std::string> source;
  std::optional<std::string> tags;
  std::optional<std::string> thoughts;
  // pin, favo and share always hold a value, 0 unless set.
  std::int64_t pin = 0;
  std::int64_t favo = 0;
  std::optional<std::int64_t> theme;
  std::optional<std::string> color;
  std::optional<std::string> priority;
  std::optional<std::int64_t> is_recurring;
  std::optional<std::string> recurrence_type;
  std::optional<std::int64_t> recurrence_interval;
  std::optional<std::int64_t> next_due_date;
  std::optional<std::int64_t> progress;
  std::optional<std::int64_t> views;
  std::optional<std::string> goal_type;
  std::optional<std::string> extra1;
  std::optional<std::string> extra2;
  std::optional<std::string> attachment;
  std::optional<std::string> user_addr;
  std::optional<std::string> user_avatar;
  std::optional<std::string> user_nick_name;
  std::optional<std::string> hero_url;
  std::optional<std::string> project_id;
  std::optional<std::int64_t> read;
  std::optional<std::string> pwd;
  std::int64_t share = 0;
  std::optional<std::int64_t> deferral_count;
  std::optional<std::string> share_url;
  std::optional<std::int64_t> auto_follow;
  std::optional<std::string> emoji_icon;
  std::optional<std::string> parent_id;
  std::optional<std::string> period_type;
  std::optional<std::int64_t> period_count;
  std::optional<std::int64_t> times_per_period;
  std::optional<std::int64_t> remind_time;
  std::optional<std::string> device_name;
  std::optional<std::string> device_type;
  std::optional<std::string> shared_with_topic;
  std::optional<std::int64_t> category_id;
  std::optional<std::int64_t> sub_category_id;
  std::optional<std::int64_t> article_type;
  std::optional<std::int64_t> is_featured;

  // Compares every field, including those version_of leaves out, so two rows with equal versions
  // can still be unequal here.
  bool operator==(const BoardData&) const = default;
};

}  // namespace welk_core::entity
