/*
 * Defines the read-only Python class PyUser over a UserValue. The class is created on first use
 * and cached. new_user wraps a value in a new instance, and each property getter returns a new
 * string built from the stored field.
 */
#include "src/py_user.hpp"

#include <fmt/format.h>

namespace vesk_module {
namespace {

const UserValue& user(PyObject* self) { return value_of<UserValue>(self); }

PyObject* get_user_id(PyObject* self, void*) { return new_text(user(self).user_id); }
PyObject* get_user_nick_name(PyObject* self, void*) { return new_text(user(self).user_nick_name); }
PyObject* get_user_acc(PyObject* self, void*) { return new_text(user(self).user_acc); }
PyObject* get_user_addr(PyObject* self, void*) { return new_text(user(self).user_addr); }

PyGetSetDef properties[] = {
    {"user_id", get_user_id, nullptr, nullptr, nullptr},
    {"user_nick_name", get_user_nick_name, nullptr, nullptr, nullptr},
    {"user_acc", get_user_acc, nullptr, nullptr, nullptr},
    {"user_addr", get_user_addr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The account and address are left out of the repr.
PyObject* repr(PyObject* self) {
  return new_text(fmt::format("PyUser(user_id='{}', nick_name='{}')", user(self).user_id,
                              user(self).user_nick_name));
}

const PyType_Slot slots[] = {
    {Py_tp_getset, properties},
    {Py_tp_repr, reinterpret_cast<void*>(repr)},
    {0, nullptr},
};

}  // namespace

// Kept in a function static; if creation fails it stays null, and the next call tries again.
PyTypeObject* user_class() {
  static PyTypeObject* type = nullptr;
  if (type == nullptr) {
    type = create_class({"builtins.PyUser", "User information", nullptr,
                         sizeof(Instance<UserValue>), dealloc_instance<UserValue>, slots});
  }
  return type;
}

// Instances of this class are built here from a value the caller hands over.
PyObject* new_user(UserValue value) { return make_instance(user_class(), std::move(value)); }

}  // namespace vesk_module
