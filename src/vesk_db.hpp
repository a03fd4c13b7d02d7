#pragma once

// `VeskDb`: the board database from Python. Each method converts its arguments, runs the
// store calls on the calling thread and turns rows into `PyBoardData` objects.

#include "src/binding.hpp"

namespace vesk_module {

PyTypeObject* vesk_db_class();

}  // namespace vesk_module
