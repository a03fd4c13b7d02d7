#pragma once

// The bridge between Python calls and the system's operations. The operations are blocking
// calls, so a body runs to its end on the calling thread, which keeps the interpreter lock.
// Background work (messaging, sync) belongs to the object that starts it, not to the
// bridge, so a runtime holds nothing: it is the per-object handle the bodies run on.

#include "src/binding.hpp"

#include <memory>
#include <string_view>
#include <utility>

namespace vesk_module {

class Runtime {};

// A new runtime for one object (or one call of `run_tui`).
inline std::shared_ptr<Runtime> create_runtime() { return std::make_shared<Runtime>(); }

// Runs a body to completion on the calling thread and returns its result (a value or an
// error value).
template <class Body>
auto run_to_completion(Runtime&, Body&& body) -> decltype(body()) {
  return std::forward<Body>(body)();
}

// Raises RuntimeError with an error's display text, nothing added; returns null.
inline PyObject* to_runtime_error(std::string_view text) {
  return raise(PyExc_RuntimeError, text);
}

}  // namespace vesk_module
