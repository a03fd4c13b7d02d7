#pragma once

// `PyBoardDataType` and `PyBoardDataStatus`: the store's item types and statuses as plain
// Python classes whose members are class attributes. An instance holds one code.

#include "src/binding.hpp"
#include "welk_core/entity/board_data_status.hpp"
#include "welk_core/entity/board_data_type.hpp"

namespace vesk_module {

PyTypeObject* board_data_type_class();
PyTypeObject* board_data_status_class();

// New instances (not the members), equal to the member with the same code.
PyObject* new_board_data_type(welk_core::entity::BoardDataType type);
PyObject* new_board_data_status(welk_core::entity::BoardDataStatus status);

}  // namespace vesk_module
