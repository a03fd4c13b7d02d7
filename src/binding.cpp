/*
 * Builds the classes of `_vesk` from their definitions, binds call arguments against a signature,
 * converts them to C++ values and turns refusals and C++ faults into Python exceptions. Each
 * refusing helper sets an exception through `raise` and returns false or null, so callers only
 * pass the failure up. Argument binding fills owned references in three passes: positional, then
 * keyword, then a check for missing required ones. Internal faults are written to standard error
 * before the exception class, made on first use, is raised.
 */
#include "src/binding.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

namespace vesk_module {
namespace {

// The bare `__name__` of a type, as UTF-8 ("?" when it cannot be read).
std::string type_name(PyTypeObject* type) {
  PyRef name(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__"));
  const char* utf8 = name ? PyUnicode_AsUTF8AndSize(name.get(), nullptr) : nullptr;
  // Either the attribute lookup or the UTF-8 read may leave an exception set; clearing it keeps it
  // from leaking into the TypeError the caller raises next.
  if (utf8 == nullptr) {
    PyErr_Clear();
    return "?";
  }
  return utf8;
}

PyObject* refuse_creation(PyTypeObject* type, PyObject*, PyObject*) {
  return raise(PyExc_TypeError, fmt::format("No constructor defined for {}", type_name(type)));
}

// "'a'", "'a' and 'b'", "'a', 'b' and 'c'".
std::string quoted_list(const std::vector<const char*>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // For three names, i == 1 adds ", " and i == 2, the last, adds " and ".
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += fmt::format("'{}'", names[i]);
  }
  return out;
}

std::string conversion_text(PyObject* argument, std::string_view target) {
  return fmt::format("'{}' object cannot be converted to '{}'", type_name(Py_TYPE(argument)),
                     target);
}

bool refuse_conversion(PyObject* argument, const char* parameter, std::string_view target) {
  raise(PyExc_TypeError,
        fmt::format("argument '{}': {}", parameter, conversion_text(argument, target)));
  return false;
}

// Puts "argument '{}': " before the text of a pending TypeError; other exceptions pass.
void prefix_type_error(const char* parameter) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  // PyErr_Fetch hands over the three references and clears the indicator; the PyRefs below release
  // them, so the original exception and its traceback are dropped for the new one.
  PyErr_Fetch(&type, &value, &traceback);
  PyRef owned_type(type), owned_value(value), owned_traceback(traceback);
  PyRef text(value != nullptr ? PyObject_Str(value) : nullptr);
  const char* utf8 = text ? PyUnicode_AsUTF8AndSize(text.get(), nullptr) : nullptr;
  // Where str() of the value fails, its error is cleared and the message reads "argument 'x': "
  // with nothing after.
  if (utf8 == nullptr) {
    PyErr_Clear();
    utf8 = "";
  }
  raise(PyExc_TypeError, fmt::format("argument '{}': {}", parameter, utf8));
}

PyObject* internal_fault_class() {
  // A function-local static: the class is made on the first call only, and later calls return the
  // same pointer.
  static PyObject* cls = PyErr_NewExceptionWithDoc(
      "vesk_runtime.InternalFault",
      "An internal fault of the vesk module aborted the call. It derives from BaseException\n"
      "so that handlers written for Exception do not catch it.",
      PyExc_BaseException, nullptr);
  return cls;
}

}  // namespace

PyTypeObject* create_class(const ClassDefinition& definition) {
  std::string_view spec_name = definition.spec_name;
  // Without a dot, rfind gives npos, and npos + 1 wraps to 0, keeping the whole name;
  // "builtins.Board" gives "Board".
  std::string_view name = spec_name.substr(spec_name.rfind('.') + 1);
  // The interpreter copies the documentation; this text lives only for the call.
  std::string doc =
      definition.text_signature == nullptr
          ? std::string(definition.doc)
          : fmt::format("{}{}\n--\n\n{}", name, definition.text_signature, definition.doc);

  std::vector<PyType_Slot> slots;
  bool has_new = false;
  // Copies up to the {0, nullptr} terminator, which is added again after the extra slots.
  for (const PyType_Slot* slot = definition.slots; slot->slot != 0; ++slot) {
    has_new = has_new || slot->slot == Py_tp_new;
    slots.push_back(*slot);
  }
  if (!has_new) slots.push_back({Py_tp_new, reinterpret_cast<void*>(refuse_creation)});
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(definition.dealloc)});
  slots.push_back({Py_tp_doc, doc.data()});
  slots.push_back({0, nullptr});

  // Only the default flags: without Py_TPFLAGS_BASETYPE the class cannot be subclassed.
  PyType_Spec spec{definition.spec_name, definition.basicsize, 0, Py_TPFLAGS_DEFAULT, slots.data()};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

bool bind_arguments(const Signature& signature, PyObject* args, PyObject* kwargs,
                    std::span<PyRef> out) {
  const auto& parameters = signature.parameters;
  // Clears every slot first, since a non-null slot is read below as "given".
  for (PyRef& argument : out) argument = PyRef();

  // A null tuple means no positional arguments; a negative size means PyTuple_Size failed with an
  // exception set.
  Py_ssize_t given = args == nullptr ? 0 : PyTuple_Size(args);
  if (given < 0) return false;
  auto count = static_cast<Py_ssize_t>(parameters.size());
  if (given > count) {
    Py_ssize_t required = 0;
    for (const auto& p : parameters) required += p.required ? 1 : 0;
    const char* verb = given == 1 ? "was" : "were";
    // With 3 parameters of which 1 is required and 4 given, the message is "takes from 1 to 3
    // positional arguments but 4 were given".
    if (required == count) {
      raise(PyExc_TypeError, fmt::format("{} takes {} positional arguments but {} {} given",
                                         signature.display_name, count, given, verb));
    } else {
      raise(PyExc_TypeError,
            fmt::format("{} takes from {} to {} positional arguments but {} {} given",
                        signature.display_name, required, count, given, verb));
    }
    return false;
  }
  // PyTuple_GetItem borrows; Py_NewRef makes each slot an owned reference.
  for (Py_ssize_t i = 0; i < given; ++i) out[i] = PyRef(Py_NewRef(PyTuple_GetItem(args, i)));

  if (kwargs != nullptr) {
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      // A key that is not a str fails here with the interpreter's own exception set.
      const char* key_text = PyUnicode_AsUTF8AndSize(key, nullptr);
      if (key_text == nullptr) return false;
      std::size_t index = 0;
      while (index < parameters.size() && std::string_view(parameters[index].name) != key_text)
        ++index;
      if (index == parameters.size()) {
        raise(PyExc_TypeError, fmt::format("{} got an unexpected keyword argument '{}'",
                                           signature.display_name, key_text));
        return false;
      }
      // Filled already, by a positional argument or an earlier keyword.
      if (out[index]) {
        raise(PyExc_TypeError, fmt::format("{} got multiple values for argument '{}'",
                                           signature.display_name, key_text));
        return false;
      }
      out[index] = PyRef(Py_NewRef(value));
    }
  }

  std::vector<const char*> missing;
  // Checked after both passes, so a required parameter may also be given by keyword.
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].required && !out[i]) missing.push_back(parameters[i].name);
  }
  if (!missing.empty()) {
    raise(PyExc_TypeError,
          fmt::format("{} missing {} required positional {}: {}", signature.display_name,
                      missing.size(), missing.size() == 1 ? "argument" : "arguments",
                      quoted_list(missing)));
    return false;
  }
  return true;
}

bool check_instance(PyObject* self, PyTypeObject* type) {
  // PyObject_TypeCheck also accepts instances of subclasses.
  if (PyObject_TypeCheck(self, type)) return true;
  raise(PyExc_TypeError, conversion_text(self, type_name(type)));
  return false;
}

bool convert_text(PyObject* argument, const char* parameter, std::string& out) {
  if (!PyUnicode_Check(argument)) return refuse_conversion(argument, parameter, "str");
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(argument, &size);
  // Fails for text that has no UTF-8 form, such as a lone surrogate, leaving the interpreter's
  // exception without the prefix.
  if (utf8 == nullptr) return false;
  out.assign(utf8, static_cast<std::size_t>(size));
  return true;
}

bool convert_enum_code(PyObject* argument, const char* parameter, PyTypeObject* type,
                       std::uint8_t& out) {
  if (!PyObject_TypeCheck(argument, type)) {
    return refuse_conversion(argument, parameter, type_name(type));
  }
  // The type check above is what makes reading the object as an Instance<std::uint8_t> hold.
  out = value_of<std::uint8_t>(argument);
  return true;
}

bool convert_u64(PyObject* argument, const char* parameter, std::uint64_t& out) {
  PyRef index;
  if (!PyLong_Check(argument)) {
    // Any non-int goes through `__index__`, which may run Python code; `index` keeps its result
    // alive while it is read.
    index = PyRef(PyNumber_Index(argument));
    if (!index) {
      prefix_type_error(parameter);
      return false;
    }
    argument = index.get();
  }
  unsigned long long value = PyLong_AsUnsignedLongLong(argument);
  // All ones is both a valid value and the error mark, so PyErr_Occurred tells them apart;
  // negative or too-large values raise OverflowError, which prefix_type_error leaves as it is.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
    prefix_type_error(parameter);
    return false;
  }
  out = value;
  return true;
}

PyObject* new_text(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* raise(PyObject* exception, std::string_view text) {
  PyRef message(new_text(text));
  // Where the message itself cannot be made, that failure's exception stays set and null is still
  // returned.
  if (message) PyErr_SetObject(exception, message.get());
  return nullptr;
}

PyObject* raise_internal_fault(std::string_view message, const std::source_location& where) {
  std::ostringstream thread;
  // The thread id has a text form only through a stream.
  thread << std::this_thread::get_id();
  std::string text = message.empty() ? "internal fault without a message" : std::string(message);
  std::fprintf(stderr, "thread '%s' hit an internal fault at %s:%u (%s): %s\n",
               thread.str().c_str(), where.file_name(), static_cast<unsigned>(where.line()),
               where.function_name(), text.c_str());
  PyObject* cls = internal_fault_class();
  // Where the class could not be made, the exception of its creation is left pending.
  if (cls == nullptr) return nullptr;
  return raise(cls, text);
}

}  // namespace vesk_module
