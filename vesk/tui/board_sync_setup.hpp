#pragma once

// How a run joins board sync and leaves it. Log target "vesk::tui".

#include <expected>
#include <memory>
#include <string>

#include "vesk/config/config.hpp"
#include "welk_core/core/database_handle.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/im_core/im_event.hpp"

namespace vesk::tui {

// With a configured user name and a readable credential (expired or not): the IM service for
// that user, sending on `events`, started with the user's address when the store knows it, and
// with the device's connection claim "connection.lock" in the configuration folder: a second run
// on the home leaves the connection to the first and takes it over when the first ends. Null
// when the run goes on without sync (no user name, no credential, or the start failed: logged).
// The error ends the run: "Failed to get config dir: {}", "Failed to get device ID: {}".
std::expected<std::shared_ptr<welk_core::domain::ImService>, std::string> start_board_sync(
    const config::Config& config, const welk_core::core::DatabaseHandle& db,
    const welk_core::im_core::ImEventSender& events);

// Closes `events` first, since nobody drains it any more and the stop's own events must not wait
// for room; then stops the service. A failed stop is logged.
void stop_board_sync(welk_core::domain::ImService& service,
                     welk_core::im_core::ImEventReceiver& events);

}  // namespace vesk::tui
