#pragma once

// The one object that owns everything about a broker connection: the configuration, the client
// handle, the callback table, the running flag and the thread that polls the event loop.
//
// Locks, always in this order: the core's own lock (exclusive for connect and disconnect,
// shared for subscribe and publish), then the callback table's. The event-loop thread never
// takes the core's lock: it holds its own references to the table and the running flag.
//
// Errors: "Client not connected" (no connect has succeeded), "MQTT connect rejected: {code
// name}", "MQTT handshake failed: {text}", "Invalid client id '…'", and the client's own
// request errors.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <thread>

#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/chat_message.hpp"
#include "welk_core/im_core/im_config.hpp"
#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/message_handlers.hpp"
#include "welk_core/im_core/transport/mqtt_client.hpp"

namespace welk_core::im_core {

// How the error of a connect that the broker refused begins.
inline constexpr std::string_view connect_rejected = "MQTT connect rejected: ";

class ImCore {
 public:
  // An empty callback table and a false running flag; no client.
  explicit ImCore(ImConfig config);
  ImCore(const ImCore&) = delete;
  ImCore& operator=(const ImCore&) = delete;
  // Stops and joins the event-loop thread: no callback runs after this.
  ~ImCore();

  const ImConfig& config() const { return config_; }

  // Puts `handler` in the board_sync slot, dropping the one before; waits for a call of the
  // one before that is in progress.
  void set_board_sync_handler(std::function<void(ZavikMessage)> handler);

  // Stops an event-loop thread left from an earlier connect, creates a new client from the
  // configuration, waits for the broker's acceptance (at most the connect timeout), queues the
  // QoS 1 subscriptions "archivesrooms/{id}", "archivesrooms/new/{id}", "archivesmessages/{id}",
  // "archivesmyid/{id}" with the client id, sets the running flag and starts the event-loop
  // thread. A client id with '+', '#', '/' or NUL is refused first. After a failure the core
  // has no client.
  std::expected<void, ImError> connect_mqtt_transport();

  // Queues a subscription; the broker's acknowledgement is not awaited.
  std::expected<void, ImError> subscribe_topic(std::string_view filter, int qos) const;

  // Queues the message, written as compact JSON, without the retain flag.
  std::expected<void, ImError> publish_message(std::string_view topic, const ChatMessage& message,
                                               int qos) const;

  // Clears the running flag, queues a DISCONNECT and joins the event-loop thread, which sends it
  // when connected and ends. The flag is cleared and the thread joined even when queueing fails.
  std::expected<void, ImError> disconnect_mqtt_transport();

 private:
  // What tests look at inside (im_core_test_support.hpp).
  friend struct ImCoreInternals;

  // For a caller that holds the core's lock.
  std::expected<void, ImError> subscribe_unlocked(std::string_view filter, int qos) const;

  const ImConfig config_;
  mutable std::shared_mutex mutex_;
  // Present from a successful connect until the next connect begins.
  std::optional<transport::MqttClient> client_;
  // The event-loop thread holds its own references to these two.
  const std::shared_ptr<HandlerTable> handlers_ = std::make_shared<HandlerTable>();
  // True from a successful connect until disconnect; the event-loop thread ends when it sees
  // it false at the top of a round.
  const std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
  // Declared last: it is stopped and joined first.
  std::jthread event_loop_thread_;
};

std::shared_ptr<ImCore> build_im_core(ImConfig config);

}  // namespace welk_core::im_core
