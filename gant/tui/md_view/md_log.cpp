/*
 * Builds the Markdown view's logger once per process, reusing one already registered under its
 * target, and tells whether a given level would reach any sink.
 */
#include "gant/tui/md_view/md_log.hpp"

#include <spdlog/spdlog.h>

namespace gant::tui::md_view {

namespace {

std::shared_ptr<spdlog::logger> make_logger() {
  const std::string target = "gant::tui::md_view";
  if (auto existing = spdlog::get(target)) return existing;
  auto created = std::make_shared<spdlog::logger>(target);
  created->set_level(spdlog::level::trace);
  // Registration throws when the name is already taken, so losing that race returns the registered
  // logger.
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered the same target first.
    return spdlog::get(target);
  }
  return created;
}

}  // namespace

spdlog::logger& md_log() {
  static const std::shared_ptr<spdlog::logger> logger = make_logger();
  return *logger;
}

bool md_log_enabled(spdlog::level::level_enum level) {
  spdlog::logger& log = md_log();
  return log.should_log(level) && !log.sinks().empty();
}

}  // namespace gant::tui::md_view
