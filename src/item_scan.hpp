#pragma once

// Reading every board item for searching and counting. The store's list reads all 57
// columns and sorts them whole; these read only what the Python results need, in the
// store's default order (newest created first), so large boards stay fast.

#include "welk_core/core/database_handle.hpp"
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace vesk_module {

// The columns of an item that `PyBoardData` shows.
struct ItemColumns {
  std::string id;
  std::string title;
  std::string content;
  std::string type_name;
  std::string status;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};

// Every item.
std::expected<std::vector<ItemColumns>, std::string> scan_items(
    const welk_core::core::DatabaseHandle& db);

struct TypeAndStatus {
  std::string type_name;
  std::string status;
};

// The stored type name and status of every item.
std::expected<std::vector<TypeAndStatus>, std::string> scan_types_and_statuses(
    const welk_core::core::DatabaseHandle& db);

}  // namespace vesk_module
