#include "welk_core/im_core/im_core.hpp"

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <string>

#include "welk_core/im_core/event_loop_task.hpp"
#include "welk_core/im_core/topic_level.hpp"
#include "welk_core/im_core/transport/connack.hpp"

namespace welk_core::im_core {

ImCore::ImCore(ImConfig config) : config_(std::move(config)) {}

ImCore::~ImCore() = default;

std::shared_ptr<ImCore> build_im_core(ImConfig config) {
  return std::make_shared<ImCore>(std::move(config));
}

void ImCore::set_board_sync_handler(std::function<void(ZavikMessage)> handler) {
  std::unique_lock table_lock(handlers_->mutex);
  handlers_->handlers.board_sync = std::move(handler);
}

std::expected<void, ImError> ImCore::connect_mqtt_transport() {
  std::unique_lock core_lock(mutex_);
  if (auto valid = check_topic_level("client id", config_.client_id); !valid) return valid;
  // Two connections with one client id would take the session from each other for ever.
  event_loop_thread_ = {};
  client_.reset();

  auto created = transport::create_mqtt_client(config_);
  if (!created) return std::unexpected(std::move(created.error()));
  auto& [client, connection] = *created;
  while (true) {
    auto event = connection.poll();
    if (!event) {
      return std::unexpected(
          ImError(fmt::format("MQTT handshake failed: {}", event.error().to_string())));
    }
    if (const auto* ack = std::get_if<transport::mqtt_event::ConnAck>(&*event)) {
      if (ack->code == 0) break;
      return std::unexpected(
          ImError(fmt::format("{}{}", connect_rejected, transport::connack_code_name(ack->code))));
    }
  }
  client_ = std::move(client);

  const std::string& id = config_.client_id;
  const std::array topics{
      fmt::format("archivesrooms/{}", id), fmt::format("archivesrooms/new/{}", id),
      fmt::format("archivesmessages/{}", id), fmt::format("archivesmyid/{}", id)};
  for (const auto& topic : topics) {
    // The four fit into the empty queue; a refusal would only mean a missing archive feed.
    (void)subscribe_unlocked(topic, 1);
  }

  running_->store(true);
  event_loop_thread_ = std::jthread(event_loop_task, std::move(connection), running_,
                                    std::shared_ptr<const HandlerTable>(handlers_));
  return {};
}

std::expected<void, ImError> ImCore::subscribe_topic(std::string_view filter, int qos) const {
  std::shared_lock core_lock(mutex_);
  return subscribe_unlocked(filter, qos);
}

std::expected<void, ImError> ImCore::subscribe_unlocked(std::string_view filter, int qos) const {
  if (!client_) return std::unexpected(ImError("Client not connected"));
  return client_->subscribe(filter, qos);
}

std::expected<void, ImError> ImCore::publish_message(std::string_view topic,
                                                     const ChatMessage& message, int qos) const {
  std::shared_lock core_lock(mutex_);
  if (!client_) return std::unexpected(ImError("Client not connected"));
  return client_->publish(topic, qos, false, serialize_chat_message(message));
}

std::expected<void, ImError> ImCore::disconnect_mqtt_transport() {
  std::unique_lock core_lock(mutex_);
  running_->store(false);
  std::expected<void, ImError> queued = std::unexpected(ImError("Client not connected"));
  if (client_) queued = client_->disconnect();
  // The stop ends a wait for the broker; a queued DISCONNECT is still sent first.
  event_loop_thread_ = {};
  return queued;
}

}  // namespace welk_core::im_core
