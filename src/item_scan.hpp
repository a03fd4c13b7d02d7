#pragma once

// Reading every board item for searching and counting. The store's list reads all 57
// columns and sorts them whole; these read only what the Python results need, in the
// store's default order (newest created first), so large boards stay fast.

#include "welk_core/core/database_handle.hpp"
#include "welk_core/entity/board_data.hpp"

#include <expected>
#include <string>
#include <vector>

namespace vesk_module {

// Every item with `id`, `title`, `content`, `type_name`, `status`, `created_at` and
// `updated_at` filled (what `PyBoardData` shows); the other fields are left empty.
std::expected<std::vector<welk_core::entity::BoardData>, std::string> scan_items(
    const welk_core::core::DatabaseHandle& db);

struct TypeAndStatus {
  std::string type_name;
  std::string status;
};

// The stored type name and status of every item.
std::expected<std::vector<TypeAndStatus>, std::string> scan_types_and_statuses(
    const welk_core::core::DatabaseHandle& db);

}  // namespace vesk_module
