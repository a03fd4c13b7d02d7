#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string>

namespace welk_core::util {

// The logger of one component, named by its module path ("vesk::tui::app"). It has no
// sink unless one is attached (tests may), so nothing is printed by default.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

}  // namespace welk_core::util
