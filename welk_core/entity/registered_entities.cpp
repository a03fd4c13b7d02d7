/*
 * Builds, once, the registry that maps each qualified entity name to the function producing its
 * table schema. The schemas come from the board, content, messaging and users_talmek definitions.
 * Every caller gets the same registry through a const reference.
 */
#include "welk_core/entity/registered_entities.hpp"

#include "welk_core/entity/board_data_schema.hpp"
#include "welk_core/entity/content_tables.hpp"
#include "welk_core/entity/messaging_tables.hpp"
#include "welk_core/entity/users_talmek.hpp"

namespace welk_core::entity {

// One explicit list, not registrations spread over static initialisers: a static library drops
// object files that nothing references, and their registrations with them.
const core::EntityRegistry& registered_entities() {
  // This is a function-local static built by an immediately invoked lambda. C++ initialises it
  // once, on the first call, even when callers run concurrently.
  static const core::EntityRegistry registry = [] {
    core::EntityRegistry r;
    // There are twenty entries, each a name of the form welk_core::entity::{table} paired with the
    // schema function itself, not its result. A new table needs its own line here and an include
    // of the header that declares its schema function.
    r.register_entity("welk_core::entity::board_data", board_data_schema);
    r.register_entity("welk_core::entity::board_image_junction", board_image_junction_schema);
    r.register_entity("welk_core::entity::contacts", contacts_schema);
    r.register_entity("welk_core::entity::reading", reading_schema);
    r.register_entity("welk_core::entity::comment_data", comment_data_schema);
    r.register_entity("welk_core::entity::users_talmek", users_talmek_schema);
    r.register_entity("welk_core::entity::messages", messages_schema);
    r.register_entity("welk_core::entity::normal_comment", normal_comment_schema);
    r.register_entity("welk_core::entity::board_data_image", board_data_image_schema);
    r.register_entity("welk_core::entity::invitations", invitations_schema);
    r.register_entity("welk_core::entity::habit_record", habit_record_schema);
    r.register_entity("welk_core::entity::message_index", message_index_schema);
    r.register_entity("welk_core::entity::board_media_junction", board_media_junction_schema);
    r.register_entity("welk_core::entity::room_member", room_member_schema);
    r.register_entity("welk_core::entity::board_tag_junction", board_tag_junction_schema);
    r.register_entity("welk_core::entity::users", users_schema);
    r.register_entity("welk_core::entity::board_project", board_project_schema);
    r.register_entity("welk_core::entity::board_data_media", board_data_media_schema);
    r.register_entity("welk_core::entity::tag", tag_schema);
    r.register_entity("welk_core::entity::board_data_tag", board_data_tag_schema);
    return r;
  }();
  return registry;
}

}  // namespace welk_core::entity
