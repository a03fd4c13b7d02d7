#include "welk_core/im_core/transport/request_queue.hpp"

#include <fmt/format.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <system_error>

namespace welk_core::im_core::transport {

namespace {

int open_eventfd() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

}  // namespace

RequestQueue::RequestQueue(std::size_t capacity) : capacity_(capacity), wake_fd_(open_eventfd()) {}

RequestQueue::~RequestQueue() { ::close(wake_fd_); }

std::expected<void, ImError> RequestQueue::push(MqttRequest request) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(ImError{"MQTT request refused: the event loop has ended"});
    if (requests_.size() >= capacity_) {
      return std::unexpected(ImError{fmt::format(
          "MQTT request queue full: {} requests wait for the broker", capacity_)});
    }
    requests_.push_back(std::move(request));
  }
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

void RequestQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  requests_.clear();
}

void RequestQueue::wake() const { ::eventfd_write(wake_fd_, 1); }

void RequestQueue::clear_wake() const {
  eventfd_t ignored = 0;
  ::eventfd_read(wake_fd_, &ignored);
}

}  // namespace welk_core::im_core::transport
