#pragma once

// Reading the type name and status of every item, for counting: only those two columns, in
// the store's default order (newest created first), so counting a large board stays fast.

#include <expected>
#include <string>
#include <vector>
#include "welk_core/core/database_handle.hpp"

namespace vesk_module {

struct TypeAndStatus {
  std::string type_name;
  std::string status;
};

// The stored type name and status of every item.
std::expected<std::vector<TypeAndStatus>, std::string> scan_types_and_statuses(
    const welk_core::core::DatabaseHandle& db);

}  // namespace vesk_module
