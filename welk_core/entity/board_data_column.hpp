#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "welk_core/core/table_schema.hpp"

namespace welk_core::entity {

// The columns of `board_data` in column order; the code is the enumerator's value.
enum class BoardDataColumn : std::uint8_t {
  Id,
  TypeName,
  Content,
  Title,
  CreatedAt,
  UpdatedAt,
  Status,
  StartTime,
  DueTime,
  DoneTime,
  Category,
  Amount,
  Currency,
  Merchant,
  Location,
  Source,
  Tags,
  Thoughts,
  Pin,
  Favo,
  Theme,
  Color,
  Priority,
  IsRecurring,
  RecurrenceType,
  RecurrenceInterval,
  NextDueDate,
  Progress,
  Views,
  GoalType,
  Extra1,
  Extra2,
  Attachment,
  UserAddr,
  UserAvatar,
  UserNickName,
  HeroUrl,
  ProjectId,
  Read,
  Pwd,
  Share,
  DeferralCount,
  ShareUrl,
  AutoFollow,
  EmojiIcon,
  ParentId,
  PeriodType,
  PeriodCount,
  TimesPerPeriod,
  RemindTime,
  DeviceName,
  DeviceType,
  SharedWithTopic,
  CategoryId,
  SubCategoryId,
  ArticleType,
  IsFeatured,
};

inline constexpr std::size_t board_data_column_count = 57;

struct BoardDataColumnDef {
  core::SqlType type;
  bool nullable;
};

std::string_view board_data_column_name(BoardDataColumn column);

BoardDataColumnDef board_data_column_def(BoardDataColumn column);

// The column of a code, none from 57 on.
std::optional<BoardDataColumn> board_data_column_from_code(std::size_t code);

// All 57 columns in column order.
const std::array<BoardDataColumn, board_data_column_count>& board_data_columns();

// The table-qualified column, as ORDER BY and conditions name it: "board_data.title".
std::string board_data_order_column(BoardDataColumn column);

}  // namespace welk_core::entity
