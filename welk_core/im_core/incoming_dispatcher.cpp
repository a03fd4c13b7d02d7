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

bool IncomingDispatcher::full() const {
  return queue_.size() >= dispatch_queue_messages || bytes_ >= dispatch_queue_bytes;
}

bool IncomingDispatcher::has_room() const {
  std::lock_guard lock(mutex_);
  return !full();
}

void IncomingDispatcher::post(std::string topic, std::string payload) {
  Incoming incoming{classify_topic(topic), std::move(topic), util::to_valid_utf8(payload)};
  {
    std::lock_guard lock(mutex_);
    bytes_ += incoming.payload.size();
    queue_.push_back(std::move(incoming));
  }
  posted_.notify_one();
}

void IncomingDispatcher::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    posted_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    const bool was_full = full();
    Incoming next = std::move(queue_.front());
    queue_.pop_front();
    bytes_ -= next.payload.size();
    lock.unlock();
    if (was_full) room_();
    dispatch_incoming_message(*handlers_->current(), next.kind, next.topic, next.payload);
    lock.lock();
  }
}

}  // namespace welk_core::im_core
