/*
 * Gives the Python classes one shared logger, created on first use, and pairs logging an error
 * with raising it as a RuntimeError.
 */
#include "src/python_log.hpp"

#include <memory>

#include "src/binding.hpp"
#include "welk_core/util/log.hpp"

namespace vesk_module {

spdlog::logger& python_log() {
  static const std::shared_ptr<spdlog::logger> logger = welk_core::util::logger("vesk_module");
  return *logger;
}

PyObject* logged_runtime_error(std::string_view call, std::string_view text) {
  python_log().error("{} failed: {}", call, text);
  return to_runtime_error(text);
}

}  // namespace vesk_module
