#pragma once

#include "welk_core/core/entity_registry.hpp"

namespace welk_core::entity {

// Every table definition of the board database, registered once on first use.
const core::EntityRegistry& registered_entities();

}  // namespace welk_core::entity
