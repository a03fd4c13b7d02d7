#pragma once

// How the application reaches messaging: the record of a change for the other devices, made in
// the transaction that stores the change and sent once it has committed. The run loop adapts
// the IM service to it; tests record what goes through.

#include "welk_core/domain/change_writer.hpp"

namespace vesk::tui::app {

using ImLink = welk_core::domain::ChangeRecorder;

}  // namespace vesk::tui::app
