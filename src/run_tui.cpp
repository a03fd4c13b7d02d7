#include "src/run_tui.hpp"

#include <optional>
#include <utility>

#include "src/home_paths.hpp"
#include "vesk/tui/run_loop.hpp"
#include "welk_core/core/db_core.hpp"
#include "welk_core/util/log.hpp"

namespace vesk_module {
namespace {

// Warnings and errors of a run go to the log file, as the screen has no room for them; VESK_LOG
// raises the level. At the end the file is as it was before: closed, unless VESK_LOG opened it
// for the Python calls as _vesk was imported.
class RunLogFile {
 public:
  RunLogFile() : before_(welk_core::util::current_log_file()) {
    const auto level = welk_core::util::log_level_from_environment();
    // Without a file the run goes on: there is nowhere else to say it failed.
    if (const auto path = default_log_path())
      (void)welk_core::util::log_to_file(*path, level.value_or(spdlog::level::warn));
  }
  RunLogFile(const RunLogFile&) = delete;
  RunLogFile& operator=(const RunLogFile&) = delete;
  ~RunLogFile() {
    if (before_) {
      (void)welk_core::util::log_to_file(before_->path, before_->level);
    } else {
      welk_core::util::stop_log_file();
    }
  }

 private:
  const std::optional<welk_core::util::LogFile> before_;
};

// Holds the interpreter lock for the whole run: no other Python thread runs meanwhile, and
// nothing of the run's background threads calls into the interpreter.
PyObject* run_tui(PyObject*, PyObject*) {
  return guarded([]() -> PyObject* {
    // Without a home folder the run's files would land in the current folder: it refuses first.
    const auto db_path = default_database_path();
    if (!db_path) return to_runtime_error(db_path.error());
    const RunLogFile log_file;
    auto db = welk_core::core::open_database("sqlite:" + *db_path);
    if (!db) return to_runtime_error(db.error().to_string());
    auto ran = vesk::tui::run_tui_app(std::move(*db));
    // A signal that ended the run was raised again for Python's handler: for SIGINT that is
    // KeyboardInterrupt, raised here rather than at some later line of the caller.
    if (PyErr_CheckSignals() < 0) return nullptr;
    if (!ran) return to_runtime_error(ran.error());
    Py_RETURN_NONE;
  });
}

PyMethodDef run_tui_definition = {
    "run_tui", run_tui, METH_NOARGS,
    "run_tui()\n--\n\nRun the terminal application directly from Python"};

}  // namespace

PyObject* run_tui_function(PyObject* module) {
  PyRef name(PyModule_GetNameObject(module));
  if (!name) return nullptr;
  return PyCFunction_NewEx(&run_tui_definition, module, name.get());
}

}  // namespace vesk_module
