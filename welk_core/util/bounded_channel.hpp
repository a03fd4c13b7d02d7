#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace welk_core::util {

// A bounded first-in-first-out channel between threads: any number of senders, one receiver.
// A send waits while the channel is full; receiving never waits. Once the receiving end is gone
// (dropped or closed) every send, a waiting one included, returns at once and drops its value.
template <class T>
class BoundedChannel {
  struct State {
    explicit State(std::size_t capacity) : capacity(capacity) {}
    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable room;
    std::deque<T> queue;
    bool closed = false;
  };

 public:
  class Sender {
   public:
    // False when the receiving end is gone and the value was dropped.
    bool send(T value) const {
      std::unique_lock lock(state_->mutex);
      state_->room.wait(lock, [&] { return state_->closed || state_->queue.size() < state_->capacity; });
      if (state_->closed) return false;
      state_->queue.push_back(std::move(value));
      return true;
    }

   private:
    friend class BoundedChannel;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
      if (this != &other) {
        close();
        state_ = std::move(other.state_);
      }
      return *this;
    }
    ~Receiver() { close(); }

    std::optional<T> try_receive() {
      std::optional<T> value;
      {
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) return std::nullopt;
        value.emplace(std::move(state_->queue.front()));
        state_->queue.pop_front();
      }
      state_->room.notify_one();
      return value;
    }

    // Ends the channel: pending values are dropped, waiting and later sends return false.
    void close() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        state_->queue.clear();
      }
      state_->room.notify_all();
    }

   private:
    friend class BoundedChannel;
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // A channel of `capacity` (at least 1) values: a sending end, copied freely, and the one
  // receiving end.
  static std::pair<Sender, Receiver> open(std::size_t capacity) {
    auto state = std::make_shared<State>(capacity == 0 ? 1 : capacity);
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace welk_core::util
