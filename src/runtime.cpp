/*
 * Runs queued tasks in order on one worker thread, which starts on the first enqueue. Destruction
 * drops any tasks not yet started, then stops and joins the worker.
 */
#include "src/runtime.hpp"

namespace vesk_module {

Runtime::~Runtime() {
  {
    std::lock_guard lock(mutex_);
    // The queue is cleared first, so the worker wakes to a stop request rather than running
    // pending tasks.
    queue_.clear();
  }
  if (worker_) {
    worker_->request_stop();
    worker_->join();
  }
}

void Runtime::enqueue(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  if (!worker_) {
    worker_.emplace([this](std::stop_token stop) { work(stop); });
  }
  wake_.notify_one();
}

void Runtime::work(std::stop_token stop) {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // The wait returns false once a stop is requested, ending the loop.
      if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The task runs outside the lock, so it may enqueue further tasks.
    task();
  }
}

std::shared_ptr<Runtime> create_runtime() { return std::make_shared<Runtime>(); }

}  // namespace vesk_module
