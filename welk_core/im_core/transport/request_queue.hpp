#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/transport/mqtt_request.hpp"

namespace welk_core::im_core::transport {

// The bounded first-in-first-out queue between client handles and the connection, and the
// request to disconnect, which comes after everything queued. Pushing never waits, so no caller is
// held up while the broker is away; the connection waits for work on `wake_fd()` beside its socket,
// so every push (and `wake()`) ends its wait at once.
class RequestQueue {
 public:
  // Room for a long broker outage's worth of edits, in order.
  static constexpr std::size_t capacity = 1000;

  // Fails when the system refuses the wake-up signal (out of file descriptors).
  static std::expected<std::shared_ptr<RequestQueue>, ImError> open();
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;
  ~RequestQueue();

  // Fails at once when the queue is closed or full.
  std::expected<void, ImError> push(MqttRequest request);
  std::optional<MqttRequest> try_pop();
  // Fails only when the queue is closed.
  std::expected<void, ImError> request_disconnect();
  bool disconnect_requested() const;
  // Refuses every later push; pending requests are dropped.
  void close();

  int wake_fd() const { return wake_fd_; }
  void wake() const;
  // Clears the wake-up signal before the connection looks for work.
  void clear_wake() const;

 private:
  explicit RequestQueue(int wake_fd) : wake_fd_(wake_fd) {}

  const int wake_fd_;
  mutable std::mutex mutex_;
  std::deque<MqttRequest> requests_;
  bool disconnect_ = false;
  bool closed_ = false;
};

}  // namespace welk_core::im_core::transport
