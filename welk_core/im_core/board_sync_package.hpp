#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "welk_core/entity/board_data.hpp"
#include "welk_core/util/json_reader.hpp"

namespace welk_core::im_core {

// One board item as board sync carries it: the columns of `board_data` under camelCase keys,
// times in milliseconds, integer flags as booleans. Fields in declared order (`title` before
// `content`), which is also the order of the array form.
struct ZavikBoardPackage {
  std::optional<std::string> id;
  std::string type_name;
  std::string title;
  std::string content;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::string status;
  std::optional<std::int64_t> start_time;
  std::optional<std::int64_t> due_time;
  std::optional<std::int64_t> done_time;
  std::optional<std::string> category;
  std::optional<nlohmann::json> amount;  // any JSON value but null; built as the decimal's text
  std::optional<std::string> currency;
  std::optional<std::string> merchant;
  std::optional<std::string> location;
  std::optional<std::string> source;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> thoughts;
  bool pin = false;
  bool favo = false;
  std::optional<std::int64_t> theme;
  std::optional<std::string> color;
  std::optional<std::string> priority;
  std::optional<bool> is_recurring;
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
  std::optional<bool> read;
  std::optional<std::string> pwd;
  bool share = false;
  std::optional<std::int64_t> deferral_count;
  std::optional<std::string> share_url;
  std::optional<bool> auto_follow;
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
  std::optional<bool> is_featured;

  bool operator==(const ZavikBoardPackage&) const = default;
};

// Unix seconds as milliseconds; a product beyond the 64-bit range saturates at its end.
std::int64_t seconds_to_millis(std::int64_t seconds);

ZavikBoardPackage board_row_to_package(const entity::BoardData& row);

// An object of all 57 keys (absent values as null), its keys in ascending byte order.
nlohmann::json package_to_json_value(const ZavikBoardPackage& package);

// From a JSON object (keys in any order, unknown keys skipped) or an array of the 57 values.
std::expected<ZavikBoardPackage, util::JsonError> parse_board_package(std::string_view text);

}  // namespace welk_core::im_core
