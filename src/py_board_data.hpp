#pragma once

// `PyBoardData`: one board item as Python sees it, read-only.

#include "src/binding.hpp"
#include "welk_core/entity/board_data.hpp"
#include "welk_core/entity/board_data_status.hpp"
#include "welk_core/entity/board_data_type.hpp"
#include "welk_core/services/board_list_rows.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk_module {

struct BoardDataValue {
  std::string id;
  std::string title;
  std::string content;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  welk_core::entity::BoardDataStatus status = welk_core::entity::BoardDataStatus::Todo;
  welk_core::entity::BoardDataType type = welk_core::entity::BoardDataType::Todo;
};

PyTypeObject* board_data_class();

// The item as Python sees it: the status matched exactly (anything else is Todo), the type
// looked up by name (an unknown name is Other); the other fields are dropped.
BoardDataValue py_board_data_from_row(welk_core::entity::BoardData row);

// The same from a list's lean row.
BoardDataValue py_board_data_from_list_row(welk_core::services::BoardListRow row);

PyObject* new_board_data(BoardDataValue value);

}  // namespace vesk_module
