/*
 * Defines the schemas of the tables around `board_data` as `TableSchema` values built with the
 * shorthand column helpers. Each brace list gives the table name, its columns, a list of column
 * names and its foreign keys. The list of column names is filled only for the link tables, with
 * both of their columns. Shared column lists come from two helpers: one for the two comment tables
 * and one for images, which the media table extends. A third helper builds the three link tables
 * that join `board_data` to images, media and tags.
 */
#include "welk_core/entity/content_tables.hpp"

#include "welk_core/entity/column_defs.hpp"

namespace welk_core::entity {

namespace {

// comment_data and normal_comment differ only in their second column.
std::vector<core::ColumnDef> comment_columns(std::string owner_column) {
  // Every column here is required, so a comment row must supply all fields, `reply_to_id` and
  // `ip_address` included.
  return {key_column("id"),
          required(std::move(owner_column), text),
          required("from_name", text),
          required("from_id", text),
          required("avatar_url", text),
          required("content", text),
          required("type", text),
          required("extra", text),
          required("created_at", integer),
          required("reply_to_id", text),
          required("is_edited", integer),
          required("likes_count", integer),
          required("dislikes_count", integer),
          required("device_info", text),
          required("ip_address", text)};
}

// The columns board_data_image and board_data_media share, each unique on its own.
std::vector<core::ColumnDef> image_columns() {
  // Each column carries its own uniqueness, so two rows with the same `w` text collide even when
  // every other field differs.
  return {key_column("id"),
          required_unique("name", text),
          required_unique("color", text),
          required_unique("url", text),
          required_unique("source", text),
          required_unique("w", text),
          required_unique("h", text),
          required_unique("size", text),
          required_unique("type", text)};
}

// `record_column` is copied into three places, so it is passed by value and not moved;
// `record_table` is used once and moved.
core::TableSchema junction(std::string table, std::string record_column, std::string record_table) {
  return {std::move(table),
          {required("board_id", text), required(record_column, text)},
          {"board_id", record_column},
          {references("board_id", "board_data", "id"),
           references(record_column, std::move(record_table), "id")}};
}

}  // namespace

core::TableSchema comment_data_schema() {
  // Only `comment_data` references `board_data`; `normal_comment`'s `belong_id` has no foreign
  // key.
  return {"comment_data",
          comment_columns("board_id"),
          {},
          {references("board_id", "board_data", "id")}};
}

core::TableSchema normal_comment_schema() {
  return {"normal_comment", comment_columns("belong_id"), {}, {}};
}

core::TableSchema habit_record_schema() {
  // Tied to `board_data` through `board_data_id`; apart from the key, the owner and the check-in
  // time, every field may be NULL.
  return {"habit_record",
          {key_column("id"), required("board_data_id", text), required("check_in_time", integer),
           nullable("comment", text), nullable("photo_url", text), nullable("mood", text),
           nullable("created_by", text), nullable("synced", integer),
           nullable("geo_location", text), nullable("tags", text), nullable("duration", integer),
           nullable("device_info", text), nullable("is_manual", integer)},
          {},
          {references("board_data_id", "board_data", "id")}};
}

core::TableSchema board_data_image_schema() {
  return {"board_data_image", image_columns(), {}, {}};
}

core::TableSchema board_image_junction_schema() {
  return junction("board_image_junction", "image_id", "board_data_image");
}

core::TableSchema board_data_media_schema() {
  // Starts from the image columns and so inherits their per-column uniqueness; `media_type` is
  // unique as well, and `created_at` is required.
  auto columns = image_columns();
  columns.insert(columns.end(), {required_unique("media_type", text), nullable("duration", integer),
                                 nullable("bitrate", integer), nullable("codec", text),
                                 nullable("mime_type", text), nullable("thumbnail_url", text),
                                 nullable("language", text), nullable("tags", text),
                                 required("created_at", integer), nullable("updated_at", integer)});
  return {"board_data_media", std::move(columns), {}, {}};
}

core::TableSchema board_media_junction_schema() {
  return junction("board_media_junction", "media_id", "board_data_media");
}

core::TableSchema board_data_tag_schema() {
  // Unlike `tag`, both `name` and `color` are required and each is unique on its own.
  return {"board_data_tag",
          {key_column("id"), required_unique("name", text), required_unique("color", text)},
          {},
          {}};
}

core::TableSchema board_tag_junction_schema() {
  return junction("board_tag_junction", "tag_id", "board_data_tag");
}

core::TableSchema tag_schema() {
  return {"tag",
          {key_column("id"), required("name", text), nullable("color", text),
           nullable("for_type", text)},
          {},
          {}};
}

core::TableSchema reading_schema() {
  // Almost every column may be NULL; only `id`, `pin`, `favo`, `read` and `normal` are required,
  // and `normal` is text.
  return {"reading",
          {key_column("id"),
           nullable("created_at", integer),
           nullable("title", text),
           nullable("summary", text),
           nullable("content", text),
           nullable("tags", text),
           nullable("url", text),
           nullable("img_url", text),
           nullable("video_url", text),
           nullable("source_name", text),
           nullable("source_url", text),
           nullable("source_avatar_url", text),
           nullable("hero_img_url", text),
           nullable("author", text),
           nullable("published_at", integer),
           nullable("description", text),
           nullable("category", text),
           nullable("content_length", integer),
           nullable("type", text),
           nullable("comments_count", integer),
           nullable("likes_count", integer),
           nullable("shares_count", integer),
           nullable("rating", integer),
           nullable("license", text),
           nullable("copyright_holder", text),
           nullable("source_type", text),
           nullable("language", text),
           nullable("extra_1", text),
           nullable("extra_2", text),
           nullable("extra_3", text),
           nullable("user_id", integer),
           nullable("category_id", integer),
           required("pin", integer),
           required("favo", integer),
           required("read", integer),
           nullable("theme", integer),
           nullable("color", text),
           required("normal", text)},
          {},
          {}};
}

core::TableSchema board_project_schema() {
  // The table `board_data.project_id` refers to; `name`, `is_shared`, `created_at` and
  // `updated_at` are required.
  return {"board_project",
          {key_column("id"),
           required("name", text),
           nullable("icon", text),
           required("is_shared", integer),
           nullable("users", text),
           nullable("creator", text),
           nullable("password", text),
           nullable("link", text),
           nullable("type", text),
           nullable("description", text),
           required("created_at", integer),
           required("updated_at", integer),
           nullable("views", integer),
           nullable("goal_type", text),
           nullable("extra1", text),
           nullable("extra2", text),
           nullable("attachment", text),
           nullable("user_addr", text),
           nullable("user_avatar", text),
           nullable("user_nick_name", text),
           nullable("hero_url", text),
           nullable("color", text),
           nullable("status", text),
           nullable("stars", integer),
           nullable("start_time", integer),
           nullable("due_time", integer),
           nullable("done_time", integer),
           nullable("shared_with_topic", text)},
          {},
          {}};
}

}  // namespace welk_core::entity
