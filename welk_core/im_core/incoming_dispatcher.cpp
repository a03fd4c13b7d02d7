/*
 * Runs incoming publishes through their callbacks on one thread. post prepares and queues each one
 * on the caller's thread, run takes them in order and dispatches them with the lock released, and
 * has_room lets the reader hold back until nothing is queued or in hand.
 */
#include "welk_core/im_core/incoming_dispatcher.hpp"

#include "welk_core/im_core/dispatch.hpp"
#include "welk_core/util/utf8.hpp"

namespace welk_core::im_core {

IncomingDispatcher::IncomingDispatcher(std::shared_ptr<const HandlerTable> handlers,
                                       std::function<void()> room)
    : handlers_(std::move(handlers)), room_(std::move(room)), thread_([this] { run(); }) {}

IncomingDispatcher::~IncomingDispatcher() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  posted_.notify_one();
  thread_.join();
}

bool IncomingDispatcher::has_room() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && !in_hand_;
}

void IncomingDispatcher::post(std::string topic, std::string payload) {
  Incoming incoming{classify_topic(topic), std::move(topic), util::to_valid_utf8(payload)};
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(incoming));
  }
  posted_.notify_one();
}

void IncomingDispatcher::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    posted_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    // This is reached only when the queue is empty and closing_ is set, so the destructor returns
    // after everything posted has been dispatched.
    if (queue_.empty()) return;
    Incoming next = std::move(queue_.front());
    queue_.pop_front();
    in_hand_ = true;
    lock.unlock();
    // The table is fetched for each message, so a change applies from the next one. The lock is
    // released so post and has_room never wait for a callback.
    dispatch_incoming_message(*handlers_->current(), next.kind, next.topic, next.payload);
    lock.lock();
    in_hand_ = false;
    if (queue_.empty()) {
      lock.unlock();
      // Called without the lock held, so room_ may call has_room or post.
      room_();
      lock.lock();
    }
  }
}

}  // namespace welk_core::im_core
