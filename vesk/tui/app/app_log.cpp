/*
 * Returns one logger, built on the first call with no sinks and at trace level, so a sink attached
 * later gets every message.
 */
#include "vesk/tui/app/app_log.hpp"

#include <spdlog/spdlog.h>

#include <memory>

namespace vesk::tui::app {

spdlog::logger& app_log() {
  static const std::shared_ptr<spdlog::logger> logger = [] {
    auto created = std::make_shared<spdlog::logger>("vesk::tui::app");
    created->set_level(spdlog::level::trace);
    return created;
  }();
  return *logger;
}

}  // namespace vesk::tui::app
