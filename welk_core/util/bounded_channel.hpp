#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace welk_core::util {

// A bounded first-in-first-out channel between threads: any number of senders, one receiver.
// A send waits while the channel is full (`send_now`, for the receiving thread's own values,
// never does); the receiver either looks (`try_receive`) or waits
// for a value until a stop (`receive`). Once the receiving end is gone
// (dropped or closed) every send, a waiting one included, returns at once and drops its value.
// A sender that is shutting down can bound the waits of all senders (`stop_waiting_after`), so
// nothing hangs on a receiver that is no longer drained.
template <class T>
class BoundedChannel {
  struct State {
    explicit State(std::size_t capacity) : capacity(capacity) {}
    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable room;
    std::condition_variable_any filled;
    std::deque<T> queue;
    bool closed = false;
    std::optional<std::chrono::steady_clock::time_point> give_up_at;
  };

 public:
  class Sender {
   public:
    // False when the value was dropped: the receiving end is gone, or the channel stayed full
    // past the deadline set by `stop_waiting_after`.
    bool send(T value) const {
      std::unique_lock lock(state_->mutex);
      auto can_go = [&] { return state_->closed || state_->queue.size() < state_->capacity; };
      while (!can_go()) {
        if (!state_->give_up_at) {
          state_->room.wait(lock);
        } else if (!state_->room.wait_until(lock, *state_->give_up_at, can_go)) {
          return false;
        }
      }
      if (state_->closed) return false;
      state_->queue.push_back(std::move(value));
      lock.unlock();
      state_->filled.notify_one();
      return true;
    }

    // Queues `value` at once, past the capacity when the channel is full: for the few values the
    // receiving thread sends itself, which must never wait for its own draining. False when the
    // receiving end is gone.
    bool send_now(T value) const {
      {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return false;
        state_->queue.push_back(std::move(value));
      }
      state_->filled.notify_one();
      return true;
    }

    // From now on, every send (those already waiting included) waits for room at most until
    // `grace` from now; later sends into a full channel drop their value at once.
    void stop_waiting_after(std::chrono::milliseconds grace) const {
      {
        std::lock_guard lock(state_->mutex);
        state_->give_up_at = std::chrono::steady_clock::now() + grace;
      }
      state_->room.notify_all();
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
      std::unique_lock lock(state_->mutex);
      if (state_->queue.empty()) return std::nullopt;
      return take(lock);
    }

    // Waits for the next value until `deadline` at most.
    std::optional<T> receive_until(std::chrono::steady_clock::time_point deadline) {
      std::unique_lock lock(state_->mutex);
      if (!state_->filled.wait_until(lock, deadline, [&] { return !state_->queue.empty(); })) {
        return std::nullopt;
      }
      return take(lock);
    }

    // Waits for the next value. Once a stop is requested it still hands out what is queued,
    // then nothing.
    std::optional<T> receive(std::stop_token stop) {
      std::unique_lock lock(state_->mutex);
      if (!state_->filled.wait(lock, stop, [&] { return !state_->queue.empty(); })) {
        return std::nullopt;
      }
      return take(lock);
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

    // The first value of a queue that has one; a waiting sender gets its room.
    T take(std::unique_lock<std::mutex>& lock) {
      T value = std::move(state_->queue.front());
      state_->queue.pop_front();
      lock.unlock();
      state_->room.notify_one();
      return value;
    }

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
