#include "welk_core/domain/im_service.hpp"

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/im_core/topic_level.hpp"

namespace welk_core::domain {

using im_core::ConnectionStatus;
using im_core::ImError;
namespace im_event = im_core::im_event;

namespace {

im_core::ImConfig service_config(std::string host, std::uint16_t port, std::string username,
                                 std::string password, std::string client_id) {
  auto config = im_core::im_config_with_host(im_core::im_config_default(), std::move(host));
  config.port = port;
  config = im_core::im_config_with_credentials(std::move(config), std::move(username),
                                               std::move(password));
  config = im_core::im_config_with_client_id(std::move(config), std::move(client_id));
  config.clean_session = false;
  return config;
}

// How long events may wait for room once the service is stopping: the terminal run may no longer
// drain its channel by then.
constexpr std::chrono::milliseconds stopping_event_grace{200};

}  // namespace

ImService::ImService(core::DatabaseHandle db, std::string host, std::uint16_t port,
                     std::string username, std::string password, std::string client_id)
    : db_(std::move(db)),
      current_user_(username.empty() ? std::nullopt : std::optional(username)),
      worker_(std::make_unique<BoardSyncWorker>(
          db_,
          [events = event_sender_](im_core::ImEvent event) { events->send(std::move(event)); })),
      im_core_(service_config(std::move(host), port, username, std::move(password),
                              std::move(client_id))) {}

ImService::~ImService() {
  worker_->stop_waiting();
  bound_event_waits();
  // A takeover under way would start the outbox again; then nothing may reach the core once it
  // is gone.
  watcher_ = {};
  outbox_.stop_sending();
}

void EventSenderSlot::send(im_core::ImEvent event) const {
  std::shared_lock lock(mutex);
  if (sender) sender->send(std::move(event));
}

void EventSenderSlot::send_now(im_core::ImEvent event) const {
  std::shared_lock lock(mutex);
  if (sender) sender->send_now(std::move(event));
}

void ImService::set_event_sender(im_core::ImEventSender sender) {
  std::unique_lock lock(event_sender_->mutex);
  event_sender_->sender = std::move(sender);
}

void ImService::bound_event_waits() {
  std::shared_lock lock(event_sender_->mutex);
  if (event_sender_->sender) event_sender_->sender->stop_waiting_after(stopping_event_grace);
}

void ImService::send_im_event(im_core::ImEvent event) { event_sender_->send_now(std::move(event)); }

void ImService::set_im_status(ConnectionStatus status) {
  send_im_event(im_event::StatusChanged{std::move(status)});
}

std::expected<void, ImError> ImService::start_im_service(std::optional<std::string> user_addr,
                                                         const std::filesystem::path& claim_file) {
  auto& log = im_service_log();
  log.info("Starting IM service...");

  // In place before the connection: with a kept session the broker delivers what it held for
  // this client right after accepting it. Every message read was acknowledged to the broker,
  // which will not send it again: each is applied, also while the service stops.
  im_core_.set_board_sync_handler([worker = worker_.get()](im_core::ZavikMessage message) {
    worker->post(std::move(message));
  });
  im_core_.set_connection_handler([this](ConnectionStatus status) {
    // Heard before the outcome of a publish that the loss set aside.
    if (status.kind == ConnectionStatus::Kind::Connecting ||
        status.kind == ConnectionStatus::Kind::Error)
      outbox_.link_lost();
    event_sender_->send(im_event::StatusChanged{std::move(status)});
  });

  // Queued before the connection starts, so that Online means the room is subscribed.
  room_topics_.clear();
  if (user_addr) {
    if (auto valid = im_core::check_topic_level("user address", *user_addr); !valid) {
      return std::unexpected(valid.error());
    }
    const std::string room = im_core::board_sync_room(*user_addr);
    room_topics_ = {im_core::board_sync_topic(room), fmt::format("events/{}", room)};
  }
  user_addr_ = std::move(user_addr);

  if (auto prepared = outbox_.prepare(); prepared) {
    outbox_ready_ = true;
  } else if (prepared.error().kind == core::DatabaseError::Kind::Busy) {
    log.warn("Another program holds the board; the outbox is prepared once it lets go");
  } else {
    return std::unexpected(
        ImError::caused_by("Failed to prepare the outbox", ImError(prepared.error().to_string())));
  }
  auto claim = ConnectionClaim::open(claim_file);
  if (!claim) {
    log.warn("Failed to open {}: {}; connecting without asking other runs", claim_file.string(),
             claim.error());
  } else {
    claim_.emplace(std::move(*claim));
  }
  if (!claim_ || claim_->try_take()) {
    if (auto connected = connect(); !connected) return connected;
  } else {
    log.info("Another run on this home holds the connection; its outbox sends this run's changes");
    set_im_status(ConnectionStatus::elsewhere());
  }
  watcher_ = std::jthread([this](std::stop_token stop) { watch(stop); });

  if (current_user_) send_im_event(im_event::LoggedIn{*current_user_});
  if (const auto& aside = worker_->set_aside_at_start())
    send_im_event(im_event::ReceivedSetAside{aside->string()});
  log.info("IM service started and listening for messages");
  return {};
}

std::expected<void, ImError> ImService::connect() {
  auto& log = im_service_log();
  set_im_status(ConnectionStatus::connecting());
  if (auto connected = im_core_.connect_mqtt_transport(room_topics_); !connected) {
    return std::unexpected(ImError::caused_by("Failed to start IM core", connected.error()));
  }
  connected_ = true;
  log.info("IM Core started successfully");
  if (outbox_ready_) start_sending();
  if (user_addr_) {
    log.info("Subscribed to zavik topics for user: {}", *user_addr_);
    send_im_event(im_event::Subscribed{*user_addr_});
  }
  return {};
}

void ImService::start_sending() {
  // Queued behind the subscriptions; what earlier runs left goes first.
  outbox_.start([this](const std::string& topic, std::string message,
                       std::function<void(Outbox::PublishOutcome)> done) {
    return im_core_.publish_text(topic, std::move(message), 1, std::move(done));
  });
}

void ImService::watch(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any tick;
  std::unique_lock lock(mutex);
  while (!tick.wait_for(lock, stop, check_interval, [] { return false; })) {
    if (stop.stop_requested()) return;
    if (!outbox_ready_) {
      if (auto prepared = outbox_.prepare(); !prepared) {
        if (prepared.error().kind != core::DatabaseError::Kind::Busy) {
          im_service_log().error("Failed to prepare the outbox: {}", prepared.error().to_string());
        }
        continue;
      }
      im_service_log().info("The outbox is prepared");
      outbox_ready_ = true;
      if (connected_) start_sending();
    }
    if (connected_) {
      outbox_.send_waiting();
      outbox_.forget_acknowledged();
    } else if (claim_->try_take()) {
      im_service_log().info("The run that held the connection has ended; taking it over");
      if (auto connected = connect(); !connected) {
        im_service_log().error("Failed to start IM service: {}", connected.error().chain());
        return;
      }
    }
  }
}

std::expected<void, ImError> ImService::stop_im_service() {
  auto& log = im_service_log();
  log.info("Stopping IM service...");
  bound_event_waits();
  set_im_status(ConnectionStatus::stopping());
  watcher_ = {};
  // Nothing on the service's connection waits for the board from here: the quit never waits
  // for another program.
  worker_->stop_waiting();
  outbox_.stop_sending();
  // A run that left the connection to another has none to end.
  auto disconnected =
      connected_ || !claim_ ? im_core_.disconnect_mqtt_transport() : std::expected<void, ImError>();
  // The event loop has handed on all it read; what the broker counts as delivered is stored, or
  // kept beside the board, before the run may end; what it acknowledged is written down if the
  // board takes it at once (else the next run sends it again).
  worker_->finish();
  outbox_.forget_acknowledged();
  outbox_.wait_until_idle();
  claim_.reset();
  connected_ = false;
  if (!disconnected) {
    return std::unexpected(ImError::caused_by("Failed to stop IM core", disconnected.error()));
  }
  set_im_status(ConnectionStatus::offline());
  send_im_event(im_event::LoggedOut{});
  log.info("IM service stopped");
  return {};
}

std::unique_ptr<ImService> new_im_service(core::DatabaseHandle db, std::string host,
                                          std::uint16_t port, std::string username,
                                          std::string password, std::string client_id) {
  return std::make_unique<ImService>(std::move(db), std::move(host), port, std::move(username),
                                     std::move(password), std::move(client_id));
}

}  // namespace welk_core::domain
