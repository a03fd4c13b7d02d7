#include "vesk/tui/app/item_facts.hpp"

#include "welk_core/util/local_time.hpp"
#include "welk_core/util/unix_seconds.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::tui::app {

namespace {

std::optional<std::int64_t> local_day_of(std::optional<std::int64_t> stored) {
  if (!stored) return std::nullopt;
  return welk_core::util::local_days(welk_core::util::unix_seconds(*stored));
}

}  // namespace

std::uint8_t type_index_from_name(std::string_view name) {
  for (std::uint8_t code = 0; code < welk_core::entity::board_data_type_count; ++code) {
    if (welk_core::entity::to_string(static_cast<BoardDataType>(code)) == name) return code;
  }
  return welk_core::entity::board_data_type_count;
}

std::optional<BoardDataType> resolve_item_type(std::string_view name) {
  const std::uint8_t index = type_index_from_name(name);
  if (index < welk_core::entity::board_data_type_count) return static_cast<BoardDataType>(index);
  // The store's lookup forgives white space around the name; the screen counts such a name as
  // no type, as the tabs (which compare exactly) never show it.
  if (welk_core::util::trim_unicode_whitespace(name).size() != name.size()) return std::nullopt;
  return welk_core::entity::board_data_type_from_name(name);
}

ItemFacts item_facts(const welk_core::services::BoardListRow& item) {
  ItemFacts facts;
  facts.type = resolve_item_type(item.type_name);
  facts.done = item.status == "Done";
  // Only to-dos are planned and done on a day: the conversions are spent on them alone.
  if (facts.type != BoardDataType::Todo) return facts;
  facts.plan_day = local_day_of(item.start_time ? item.start_time : item.due_time);
  if (facts.done) facts.done_day = local_day_of(item.done_time);
  return facts;
}

}  // namespace vesk::tui::app
