#pragma once

#include "src/binding.hpp"

namespace vesk_module {

// The module function `run_tui`, bound to `module`; null with the exception set on failure.
PyObject* run_tui_function(PyObject* module);

}  // namespace vesk_module
