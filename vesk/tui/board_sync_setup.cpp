/*
 * Brings up the IM service for a run by checking, in order, the configured user name, the
 * configuration folder, the stored credential and the device id. It then opens a second database
 * connection for the service, wires the event sender, and starts the service with the user's
 * stored address. An empty pointer inside the success value lets the run go on without sync, while
 * an unexpected string ends the run.
 */
#include "vesk/tui/board_sync_setup.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "vesk/config/config_files.hpp"
#include "welk_core/api/credential_manager.hpp"
#include "welk_core/util/log.hpp"

namespace vesk::tui {

using welk_core::domain::ImService;

namespace {

// Created once on first call and shared by both functions; the static's initialization is
// thread-safe.
spdlog::logger& run_log() {
  static const auto logger = welk_core::util::logger("vesk::tui");
  return *logger;
}

}  // namespace

std::expected<std::shared_ptr<ImService>, std::string> start_board_sync(
    const config::Config& config, const welk_core::core::DatabaseHandle& db,
    const welk_core::im_core::ImEventSender& events) {
  if (!config.username) {
    run_log().info("Not logged in, running TUI without IM sync");
    // A success value holding an empty pointer, not an error: the caller keeps running.
    return nullptr;
  }
  const auto dir = config::config_dir();
  if (!dir)
    return std::unexpected(fmt::format("Failed to get config dir: {}", dir.error().to_string()));
  // The outer check is whether loading succeeded, and the inner one whether a credential was
  // stored. A file that cannot be read and a missing one both take the same path.
  const auto credential = welk_core::api::CredentialManager((*dir / "credential").string()).load();
  if (!credential || !*credential) {
    run_log().info("No credentials found, running TUI without IM sync");
    return nullptr;
  }
  run_log().info("Logged in as {}, starting IM service...", *config.username);
  // Only reached past the credential checks, so a run without a user or a credential never creates
  // the device id file.
  auto device_id = config::get_or_create_device_id();
  if (!device_id) {
    return std::unexpected(
        fmt::format("Failed to get device ID: {}", device_id.error().to_string()));
  }

  // Its own connection: its waits for the board never hold up the screen's statements.
  auto service_db = db.connect_again();
  // Unlike a device id failure, a failed second connection is only logged, and the run goes on
  // without sync.
  if (!service_db) {
    run_log().error("Failed to create IM service: {}", service_db.error().to_string());
    return nullptr;
  }
  std::shared_ptr<ImService> service = welk_core::domain::new_im_service(
      std::move(*service_db), config.im_broker_url, config.mqtt_port, *config.username,
      (*credential)->password, std::move(*device_id));
  service->set_event_sender(events);
  auto address = service->get_user_address();
  // Beside the device id: one claim per device.
  auto started = service->start_im_service(
      address ? std::optional(std::move(*address)) : std::nullopt, *dir / "connection.lock");
  if (!started) {
    run_log().error("Failed to start IM service: {}", started.error().chain());
    return nullptr;
  }
  run_log().info("IM service started successfully");
  return service;
}

void stop_board_sync(ImService& service, welk_core::im_core::ImEventReceiver& events) {
  events.close();
  run_log().info("Stopping IM service...");
  if (auto stopped = service.stop_im_service(); !stopped) {
    run_log().error("Failed to stop IM service: {}", stopped.error().chain());
  }
}

}  // namespace vesk::tui
