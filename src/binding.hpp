#pragma once

// The thin layer between the interpreter's limited API and the classes of `_vesk`:
// owned references, class creation, instances holding a C++ value, argument binding and
// conversion, and the one place where C++ faults become Python exceptions.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vesk_module {

// An owned (strong) reference; released on destruction, always with the interpreter lock.
class PyRef {
 public:
  PyRef() = default;
  explicit PyRef(PyObject* owned) : object_(owned) {}
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  PyRef& operator=(PyRef&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~PyRef() { Py_XDECREF(object_); }

  PyObject* get() const { return object_; }
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_ = nullptr;
};

// --- Classes ---------------------------------------------------------------------------

// An instance: the interpreter's object header followed by one C++ value.
template <class T>
struct Instance {
  PyObject_HEAD
  T value;
};

template <class T>
T& value_of(PyObject* self) {
  return reinterpret_cast<Instance<T>*>(self)->value;
}

template <class T>
void dealloc_instance(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  value_of<T>(self).~T();
  auto free_slot = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_slot(self);
  Py_DECREF(type);
}

// A new instance of `type` holding `value`; null with the exception set when `type` is null
// (its creation failed) or allocation fails.
template <class T>
PyObject* make_instance(PyTypeObject* type, T value) {
  if (type == nullptr) return nullptr;
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyObject* self = alloc(type, 0);
  if (self == nullptr) return nullptr;
  new (&value_of<T>(self)) T(std::move(value));
  return self;
}

// What a class of `_vesk` is made of. `spec_name` is "builtins.<Name>" and must be a
// string literal (the interpreter keeps the pointer). `slots` ends with {0, nullptr} and
// holds neither the documentation nor the deallocation slot; a class without
// `Py_tp_new` among them gets the refusing creation slot.
struct ClassDefinition {
  const char* spec_name;
  const char* doc;
  const char* text_signature;  // null: none
  int basicsize;
  destructor dealloc;
  const PyType_Slot* slots;
};

// The class object made from `definition`; null with the exception set on failure.
PyTypeObject* create_class(const ClassDefinition& definition);

// --- Arguments -------------------------------------------------------------------------

struct Parameter {
  const char* name;
  bool required;
};

struct Signature {
  const char* display_name;  // "VeskDb.get_board()"
  std::span<const Parameter> parameters;
};

// The bound arguments of one call, one per parameter, null when absent. They are owned:
// a conversion may run Python code (`__index__`) that drops the caller's keyword dict.
// Callers name them by parameter: `auto [id_arg, title_arg] = given.objects();`.
template <std::size_t N>
struct Arguments {
  std::array<PyRef, N> refs;
  std::array<PyObject*, N> objects() const {
    std::array<PyObject*, N> borrowed{};
    for (std::size_t i = 0; i < N; ++i) borrowed[i] = refs[i].get();
    return borrowed;
  }
};

// Binds positional and keyword arguments to `out`. False with TypeError set on a refusal.
bool bind_arguments(const Signature& signature, PyObject* args, PyObject* kwargs,
                    std::span<PyRef> out);

template <std::size_t N>
bool bind_arguments(const Signature& signature, PyObject* args, PyObject* kwargs,
                    Arguments<N>& out) {
  return bind_arguments(signature, args, kwargs, std::span<PyRef>(out.refs));
}

// Absent, for an optional parameter: not given or None.
inline bool is_absent(PyObject* argument) { return argument == nullptr || argument == Py_None; }

// The instance check of a method: false with TypeError set when `self` is not a `type`.
bool check_instance(PyObject* self, PyTypeObject* type);

// Conversions; each returns false with the exception set ("argument '{}': ..." for a
// TypeError of the conversion).
bool convert_text(PyObject* argument, const char* parameter, std::string& out);
bool convert_enum_code(PyObject* argument, const char* parameter, PyTypeObject* type,
                       std::uint8_t& out);
bool convert_u64(PyObject* argument, const char* parameter, std::uint64_t& out);

// --- Results and faults ----------------------------------------------------------------

PyObject* new_text(std::string_view text);

// Raises `exception` with `text`; returns null for the caller to return.
PyObject* raise(PyObject* exception, std::string_view text);

// Raises RuntimeError with an error's display text, nothing added; returns null.
inline PyObject* to_runtime_error(std::string_view text) { return raise(PyExc_RuntimeError, text); }

// Reports an internal fault on standard error and raises the internal-fault exception
// (derived from BaseException). Returns null.
PyObject* raise_internal_fault(std::string_view message, const std::source_location& where);

// Runs one entry of the module; a C++ exception escaping it is an internal fault.
template <class Body>
PyObject* guarded(Body&& body,
                  const std::source_location& where = std::source_location::current()) {
  try {
    return body();
  } catch (const std::exception& e) {
    return raise_internal_fault(e.what(), where);
  } catch (...) {
    return raise_internal_fault("", where);
  }
}

}  // namespace vesk_module
