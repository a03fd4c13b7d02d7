#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "welk_core/util/bounded_channel.hpp"

namespace welk_core::im_core {

// One thread that works through posted values first in, first out. What has queued up while
// one batch was worked on is handed over as the next batch (at most `batch_limit` values), so a
// burst pays once per batch for what can be shared. Posting never waits.
template <class T>
class OrderedWorker {
 public:
  using Apply = std::function<void(std::vector<T>)>;

  OrderedWorker(Apply apply, std::size_t batch_limit)
      : apply_(std::move(apply)),
        batch_limit_(batch_limit),
        channel_(Channel::open(std::numeric_limits<std::size_t>::max())),
        thread_([this](std::stop_token stop) { run(stop); }) {}
  OrderedWorker(const OrderedWorker&) = delete;
  OrderedWorker& operator=(const OrderedWorker&) = delete;
  // Works through what is still queued, then joins the thread (the thread is the first member
  // to go). Nothing may post any more.
  ~OrderedWorker() = default;

  void post(T value) { channel_.first.send(std::move(value)); }

 private:
  using Channel = util::BoundedChannel<T>;

  void run(const std::stop_token& stop) {
    while (auto first = channel_.second.receive(stop)) {
      std::vector<T> batch;
      batch.push_back(std::move(*first));
      while (batch.size() < batch_limit_) {
        auto next = channel_.second.try_receive();
        if (!next) break;
        batch.push_back(std::move(*next));
      }
      apply_(std::move(batch));
    }
  }

  Apply apply_;
  const std::size_t batch_limit_;
  std::pair<typename Channel::Sender, typename Channel::Receiver> channel_;
  std::jthread thread_;
};

}  // namespace welk_core::im_core
