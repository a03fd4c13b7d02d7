/*
 * Exposes one board item to Python as the read-only class PyBoardData. Store rows, whole or the
 * list's lean rows, are reduced to a BoardDataValue by shown_columns. new_board_data wraps that
 * value in an instance, and the getters, to_dict and repr read it back. Type and status come out
 * of the properties as enum instances, but as plain text in to_dict and repr.
 */
#include "src/py_board_data.hpp"

#include "src/py_enums.hpp"

#include <fmt/format.h>

namespace vesk_module {
namespace {

namespace entity = welk_core::entity;

// The getters and methods below reach this only through the slots of this class.
const BoardDataValue& item(PyObject* self) { return value_of<BoardDataValue>(self); }

PyObject* get_id(PyObject* self, void*) { return new_text(item(self).id); }
PyObject* get_title(PyObject* self, void*) { return new_text(item(self).title); }
PyObject* get_content(PyObject* self, void*) { return new_text(item(self).content); }
// Each read makes a new enum instance rather than returning the class member; it still compares
// equal to the member with the same code.
PyObject* get_type(PyObject* self, void*) { return new_board_data_type(item(self).type); }
PyObject* get_status(PyObject* self, void*) { return new_board_data_status(item(self).status); }
PyObject* get_created_at(PyObject* self, void*) {
  return PyLong_FromLongLong(item(self).created_at);
}
PyObject* get_updated_at(PyObject* self, void*) {
  return PyLong_FromLongLong(item(self).updated_at);
}

// Every entry has a getter and no setter, which makes each attribute read-only; the all-null entry
// ends the table.
PyGetSetDef properties[] = {
    {"id", get_id, nullptr, nullptr, nullptr},
    {"title", get_title, nullptr, nullptr, nullptr},
    {"content", get_content, nullptr, nullptr, nullptr},
    {"type", get_type, nullptr, nullptr, nullptr},
    {"status", get_status, nullptr, nullptr, nullptr},
    {"created_at", get_created_at, nullptr, nullptr, nullptr},
    {"updated_at", get_updated_at, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A null value comes from a failed conversion; it yields false with that conversion's exception
// left set.
bool set_item(PyObject* dict, const char* key, PyRef value) {
  return value && PyDict_SetItemString(dict, key, value.get()) == 0;
}

PyObject* to_dict(PyObject* self, PyObject*) {
  const BoardDataValue& value = item(self);
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  // The && chain stops at the first failed key, so the exception from that step is the one Python
  // sees.
  bool filled = set_item(dict.get(), "id", PyRef(new_text(value.id))) &&
                set_item(dict.get(), "title", PyRef(new_text(value.title))) &&
                set_item(dict.get(), "content", PyRef(new_text(value.content))) &&
                set_item(dict.get(), "type", PyRef(new_text(entity::to_string(value.type)))) &&
                set_item(dict.get(), "status", PyRef(new_text(entity::to_string(value.status)))) &&
                set_item(dict.get(), "created_at", PyRef(PyLong_FromLongLong(value.created_at))) &&
                set_item(dict.get(), "updated_at", PyRef(PyLong_FromLongLong(value.updated_at)));
  // A partly filled dict is not handed to the caller; null signals the error instead.
  return filled ? dict.release() : nullptr;
}

// Content, status and the timestamps are left out of the repr.
PyObject* repr(PyObject* self) {
  const BoardDataValue& value = item(self);
  return new_text(fmt::format("PyBoardData(id='{}', title='{}', type={})", value.id, value.title,
                              entity::to_string(value.type)));
}

PyMethodDef methods[] = {
    {"to_dict", to_dict, METH_NOARGS, "to_dict($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot slots[] = {
    {Py_tp_getset, properties},
    {Py_tp_methods, methods},
    {Py_tp_repr, reinterpret_cast<void*>(repr)},
    {0, nullptr},
};

// The shown columns, which the whole row and the list's lean row name alike; the texts move.
template <class Row>
BoardDataValue shown_columns(Row& row) {
  // The texts are moved out of the row, which is why both callers take their row by value; the
  // timestamps are copied unchanged.
  return {
      .id = std::move(row.id),
      .title = std::move(row.title),
      .content = std::move(row.content),
      .created_at = row.created_at,
      .updated_at = row.updated_at,
      .status = entity::board_data_status_from_text(row.status),
      .type =
          entity::board_data_type_from_name(row.type_name).value_or(entity::BoardDataType::Other),
  };
}

}  // namespace

// Created on the first call and kept in a function static; if creation fails it stays null, and
// the next call tries again.
PyTypeObject* board_data_class() {
  static PyTypeObject* type = nullptr;
  if (type == nullptr) {
    type =
        create_class({"builtins.PyBoardData", "Board data item representation", nullptr,
                      sizeof(Instance<BoardDataValue>), dealloc_instance<BoardDataValue>, slots});
  }
  return type;
}

// Both overloads pass their own copy to shown_columns, which empties its text fields.
BoardDataValue py_board_data_from_row(entity::BoardData row) { return shown_columns(row); }

BoardDataValue py_board_data_from_list_row(welk_core::services::BoardListRow row) {
  return shown_columns(row);
}

PyObject* new_board_data(BoardDataValue value) {
  return make_instance(board_data_class(), std::move(value));
}

}  // namespace vesk_module
