#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "welk_core/util/bounded_channel.hpp"

namespace welk_core::im_core {

// One thread that works through posted values first in, first out. What has queued up while
// one batch was worked on is handed over as the next batch (at most `batch_limit` values), so a
// burst pays once per batch for what can be shared; with a `linger`, a batch that is not full
// waits that long for more first. At most `bound` values wait behind the batch being worked on:
// beyond that, posting waits, which slows the source down to the worker's pace.
template <class T>
class OrderedWorker {
 public:
  using Apply = std::function<void(std::vector<T>)>;
  static constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

  OrderedWorker(Apply apply, std::size_t batch_limit, std::size_t bound = unbounded,
                std::chrono::milliseconds linger = {})
      : apply_(std::move(apply)),
        batch_limit_(batch_limit),
        linger_(linger),
        channel_(Channel::open(bound)),
        thread_([this](std::stop_token stop) { run(stop); }) {}
  OrderedWorker(const OrderedWorker&) = delete;
  OrderedWorker& operator=(const OrderedWorker&) = delete;
  // Works through what is still queued, then joins the thread (the thread is the first member
  // to go). Nothing may post any more.
  ~OrderedWorker() = default;

  // Waits while `bound` values wait already.
  void post(T value) {
    {
      std::lock_guard lock(progress_mutex_);
      ++posted_;
    }
    channel_.first.send(std::move(value));
  }

  // Values posted and not yet worked through, the batch in hand included.
  std::size_t unfinished() const {
    std::lock_guard lock(progress_mutex_);
    return posted_ - done_;
  }

  // Returns once everything posted before the call has been worked through.
  void wait_until_done() {
    std::unique_lock lock(progress_mutex_);
    const std::size_t target = posted_;
    progress_.wait(lock, [&] { return done_ >= target; });
  }

 private:
  using Channel = util::BoundedChannel<T>;

  void run(const std::stop_token& stop) {
    while (auto first = channel_.second.receive(stop)) {
      std::vector<T> batch;
      batch.push_back(std::move(*first));
      const auto gathered_by = std::chrono::steady_clock::now() + linger_;
      while (batch.size() < batch_limit_) {
        auto next = channel_.second.try_receive();
        if (!next && linger_.count() > 0) next = channel_.second.receive_until(gathered_by);
        if (!next) break;
        batch.push_back(std::move(*next));
      }
      const std::size_t size = batch.size();
      apply_(std::move(batch));
      {
        std::lock_guard lock(progress_mutex_);
        done_ += size;
      }
      progress_.notify_all();
    }
  }

  Apply apply_;
  const std::size_t batch_limit_;
  const std::chrono::milliseconds linger_;
  std::pair<typename Channel::Sender, typename Channel::Receiver> channel_;
  mutable std::mutex progress_mutex_;
  std::condition_variable progress_;
  std::size_t posted_ = 0;
  std::size_t done_ = 0;
  std::jthread thread_;
};

}  // namespace welk_core::im_core
