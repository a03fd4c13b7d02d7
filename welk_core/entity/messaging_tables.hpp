#pragma once

#include "welk_core/core/table_schema.hpp"

namespace welk_core::entity {

// Instant-messaging tables: part of every database's schema, their rows never touched.
core::TableSchema contacts_schema();
core::TableSchema messages_schema();
core::TableSchema message_index_schema();
core::TableSchema invitations_schema();
core::TableSchema room_member_schema();
core::TableSchema users_schema();

}  // namespace welk_core::entity
