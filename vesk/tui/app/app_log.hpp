#pragma once

#include <spdlog/logger.h>

namespace vesk::tui::app {

// The logger of the application state, target "vesk::tui::app". It has no sink unless one is
// attached (tests may), so nothing is printed by default.
spdlog::logger& app_log();

}  // namespace vesk::tui::app
