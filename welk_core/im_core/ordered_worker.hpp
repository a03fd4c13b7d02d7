#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <semaphore>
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
        thread_([this] { run(); }) {}
  OrderedWorker(const OrderedWorker&) = delete;
  OrderedWorker& operator=(const OrderedWorker&) = delete;
  // Works through what is still queued, then joins the thread. Nothing may post any more.
  ~OrderedWorker() {
    signals_.release();
    thread_.join();
  }

  void post(T value) {
    channel_.first.send(std::move(value));
    signals_.release();
  }

 private:
  using Channel = util::BoundedChannel<T>;

  void run() {
    bool ending = false;
    while (!ending) {
      signals_.acquire();
      std::vector<T> batch;
      // Every signal but the last has its value queued before it.
      for (bool signalled = true; signalled;) {
        auto value = channel_.second.try_receive();
        if (!value) {
          ending = true;
          break;
        }
        batch.push_back(std::move(*value));
        signalled = batch.size() < batch_limit_ && signals_.try_acquire();
      }
      if (!batch.empty()) apply_(std::move(batch));
    }
  }

  Apply apply_;
  const std::size_t batch_limit_;
  std::pair<typename Channel::Sender, typename Channel::Receiver> channel_;
  // One release per queued value, and a last one that ends the thread.
  std::counting_semaphore<> signals_{0};
  std::jthread thread_;
};

}  // namespace welk_core::im_core
