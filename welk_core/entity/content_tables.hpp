#pragma once

#include "welk_core/core/table_schema.hpp"

namespace welk_core::entity {

// Tables around board items: comments, check-ins, images, media, tags with their link tables,
// reading articles and projects. Nothing reads or writes their rows.
core::TableSchema comment_data_schema();
core::TableSchema normal_comment_schema();
core::TableSchema habit_record_schema();
core::TableSchema board_data_image_schema();
core::TableSchema board_image_junction_schema();
core::TableSchema board_data_media_schema();
core::TableSchema board_media_junction_schema();
core::TableSchema board_data_tag_schema();
core::TableSchema board_tag_junction_schema();
core::TableSchema tag_schema();
core::TableSchema reading_schema();
core::TableSchema board_project_schema();

}  // namespace welk_core::entity
