#pragma once

#include <expected>
#include <vector>

#include "welk_core/core/database_error.hpp"
#include "welk_core/core/database_handle.hpp"
#include "welk_core/core/table_schema.hpp"

namespace welk_core::core {

// Tables ordered so that each follows the tables its foreign keys reference (a reference to
// itself aside); otherwise the given order is kept. Tables caught in a cycle come last.
std::vector<TableSchema> order_by_dependencies(std::vector<TableSchema> tables);

// Brings the file's schema up to the definitions: a missing table is created; an existing one
// gains the columns it lacks (appended, in declaration order) and a unique index "idx-{t}-{c}"
// for each UNIQUE column of the definition that it has without any one-column unique index or
// constraint. Nothing is dropped or changed. Each statement commits on its own; the first
// failure ends the run and what was done before stays.
std::expected<void, DatabaseError> synchronise_schema(const DatabaseHandle& handle,
                                                      const std::vector<TableSchema>& tables);

}  // namespace welk_core::core
