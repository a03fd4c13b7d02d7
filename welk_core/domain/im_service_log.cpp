#include "welk_core/domain/im_service_log.hpp"

namespace welk_core::domain {

spdlog::logger& im_service_log() {
  static spdlog::logger logger = [] {
    spdlog::logger created("welk_core::domain::im_service");
    created.set_level(spdlog::level::trace);
    return created;
  }();
  return logger;
}

}  // namespace welk_core::domain
