/*
 * Runs one MQTT connection per core: connecting checks the client id, ends any earlier event-loop
 * thread, creates a client and its connection, puts the client in the guarded slot, and queues the
 * archive subscriptions and the caller's ones. It then starts a thread with the connection, a
 * read-only handle to the shared callback table and a promise. Subscribe and publish calls take
 * the lock shared and forward to the client. Disconnecting asks the client for a DISCONNECT, then
 * hands the thread and its future to end_event_loop, which waits a bounded time outside the lock
 * and lets the thread stop and join.
 */
#include "welk_core/im_core/im_core.hpp"

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <string>

#include "welk_core/im_core/event_loop_task.hpp"
#include "welk_core/im_core/topic_level.hpp"

namespace welk_core::im_core {

ImCore::ImCore(ImConfig config, transport::ResolveHost resolve)
    : config_(std::move(config)), resolve_(std::move(resolve)) {}

void ImCore::set_board_sync_handler(std::function<void(ZavikMessage)> handler) {
  // The new callback is moved into its slot inside the table's change, replacing the earlier one.
  handlers_->change([&](MessageHandlers& table) { table.board_sync = std::move(handler); });
}

void ImCore::set_connection_handler(std::function<void(ConnectionStatus)> handler) {
  handlers_->change([&](MessageHandlers& table) { table.connection = std::move(handler); });
}

std::expected<void, ImError> ImCore::connect_mqtt_transport(
    const std::vector<std::string>& topics) {
  // The check comes before anything is torn down, so a refused id leaves an earlier client and
  // thread untouched.
  if (auto valid = check_topic_level("client id", config_.client_id); !valid) return valid;
  // Two connections with one client id would take the session from each other for ever.
  end_event_loop(std::chrono::milliseconds{0});

  // Made outside the core's lock: the library holds its own lock while it calls the handlers,
  // which take the core's to publish.
  auto created = transport::create_mqtt_client(config_, resolve_);
  std::unique_lock core_lock(mutex_);
  // The old client is dropped under the exclusive lock, so no shared-lock request can still be
  // using it, and a failed creation leaves the slot empty ("Client not connected").
  client_.reset();
  if (!created) return std::unexpected(std::move(created.error()));
  // The client stays in the core; the connection goes to the event-loop thread only.
  auto& [client, connection] = *created;
  client_ = std::move(client);

  const std::string& id = config_.client_id;
  // With the id "vesk_dev" this gives "archivesrooms/vesk_dev", "archivesrooms/new/vesk_dev",
  // "archivesmessages/vesk_dev" and "archivesmyid/vesk_dev", queued in that order.
  const std::array archive_topics{
      fmt::format("archivesrooms/{}", id), fmt::format("archivesrooms/new/{}", id),
      fmt::format("archivesmessages/{}", id), fmt::format("archivesmyid/{}", id)};
  for (const auto& topic : archive_topics) {
    // The four fit into the empty queue; a refusal would only mean a missing archive feed.
    (void)client_->subscribe(topic, 1);
  }
  for (const auto& topic : topics) {
    // A refused caller filter drops the new client and returns before any thread starts; the
    // earlier thread is already ended.
    if (auto queued = client_->subscribe(topic, 1); !queued) {
      client_.reset();
      return queued;
    }
  }

  std::promise<void> polling_ended;
  // The future stays with the core so end_event_loop can bound how long it waits for polling to
  // end.
  polling_ended_ = polling_ended.get_future();
  // end_event_loop has moved the old thread out, so this assignment never lands on a running
  // thread.
  event_loop_thread_ =
      std::jthread(event_loop_task, std::move(connection),
                   std::shared_ptr<const HandlerTable>(handlers_), std::move(polling_ended));
  return {};
}

std::expected<void, ImError> ImCore::subscribe_topic(std::string_view filter, int qos) const {
  std::shared_lock core_lock(mutex_);
  // Read under the shared lock, so concurrent publishers and subscribers do not block each other.
  if (!client_) return std::unexpected(ImError("Client not connected"));
  return client_->subscribe(filter, qos);
}

std::expected<void, ImError> ImCore::publish_message(std::string_view topic,
                                                     const ChatMessage& message, int qos) const {
  return publish_text(topic, serialize_chat_message(message), qos, {});
}

std::expected<void, ImError> ImCore::publish_text(
    std::string_view topic, std::string text, int qos,
    std::function<void(transport::PublishOutcome)> done) const {
  std::shared_lock core_lock(mutex_);
  if (!client_) return std::unexpected(ImError("Client not connected"));
  return client_->publish(topic, qos, false, std::move(text), std::move(done));
}

std::expected<void, ImError> ImCore::disconnect_mqtt_transport() {
  // The error stands if no connect ever created a client.
  std::expected<void, ImError> requested = std::unexpected(ImError("Client not connected"));
  {
    std::shared_lock core_lock(mutex_);
    // Only the request is made under the lock; it is released before the wait so callbacks on the
    // thread can still publish.
    if (client_) requested = client_->disconnect();
  }
  // Runs whatever the request returned, so a failed DISCONNECT still ends the thread.
  end_event_loop(disconnect_wait);
  return requested;
}

void ImCore::end_event_loop(std::chrono::milliseconds wait) {
  // These locals take ownership so the wait and the jthread's stop and join at return happen with
  // the lock released.
  std::jthread thread;
  std::future<void> polling_ended;
  {
    std::unique_lock core_lock(mutex_);
    thread = std::move(event_loop_thread_);
    polling_ended = std::move(polling_ended_);
  }
  // Past the wait the thread's end stops it, joining as it goes.
  if (polling_ended.valid()) polling_ended.wait_for(wait);
}

}  // namespace welk_core::im_core
