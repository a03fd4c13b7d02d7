/*
 * Turns the one-byte codes held by the Python enumeration classes back into the store's
 * enumerations, and returns the store's name, label or status text for each.
 */
#include "src/vocabulary.hpp"

namespace vesk_module {

namespace entity = welk_core::entity;

std::string_view item_type_name(std::uint8_t code) {
  return entity::to_string(static_cast<entity::BoardDataType>(code));
}

std::string_view item_type_label(std::uint8_t code) {
  return entity::board_data_type_label(static_cast<entity::BoardDataType>(code));
}

std::string_view item_status_text(std::uint8_t code) {
  return entity::to_string(static_cast<entity::BoardDataStatus>(code));
}

}  // namespace vesk_module
