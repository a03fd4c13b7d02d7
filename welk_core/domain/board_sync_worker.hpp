#pragma once

#include <cstddef>

#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/ordered_worker.hpp"

namespace welk_core::domain {

// The one thread that applies received board-sync messages, in arrival order, so an older edit
// never lands after a newer one; a burst is applied in batches, one transaction each.
class BoardSyncWorker : public im_core::OrderedWorker<im_core::ZavikMessage> {
 public:
  // Bounds how long one batch keeps the database from the terminal application.
  static constexpr std::size_t batch_limit = 200;

  explicit BoardSyncWorker(Apply apply) : OrderedWorker(std::move(apply), batch_limit) {}
};

}  // namespace welk_core::domain
