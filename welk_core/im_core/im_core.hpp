#pragma once

// The one object that owns everything about a broker connection: the configuration, the client
// handle, the listener (callback table and running flag) and the event loop, each behind a lock
// of its own, and the thread that polls the event loop. Locks are taken in one order: the core's
// `mutex`, then one slot, then the handler table or the running flag.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <thread>

#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/im_config.hpp"
#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/message_handlers.hpp"
#include "welk_core/im_core/transport/mqtt_client.hpp"
#include "welk_core/im_core/transport/mqtt_event_loop.hpp"

namespace welk_core::im_core {

template <class T>
struct Locked {
  mutable std::shared_mutex mutex;
  T value;
};

// What the event-loop thread shares with the core: it holds its own references to both.
struct MqListener {
  std::shared_ptr<HandlerTable> handlers = std::make_shared<HandlerTable>();
  // True from a successful connect until disconnect; the event-loop thread ends when it sees
  // it false at the top of a round.
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
};

struct ImCore {
  explicit ImCore(ImConfig config) : config(std::move(config)) {}

  const ImConfig config;
  mutable std::shared_mutex mutex;
  // Empty until the first connect; each connect replaces it.
  Locked<std::optional<transport::MqttClient>> client;
  Locked<std::optional<MqListener>> listener{{}, MqListener{}};
  // Stored by connect, taken out for the handshake, then owned by the event-loop thread (or put
  // back when the handshake fails).
  Locked<std::optional<transport::MqttEventLoop>> event_loop;
  // Changed under the exclusive core lock only. Declared last: it is stopped and joined first.
  std::jthread event_loop_thread;
};

// A core whose listener has an empty table and a false running flag; no client, no event loop.
std::shared_ptr<ImCore> build_im_core(ImConfig config);

// Puts `handler` in the board_sync slot, dropping the one before.
std::expected<void, ImError> set_board_sync_handler(ImCore& core,
                                                    std::function<void(ZavikMessage)> handler);

}  // namespace welk_core::im_core
