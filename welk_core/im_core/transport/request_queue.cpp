/*
 * Holds client requests in a mutex-guarded deque and signals the connection through an eventfd.
 * Push and request_disconnect change state under the lock, then write the eventfd; the connection
 * reads it through clear_wake before draining with try_pop.
 */
#include "welk_core/im_core/transport/request_queue.hpp"

#include <fmt/format.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace welk_core::im_core::transport {

namespace {

std::unexpected<ImError> refused_after_end() {
  return std::unexpected(ImError{"MQTT request refused: the event loop has ended"});
}

}  // namespace

std::expected<std::shared_ptr<RequestQueue>, ImError> RequestQueue::open() {
  // Non-blocking, so clear_wake returns at once when the counter is already zero.
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(
        ImError(fmt::format("Failed to open the MQTT request queue: {}", std::strerror(errno))));
  }
  return std::shared_ptr<RequestQueue>(new RequestQueue(fd));
}

RequestQueue::~RequestQueue() { ::close(wake_fd_); }

std::expected<void, ImError> RequestQueue::push(MqttRequest request) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return refused_after_end();
    // With capacity 1000, the 1001st pending request is refused rather than waiting.
    if (requests_.size() >= capacity) {
      return std::unexpected(ImError{
          fmt::format("MQTT request queue full: {} requests wait for the broker", capacity)});
    }
    requests_.push_back(std::move(request));
  }
  // Signalled after the lock is released; the counter adds up, so many pushes leave one wake for
  // the reader.
  wake();
  return {};
}

std::optional<MqttRequest> RequestQueue::try_pop() {
  std::lock_guard lock(mutex_);
  if (requests_.empty()) return std::nullopt;
  std::optional<MqttRequest> request(std::move(requests_.front()));
  requests_.pop_front();
  return request;
}

std::expected<void, ImError> RequestQueue::request_disconnect() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return refused_after_end();
    disconnect_ = true;
  }
  wake();
  return {};
}

bool RequestQueue::disconnect_requested() const {
  std::lock_guard lock(mutex_);
  return disconnect_;
}

void RequestQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  requests_.clear();
}

void RequestQueue::wake() const { ::eventfd_write(wake_fd_, 1); }

void RequestQueue::clear_wake() const {
  // One read resets the whole counter to zero; a read with nothing pending fails and is ignored.
  eventfd_t ignored = 0;
  ::eventfd_read(wake_fd_, &ignored);
}

}  // namespace welk_core::im_core::transport
