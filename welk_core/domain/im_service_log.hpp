#pragma once

#include <spdlog/logger.h>

namespace welk_core::domain {

// The logger of the IM service and board sync, target "welk_core::domain::im_service". It has
// no sink unless one is attached (tests may), so nothing is printed by default.
spdlog::logger& im_service_log();

}  // namespace welk_core::domain
