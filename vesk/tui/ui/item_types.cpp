#include "vesk/tui/ui/item_types.hpp"

#include "welk_core/util/utf8.hpp"

namespace vesk::tui::ui {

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

}  // namespace vesk::tui::ui
