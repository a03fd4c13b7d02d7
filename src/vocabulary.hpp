#pragma once

// The store's item types and statuses by code, as the Python classes need them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk_module {

inline constexpr std::uint8_t item_type_count = 18;
inline constexpr std::uint8_t item_status_count = 4;
inline constexpr std::uint8_t item_type_other = 17;

std::string_view item_type_name(std::uint8_t code);
std::string_view item_type_label(std::uint8_t code);
std::string_view item_status_text(std::uint8_t code);

}  // namespace vesk_module
