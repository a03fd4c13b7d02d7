#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "welk_core/im_core/message_handlers.hpp"
#include "welk_core/im_core/topic_kind.hpp"

namespace welk_core::im_core {

// Publishes read from the socket and not yet dispatched. The event loop reads no more while
// either bound is reached (so at most one message beyond it), and the broker holds the rest.
inline constexpr std::size_t dispatch_queue_messages = 256;
inline constexpr std::size_t dispatch_queue_bytes = std::size_t{16} << 20;

// The thread that reads incoming payloads as messages and calls their callbacks, one at a time
// in the order of arrival, so that reading a large message never holds up the connection.
class IncomingDispatcher {
 public:
  // `room` is called on the dispatch thread when a full queue has room again.
  IncomingDispatcher(std::shared_ptr<const HandlerTable> handlers, std::function<void()> room);
  IncomingDispatcher(const IncomingDispatcher&) = delete;
  IncomingDispatcher& operator=(const IncomingDispatcher&) = delete;
  // Dispatches everything posted, then joins the thread.
  ~IncomingDispatcher();

  bool has_room() const;
  // Never waits: the caller reads only while there is room.
  void post(std::string topic, std::string payload);

 private:
  struct Incoming {
    TopicKind kind;
    std::string topic;
    std::string payload;  // valid UTF-8
  };

  bool full() const;  // under the lock
  void run();

  const std::shared_ptr<const HandlerTable> handlers_;
  const std::function<void()> room_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Incoming> queue_;
  std::size_t bytes_ = 0;
  bool closing_ = false;
  std::thread thread_;  // last: it starts once the queue is there
};

}  // namespace welk_core::im_core
