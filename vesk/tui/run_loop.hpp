#pragma once

// One terminal run: configuration, board sync when the user is set up for it, the terminal
// taken over, the frame loop until the user quits, then sync stopped and the terminal given
// back. The only place that owns the terminal and the IM service. Log target "vesk::tui".

#include <expected>
#include <string>

#include "welk_core/core/database_handle.hpp"

namespace vesk::tui {

// Runs on the calling thread until the user quits. The error is the outermost message of what
// ended the run; by then the IM service is stopped and the terminal restored.
std::expected<void, std::string> run_tui_app(welk_core::core::DatabaseHandle db);

}  // namespace vesk::tui
