/*
 * Builds PyBoardDataType and PyBoardDataStatus from one template parameterised by an EnumKind,
 * which supplies the code-to-text function, the member count and the repr prefix. Each instance
 * stores a single byte code. Each class gets one attribute per code from 0 to count minus 1, named
 * by that code's text. repr, str, int and equality all read that code. A member and any new
 * instance with the same code therefore compare equal, and either compares equal to a plain int of
 * that value.
 */
#include "src/py_enums.hpp"

#include <fmt/format.h>

#include <string>

namespace vesk_module {
namespace {

namespace entity = welk_core::entity;

// Casts the stored byte back to the entity enum before asking for its text.
std::string_view type_name_of(std::uint8_t code) {
  return entity::to_string(static_cast<entity::BoardDataType>(code));
}

std::string_view status_text_of(std::uint8_t code) {
  return entity::to_string(static_cast<entity::BoardDataStatus>(code));
}

// What tells the two enumeration classes apart.
struct EnumKind {
  std::string_view (*text)(std::uint8_t code);
  std::uint8_t count;
  const char* repr_prefix;
};

// These are used as template arguments by reference, so they need static storage; each
// instantiation of enum_repr, enum_str and create_enum_class is bound to one kind.
constexpr EnumKind type_kind{type_name_of, entity::board_data_type_count, "PyBoardDataType::"};
constexpr EnumKind status_kind{status_text_of, entity::board_data_status_count,
                               "PyBoardDataStatus::"};

std::uint8_t code_of(PyObject* self) { return value_of<std::uint8_t>(self); }

template <const EnumKind& kind>
PyObject* enum_repr(PyObject* self) {
  // A type whose text is X gives "PyBoardDataType::X".
  return new_text(fmt::format("{}{}", kind.repr_prefix, kind.text(code_of(self))));
}

template <const EnumKind& kind>
PyObject* enum_str(PyObject* self, PyObject* = nullptr) {
  return new_text(kind.text(code_of(self)));
}

PyObject* enum_int(PyObject* self) { return PyLong_FromLong(code_of(self)); }

// The right operand as a machine integer: an int directly, anything else through its
// index conversion; false when it cannot be taken.
bool as_machine_integer(PyObject* other, long long& out) {
  PyRef index;
  if (!PyLong_Check(other)) {
    index = PyRef(PyNumber_Index(other));
    if (!index) {
      PyErr_Clear();
      return false;
    }
    other = index.get();
  }
  int overflow = 0;
  out = PyLong_AsLongLongAndOverflow(other, &overflow);
  // -1 is also a valid result, so only a pending exception marks it as an error; a value beyond
  // long long, such as 2**70, sets overflow instead and the comparison yields NotImplemented.
  if (overflow != 0 || (out == -1 && PyErr_Occurred() != nullptr)) {
    PyErr_Clear();
    return false;
  }
  return true;
}

PyObject* enum_richcompare(PyObject* self, PyObject* other, int op) {
  // Ordering comparisons return NotImplemented, which Python turns into TypeError when the other
  // side also declines.
  if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
  long long other_code = 0;
  // A type instance compared with a status instance is not of this class and has no index
  // conversion (only nb_int is set), so it gets NotImplemented and is never equal.
  if (PyObject_TypeCheck(other, Py_TYPE(self))) {
    other_code = code_of(other);
  } else if (!as_machine_integer(other, other_code)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  bool equal = code_of(self) == other_code;
  // Gives equal for == and its negation for !=.
  return PyBool_FromLong((op == Py_EQ) == equal);
}

PyObject* type_label(PyObject* self, PyObject*) {
  return new_text(entity::board_data_type_label(static_cast<entity::BoardDataType>(code_of(self))));
}

PyMethodDef type_methods[] = {
    {"label", type_label, METH_NOARGS, "label($self)\n--\n\nGet the Chinese label for this type"},
    {"as_str", enum_str<type_kind>, METH_NOARGS,
     "as_str($self)\n--\n\nConvert to string representation"},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef status_methods[] = {
    {"as_str", enum_str<status_kind>, METH_NOARGS,
     "as_str($self)\n--\n\nConvert to string representation"},
    {nullptr, nullptr, 0, nullptr},
};

template <const EnumKind& kind>
PyTypeObject* create_enum_class(const char* spec_name, const char* doc, PyMethodDef* methods) {
  const PyType_Slot slots[] = {
      {Py_tp_repr, reinterpret_cast<void*>(enum_repr<kind>)},
      {Py_tp_str, reinterpret_cast<void*>(+[](PyObject* self) { return enum_str<kind>(self); })},
      {Py_nb_int, reinterpret_cast<void*>(enum_int)},
      {Py_tp_richcompare, reinterpret_cast<void*>(enum_richcompare)},
      {Py_tp_methods, methods},
      {0, nullptr},
  };
  PyTypeObject* type = create_class({spec_name, doc, nullptr, sizeof(Instance<std::uint8_t>),
                                     dealloc_instance<std::uint8_t>, slots});
  if (type == nullptr) return nullptr;
  // If one member fails, the half-built class is released and null is returned, so the accessor
  // tries again on its next call.
  for (std::uint8_t code = 0; code < kind.count; ++code) {
    PyRef member(make_instance<std::uint8_t>(type, code));
    std::string name(kind.text(code));
    if (!member ||
        PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name.c_str(), member.get()) < 0) {
      Py_DECREF(type);
      return nullptr;
    }
  }
  return type;
}

}  // namespace

PyTypeObject* board_data_type_class() {
  static PyTypeObject* type = nullptr;
  if (type == nullptr) {
    type = create_enum_class<type_kind>("builtins.PyBoardDataType",
                                        "Board data type enum for Python", type_methods);
  }
  return type;
}

PyTypeObject* board_data_status_class() {
  static PyTypeObject* type = nullptr;
  if (type == nullptr) {
    type = create_enum_class<status_kind>("builtins.PyBoardDataStatus",
                                          "Board data status enum for Python", status_methods);
  }
  return type;
}

// This is a new instance on each call, not the class attribute, though it compares equal to it by
// code.
PyObject* new_board_data_type(entity::BoardDataType value) {
  return make_instance(board_data_type_class(), static_cast<std::uint8_t>(value));
}

PyObject* new_board_data_status(entity::BoardDataStatus value) {
  return make_instance(board_data_status_class(), static_cast<std::uint8_t>(value));
}

}  // namespace vesk_module
