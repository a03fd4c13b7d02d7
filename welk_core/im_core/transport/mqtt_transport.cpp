/*
 * Brings the core's broker connection up and down. Connect creates a client and event loop, polls
 * that loop itself until the broker accepts, queues the archive subscriptions and hands the loop
 * to a jthread. Disconnect clears the shared running flag, queues a DISCONNECT and joins that
 * thread. core->mutex serializes the two, while the client, listener and loop slots each keep
 * their own lock, so subscribe and publish take only a shared client lock.
 */
#include "welk_core/im_core/transport/mqtt_transport.hpp"

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "welk_core/im_core/mqtt_event_loop_task.hpp"
#include "welk_core/im_core/topic_level.hpp"
#include "welk_core/im_core/transport/connack.hpp"

namespace welk_core::im_core::transport {

namespace {

// On a failed handshake the loop is kept in the core's event_loop slot instead of being destroyed
// with this frame.
void put_back(ImCore& core, MqttEventLoop loop) {
  std::unique_lock lock(core.event_loop.mutex);
  core.event_loop.value = std::move(loop);
}

}  // namespace

std::expected<void, ImError> connect_mqtt_transport(const std::shared_ptr<ImCore>& core) {
  std::unique_lock core_lock(core->mutex);
  if (auto valid = check_topic_level("client id", core->config.client_id); !valid) return valid;
  // Two connections with one client id would take the session from each other for ever.
  core->event_loop_thread = {};

  auto created = create_mqtt_client(core->config);
  if (!created) return std::unexpected(std::move(created.error()));
  {
    std::unique_lock lock(core->client.mutex);
    // The client is stored before the handshake and stays stored if the handshake fails.
    core->client.value = std::move(created->first);
  }
  MqttEventLoop loop = std::move(created->second);

  std::shared_lock listener_lock(core->listener.mutex);
  if (!core->listener.value) return std::unexpected(ImError("Listener not initialized"));
  // Events other than a CONNACK are passed over; only a poll error or a CONNACK ends the wait.
  while (true) {
    auto event = loop.poll();
    if (!event) {
      put_back(*core, std::move(loop));
      return std::unexpected(
          ImError(fmt::format("MQTT handshake failed: {}", event.error().to_string())));
    }
    if (const auto* ack = std::get_if<mqtt_event::ConnAck>(&*event)) {
      // Code 0 is the broker's acceptance; any other code is named in the error.
      if (ack->code == 0) break;
      put_back(*core, std::move(loop));
      return std::unexpected(
          ImError(fmt::format("{}{}", connect_rejected, connack_code_name(ack->code))));
    }
  }

  const std::string& id = core->config.client_id;
  const std::array topics{
      fmt::format("archivesrooms/{}", id), fmt::format("archivesrooms/new/{}", id),
      fmt::format("archivesmessages/{}", id), fmt::format("archivesmyid/{}", id)};
  for (const auto& topic : topics) {
    // The four fit into the empty queue; a refusal would only mean a missing archive feed.
    (void)subscribe_topic(*core, topic, 1);
  }

  const MqListener& listener = *core->listener.value;
  listener.running->store(true);
  // The thread takes the loop by move and shares the running flag and handler table with the
  // listener; disconnect clears that flag before joining.
  core->event_loop_thread = std::jthread(mqtt_event_loop, std::move(loop), listener.running,
                                         std::shared_ptr<const HandlerTable>(listener.handlers));
  return {};
}

std::expected<void, ImError> subscribe_topic(const ImCore& core, std::string_view filter, int qos) {
  std::shared_lock lock(core.client.mutex);
  if (!core.client.value) return std::unexpected(ImError("Client not connected"));
  return core.client.value->subscribe(filter, qos);
}

std::expected<void, ImError> publish_message(const ImCore& core, std::string_view topic,
                                             const ChatMessage& message, int qos) {
  std::shared_lock lock(core.client.mutex);
  if (!core.client.value) return std::unexpected(ImError("Client not connected"));
  return core.client.value->publish(topic, qos, false, serialize_chat_message(message));
}

std::expected<void, ImError> disconnect_mqtt_transport(const std::shared_ptr<ImCore>& core) {
  std::unique_lock core_lock(core->mutex);
  {
    std::unique_lock listener_lock(core->listener.mutex);
    if (!core->listener.value) return std::unexpected(ImError("Listener not initialized"));
    core->listener.value->running->store(false);
  }
  // Stays the not-connected error when no client is stored, yet the thread is still joined below.
  std::expected<void, ImError> queued = std::unexpected(ImError("Client not connected"));
  {
    std::shared_lock client_lock(core->client.mutex);
    if (core->client.value) queued = core->client.value->disconnect();
  }
  // The stop ends a wait for the broker; a queued DISCONNECT is still sent first.
  core->event_loop_thread = {};
  return queued;
}

}  // namespace welk_core::im_core::transport
