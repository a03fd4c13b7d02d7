#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "welk_core/im_core/message_handlers.hpp"
#include "welk_core/im_core/topic_kind.hpp"

namespace welk_core::im_core {

// The thread that reads incoming payloads as messages and calls their callbacks, one at a time
// in the order of arrival, so that reading a large message never holds up the connection. The
// event loop reads the next publish only once the callbacks of those before it have returned,
// and the broker holds the rest. The broker counts a publish as delivered
// once it is read, so a callback that keeps what it is given before it returns loses at most
// the one publish in hand when the process dies.
class IncomingDispatcher {
 public:
  // `room` is called on the dispatch thread when a full queue has room again.
  IncomingDispatcher(std::shared_ptr<const HandlerTable> handlers, std::function<void()> room);
  IncomingDispatcher(const IncomingDispatcher&) = delete;
  IncomingDispatcher& operator=(const IncomingDispatcher&) = delete;
  // Dispatches everything posted, then joins the thread.
  ~IncomingDispatcher();

  // Nothing is queued nor in hand: the next publish may be read.
  bool has_room() const;
  // Never waits: the caller reads only while there is room.
  void post(std::string topic, std::string payload);

 private:
  struct Incoming {
    TopicKind kind;
    std::string topic;
    std::string payload;  // valid UTF-8
  };

  void run();

  const std::shared_ptr<const HandlerTable> handlers_;
  const std::function<void()> room_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Incoming> queue_;
  bool in_hand_ = false;  // a callback runs
  bool closing_ = false;
  std::thread thread_;  // last: it starts once the queue is there
};

}  // namespace welk_core::im_core
