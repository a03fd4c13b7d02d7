#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>

#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/transport/mqtt_request.hpp"

namespace welk_core::im_core::transport {

// The bounded first-in-first-out queue between client handles and the event loop. Pushing never
// waits, so no caller is held up while the broker is away; the event loop waits for work on
// `wake_fd()` beside its socket, so every push (and `wake()`) ends its wait at once.
class RequestQueue {
 public:
  explicit RequestQueue(std::size_t capacity);
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;
  ~RequestQueue();

  // Fails at once when the queue is closed or full.
  std::expected<void, ImError> push(MqttRequest request);
  std::optional<MqttRequest> try_pop();
  // Refuses every later push; pending requests are dropped.
  void close();

  int wake_fd() const { return wake_fd_; }
  void wake() const;
  // Clears the wake-up signal before the event loop looks for work.
  void clear_wake() const;

 private:
  const std::size_t capacity_;
  const int wake_fd_;
  std::mutex mutex_;
  std::deque<MqttRequest> requests_;
  bool closed_ = false;
};

}  // namespace welk_core::im_core::transport
