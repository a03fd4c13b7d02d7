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
  while (true) {
    signals_.acquire();
    // Every signal but the last has its message queued before it.
    auto message = channel_.second.try_receive();
    if (!message) return;
    apply_(std::move(*message));
  }
}

}  // namespace welk_core::domain
