#pragma once

// The one object that owns everything about a broker connection: the configuration, the client
// handle, the callback table and the thread that polls the connection.
//
// Locks: the core's own lock guards the client slot and the thread (exclusive to replace them,
// shared to queue a request) and is never held while waiting for the thread. The event-loop
// thread never takes it, and calls the callbacks without any lock held, so a callback may
// publish, and a disconnect may wait for that thread.
//
// Errors: "Client not connected" (no connect has created a client), "Invalid client id '…'",
// and the client's own request errors. What the broker says comes later, through the
// `connection` callback (event_loop_task.hpp).

#include <chrono>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/chat_message.hpp"
#include "welk_core/im_core/connection_status.hpp"
#include "welk_core/im_core/im_config.hpp"
#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/message_handlers.hpp"
#include "welk_core/im_core/transport/mqtt_client.hpp"

namespace welk_core::im_core {

// How the error of a connect that the broker refused begins.
inline constexpr std::string_view connect_rejected = "MQTT connect rejected: ";
// How the error of a connect attempt that failed otherwise begins.
inline constexpr std::string_view handshake_failed = "MQTT handshake failed: ";

// How long a disconnect lets the event-loop thread send the DISCONNECT before it stops the
// thread. A disconnect returns within 1 second whatever the network and the resolver do: the
// host is looked up on a thread that nobody waits for; only the dispatch of messages already
// read from the socket comes on top.
inline constexpr std::chrono::milliseconds disconnect_wait{500};

class ImCore {
 public:
  // An empty callback table; no client. `resolve` looks the broker's host up at every connect.
  explicit ImCore(ImConfig config, transport::ResolveHost resolve = transport::resolve_host);
  ImCore(const ImCore&) = delete;
  ImCore& operator=(const ImCore&) = delete;
  // Stops and joins the event-loop thread: no callback runs after this.
  ~ImCore() = default;

  const ImConfig& config() const { return config_; }

  // Put a callback into its slot, dropping the one before (a call of which may still be
  // finishing).
  void set_board_sync_handler(std::function<void(ZavikMessage)> handler);
  void set_connection_handler(std::function<void(ConnectionStatus)> handler);

  // Ends an event-loop thread left from an earlier connect, creates a new client from the
  // configuration, queues the QoS 1 subscriptions "archivesrooms/{id}", "archivesrooms/new/{id}",
  // "archivesmessages/{id}", "archivesmyid/{id}" with the client id, then those of `topics`, and
  // starts the event-loop thread, which connects in the background and again after every
  // failure (mqtt_connection.hpp) for as long as the core runs; Online waits for all of them.
  // A client id with '+', '#', '/' or NUL is refused first, and so is a bad filter in `topics`.
  std::expected<void, ImError> connect_mqtt_transport(const std::vector<std::string>& topics = {});

  // Queues a subscription; the broker's acknowledgement is not awaited.
  std::expected<void, ImError> subscribe_topic(std::string_view filter, int qos) const;

  // Queues the message, written as compact JSON, without the retain flag.
  std::expected<void, ImError> publish_message(std::string_view topic, const ChatMessage& message,
                                               int qos) const;
  // Queues a message written before; `done` runs on the event-loop thread with its outcome
  // (QoS 1).
  std::expected<void, ImError> publish_text(
      std::string_view topic, std::string text, int qos,
      std::function<void(transport::PublishOutcome)> done) const;

  // Asks for a DISCONNECT after what is queued, waits at most disconnect_wait for the event-loop
  // thread to send it, stops the thread and joins it. The thread is ended and joined even when
  // the request fails.
  std::expected<void, ImError> disconnect_mqtt_transport();

 private:
  // What tests look at inside (im_core_test_support.hpp).
  friend struct ImCoreInternals;

  // Lets the thread end by itself for at most `wait`, then stops it and joins it.
  void end_event_loop(std::chrono::milliseconds wait);

  const ImConfig config_;
  const transport::ResolveHost resolve_;
  mutable std::shared_mutex mutex_;
  // Present from the first connect on.
  std::optional<transport::MqttClient> client_;
  // The event-loop thread holds its own reference.
  const std::shared_ptr<HandlerTable> handlers_ = std::make_shared<HandlerTable>();
  std::future<void> polling_ended_;
  // Declared last: it is stopped and joined first.
  std::jthread event_loop_thread_;
};

}  // namespace welk_core::im_core
