#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "welk_core/core/table_schema.hpp"

namespace welk_core::core {

// Builds a table's definition afresh; called at every open.
using SchemaBuilder = TableSchema (*)();

struct EntityRegistration {
  std::string module_path;  // "welk_core::entity::" followed by the table name
  SchemaBuilder schema;
};

// The append-only list of table definitions the schema synchronisation knows.
class EntityRegistry {
 public:
  void register_entity(std::string module_path, SchemaBuilder schema);

  // In registration order.
  const std::vector<EntityRegistration>& entries() const { return entries_; }

  // The registrations whose module path begins with the normalised `prefix`, most recently
  // registered first.
  std::vector<const EntityRegistration*> select(std::string_view prefix) const;

 private:
  std::vector<EntityRegistration> entries_;
};

// "welk_core::entity::*" -> "welk_core::entity::": trailing "*" stripped, "::" appended when
// missing, "-" turned into "_" in the part before the first "::".
std::string normalise_module_prefix(std::string_view prefix);

}  // namespace welk_core::core
