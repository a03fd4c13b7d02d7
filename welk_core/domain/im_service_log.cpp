/*
 * Hands the IM service one logger, made on the first call and kept for the program's life.
 */
#include "welk_core/domain/im_service_log.hpp"

#include <memory>

#include "welk_core/util/log.hpp"

namespace welk_core::domain {

spdlog::logger& im_service_log() {
  // The language makes this initialization thread-safe and runs it once, however many threads call
  // at first.
  static const std::shared_ptr<spdlog::logger> logger =
      util::logger("welk_core::domain::im_service");
  return *logger;
}

}  // namespace welk_core::domain
