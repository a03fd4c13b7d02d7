// The module `_vesk`: what import creates, in registration order.

#include "src/binding.hpp"
#include "src/home_paths.hpp"
#include "src/py_board_data.hpp"
#include "src/py_enums.hpp"
#include "src/py_user.hpp"
#include "src/run_tui.hpp"
#include "src/vesk_auth.hpp"
#include "src/vesk_db.hpp"
#include "welk_core/util/log.hpp"

namespace vesk_module {
namespace {

template <PyTypeObject* (*get_class)()>
PyObject* class_object(PyObject*) {
  return Py_XNewRef(reinterpret_cast<PyObject*>(get_class()));
}

PyObject* version_text(PyObject*) { return new_text("0.1.0"); }
PyObject* author_text(PyObject*) { return new_text("The vesk team"); }

// One line per attribute, in the order Python sees them; each `make` returns a new
// reference or null with the exception set.
struct Registration {
  const char* name;
  PyObject* (*make)(PyObject* module);
};

constexpr Registration registrations[] = {
    {"PyBoardDataType", class_object<board_data_type_class>},
    {"PyBoardDataStatus", class_object<board_data_status_class>},
    {"PyBoardData", class_object<board_data_class>},
    {"PyUser", class_object<user_class>},
    {"VeskDb", class_object<vesk_db_class>},
    {"VeskAuth", class_object<vesk_auth_class>},
    {"run_tui", run_tui_function},
    {"__version__", version_text},
    {"__author__", author_text},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "_vesk",
    "Python module for vesk",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Sets `name` on the module, listing it in `__all__` first.
bool add_attribute(PyObject* module, const char* name, PyObject* value) {
  PyRef all(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    all = PyRef(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return false;
  }
  PyRef name_text(PyUnicode_FromString(name));
  if (!name_text || PyList_Append(all.get(), name_text.get()) < 0) return false;
  return PyObject_SetAttrString(module, name, value) == 0;
}

bool initialised = false;

PyObject* init_module() {
  if (initialised) {
    return raise(PyExc_ImportError, "_vesk may be initialised only once per interpreter process");
  }
  PyRef module(PyModule_Create2(&module_definition, 3));
  if (!module) return nullptr;
  for (const auto& registration : registrations) {
    PyRef value(registration.make(module.get()));
    if (!value || !add_attribute(module.get(), registration.name, value.get())) return nullptr;
  }
  // The Python calls write a log file only when asked to.
  // Without a home there is no file for it either.
  const auto level = welk_core::util::log_level_from_environment();
  if (const auto path = default_log_path(); level && path) {
    (void)welk_core::util::log_to_file(*path, *level);
  }
  initialised = true;
  return module.release();
}

}  // namespace
}  // namespace vesk_module

PyMODINIT_FUNC PyInit__vesk() {
  return vesk_module::guarded([] { return vesk_module::init_module(); });
}
