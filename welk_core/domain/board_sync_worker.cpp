#include "welk_core/domain/board_sync_worker.hpp"

namespace welk_core::domain {

BoardSyncWorker::BoardSyncWorker(Apply apply, std::size_t capacity)
    : apply_(std::move(apply)), channel_(Channel::open(capacity)), thread_([this] { run(); }) {}

BoardSyncWorker::~BoardSyncWorker() {
  signals_.release();
  thread_.join();
}

void BoardSyncWorker::post(im_core::ZavikMessage message) {
  channel_.first.send(std::move(message));
  signals_.release();
}

void BoardSyncWorker::run() {
  bool ending = false;
  while (!ending) {
    signals_.acquire();
    std::vector<im_core::ZavikMessage> batch;
    // Every signal but the last has its message queued before it.
    for (bool signalled = true; signalled;) {
      auto message = channel_.second.try_receive();
      if (!message) {
        ending = true;
        break;
      }
      batch.push_back(std::move(*message));
      signalled = batch.size() < batch_limit && signals_.try_acquire();
    }
    if (!batch.empty()) apply_(std::move(batch));
  }
}

}  // namespace welk_core::domain
