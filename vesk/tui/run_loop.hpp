#pragma once

// One terminal run: configuration, board sync when the user is set up for it, the terminal
// taken over, the frame loop until the user quits, then sync stopped and the terminal given
// back. The only place that owns the terminal and the IM service. Log target "vesk::tui".

#include <expected>
#include <string>

#include "welk_core/core/database_handle.hpp"

namespace vesk::tui {

// Runs on the calling thread until the user quits, the terminal goes away (end of input) or a
// signal ends it. Every ending takes the same steps: unsaved writing kept in the recovery folder,
// sync stopped (what the board did not take kept beside it), the terminal restored; only then is
// a signal that ended the run raised again. The error is the outermost message of what ended the
// run otherwise.
std::expected<void, std::string> run_tui_app(welk_core::core::DatabaseHandle db);

}  // namespace vesk::tui
