#include "welk_core/util/log.hpp"

#include <spdlog/spdlog.h>

namespace welk_core::util {

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  if (auto existing = spdlog::get(target)) return existing;
  auto created = std::make_shared<spdlog::logger>(target);
  created->set_level(spdlog::level::trace);
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered the same target first.
    return spdlog::get(target);
  }
  return created;
}

}  // namespace welk_core::util
