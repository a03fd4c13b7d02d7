#pragma once

// What the Python classes log: their account changes and every failure they raise as a
// RuntimeError. It reaches the log file only while one is open: VESK_LOG set as _vesk is
// imported, or a run of run_tui().

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <spdlog/logger.h>

#include <string_view>

namespace vesk_module {

spdlog::logger& python_log();

// Logs "{call} failed: {text}" as an error, then raises `text` as a RuntimeError; returns null.
PyObject* logged_runtime_error(std::string_view call, std::string_view text);

}  // namespace vesk_module
