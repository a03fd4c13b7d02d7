#pragma once

#include <memory>

#include <spdlog/logger.h>

namespace gant::tui::md_view {

// The logger of the Markdown view, target "gant::tui::md_view". It has no sink unless one is
// attached (tests may), so nothing is printed by default.
spdlog::logger& md_log();

// Whether an event of `level` would reach a sink; callers skip formatting costly arguments when
// not.
bool md_log_enabled(spdlog::level::level_enum level);

}  // namespace gant::tui::md_view
