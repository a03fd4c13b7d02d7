#pragma once

// The bridge between Python calls and the system's blocking operations. Each `VeskDb`
// (and `VeskAuth`) owns one `Runtime`. A call's body runs on the calling thread, which
// keeps the interpreter lock; the runtime's own worker, started on first need, runs only
// work that a body hands off (file I/O of the credential store), never Python code.

#include "src/binding.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>

namespace vesk_module {

class Runtime {
 public:
  Runtime() = default;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Drops queued tasks, lets the running one finish and joins the worker.
  ~Runtime();

  // Runs `task` on the worker; its result (or exception) arrives through the future.
  template <class Task>
  auto spawn_blocking(Task task) -> std::future<std::invoke_result_t<Task>> {
    auto packaged =
        std::make_shared<std::packaged_task<std::invoke_result_t<Task>()>>(std::move(task));
    auto result = packaged->get_future();
    enqueue([packaged] { (*packaged)(); });
    return result;
  }

 private:
  void enqueue(std::function<void()> task);
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> queue_;
  std::optional<std::jthread> worker_;
};

// A new runtime for one object (or one call of `run_tui`).
std::shared_ptr<Runtime> create_runtime();

// Runs a body to completion on the calling thread and returns its result (a value or an
// error value). The runtime serves the work the body hands off.
template <class Body>
auto run_to_completion(Runtime&, Body&& body) -> decltype(body()) {
  return std::forward<Body>(body)();
}

// Raises RuntimeError with an error's display text, nothing added; returns null.
inline PyObject* to_runtime_error(std::string_view text) {
  return raise(PyExc_RuntimeError, text);
}

}  // namespace vesk_module
