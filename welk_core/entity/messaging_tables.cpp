/*
 * Builds the table definitions of the instant-messaging tables, each a TableSchema of a table
 * name, a column list, a third list and a fourth list. Columns come from the key_column, required
 * and nullable helpers and are typed text, integer or real_decimal. Five of the six tables open
 * with key_column; room_member has none and lists id and room_id in its third list instead.
 * message_index alone has a non-empty fourth list, its references.
 */
#include "welk_core/entity/messaging_tables.hpp"

#include "welk_core/entity/column_defs.hpp"

namespace welk_core::entity {

// Each contact is tied to a room by a required room_id. is_group, public, mute and pin are
// required integers, while is_close and level may be NULL.
core::TableSchema contacts_schema() {
  return {"contacts",
          {key_column("id"),
           required("last_name", text),
           required("first_name", text),
           required("room_id", text),
           nullable("avatar", text),
           nullable("acc", text),
           nullable("room_type", text),
           required("is_group", integer),
           nullable("is_close", integer),
           nullable("presence", text),
           nullable("gender", text),
           nullable("sign", text),
           nullable("loc", text),
           nullable("level", integer),
           required("public", integer),
           required("mute", integer),
           required("pin", integer),
           nullable("last_presence_time", integer),
           nullable("tail", text),
           nullable("draft", text),
           nullable("speak_type", text),
           nullable("color", text)},
          {},
          {}};
}

// At 35 columns, this is the widest table here. longitude and latitude are the only real_decimal
// columns in this file, and times such as send_time and expire_time are integers.
core::TableSchema messages_schema() {
  return {"messages",
          {key_column("id"),
           required("type", text),
           required("from_id", text),
           nullable("from_name", text),
           nullable("img_url", text),
           nullable("to_id", text),
           nullable("to_name", text),
           required("text", text),
           nullable("extra", text),
           required("room_id", text),
           required("originality", text),
           nullable("attachment", text),
           nullable("thumbnail", text),
           nullable("original_id", text),
           required("send_time", integer),
           nullable("size", integer),
           required("status", text),
           nullable("mime", text),
           nullable("longitude", real_decimal),
           nullable("latitude", real_decimal),
           required("pin", integer),
           required("favo", integer),
           nullable("theme", integer),
           nullable("device_name", text),
           nullable("device_type", text),
           nullable("color", text),
           nullable("effect", text),
           required("is_self_destruct", integer),
           nullable("expire_time", integer),
           required("time_capsule", integer),
           nullable("unlock_time", integer),
           required("encrypted", integer),
           nullable("password", text),
           required("view_count", integer),
           required("like_count", integer)},
          {},
          {}};
}

// Both columns refer to messages.id: message_id, which is also the key column, and the nullable
// original_id. Each index row thus names one message and, optionally, another.
core::TableSchema message_index_schema() {
  return {
      "message_index",
      {key_column("message_id"), nullable("original_id", text)},
      {},
      {references("original_id", "messages", "id"), references("message_id", "messages", "id")}};
}

// The sender id, send time, incoming flag and status are required; the sender's name and avatar
// may be NULL.
core::TableSchema invitations_schema() {
  return {"invitations",
          {key_column("id"), required("from_id", text), nullable("from_name", text),
           nullable("from_avatar", text), required("send_time", integer),
           required("incoming", integer), required("status", text)},
          {},
          {}};
}

// Instead of a key_column, this schema lists id and room_id in its third list. gender, sign and
// loc are required here, though they are nullable in contacts.
core::TableSchema room_member_schema() {
  return {"room_member",
          {required("id", text), required("last_name", text), required("first_name", text),
           required("room_id", text), nullable("role", text), nullable("avatar", text),
           nullable("tail", text), required("gender", text), required("sign", text),
           required("loc", text), nullable("level", integer), nullable("vip_plan", integer),
           nullable("vip_start_time", integer), nullable("precense", text),
           nullable("precense_at", integer)},
          {"id", "room_id"},
          {}};
}

// Only id and the two name columns are required; username, password, avatar and client_id may all
// be NULL.
core::TableSchema users_schema() {
  return {"users",
          {key_column("id"), required("last_name", text), required("first_name", text),
           nullable("username", text), nullable("password", text), nullable("avatar", text),
           nullable("client_id", text)},
          {},
          {}};
}

}  // namespace welk_core::entity
