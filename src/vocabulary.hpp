#pragma once

// The store's item types and statuses by code, as the Python classes hold them.

#include "welk_core/entity/board_data_status.hpp"
#include "welk_core/entity/board_data_type.hpp"

#include <cstdint>
#include <string_view>

namespace vesk_module {

inline constexpr std::uint8_t item_type_count = welk_core::entity::board_data_type_count;
inline constexpr std::uint8_t item_status_count = welk_core::entity::board_data_status_count;

std::string_view item_type_name(std::uint8_t code);
std::string_view item_type_label(std::uint8_t code);
std::string_view item_status_text(std::uint8_t code);

}  // namespace vesk_module
