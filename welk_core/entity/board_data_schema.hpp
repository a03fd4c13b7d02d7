#pragma once

#include "welk_core/core/table_schema.hpp"

namespace welk_core::entity {

// The definition of `board_data`: the 57 columns in column order, `id` the primary key, and the
// foreign keys of an item's parent item and of its project.
core::TableSchema board_data_schema();

}  // namespace welk_core::entity
