/*
 * Keeps table definitions in an append-only vector and picks them by module-path prefix. select
 * normalises the prefix once, then walks the vector backwards, so later registrations come first.
 * The returned pointers point into the vector, so a later register_entity may invalidate them.
 */
#include "welk_core/core/entity_registry.hpp"

#include <algorithm>

namespace welk_core::core {

void EntityRegistry::register_entity(std::string module_path, SchemaBuilder schema) {
  entries_.push_back({std::move(module_path), schema});
}

std::vector<const EntityRegistration*> EntityRegistry::select(std::string_view prefix) const {
  std::string normalised = normalise_module_prefix(prefix);
  std::vector<const EntityRegistration*> selected;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->module_path.starts_with(normalised)) selected.push_back(&*it);
  }
  return selected;
}

std::string normalise_module_prefix(std::string_view prefix) {
  while (prefix.ends_with('*')) prefix.remove_suffix(1);
  std::string normalised(prefix);
  if (!normalised.ends_with("::")) normalised += "::";
  // Always found, because "::" was appended above if it was missing. For example,
  // "welk-core::entity-x" becomes "welk_core::entity-x::".
  auto crate_end = normalised.find("::");
  std::replace(normalised.begin(), normalised.begin() + static_cast<std::ptrdiff_t>(crate_end), '-',
               '_');
  return normalised;
}

}  // namespace welk_core::core
