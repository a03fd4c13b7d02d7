#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/domain/incoming_spill.hpp"
#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/im_event.hpp"
#include "welk_core/im_core/ordered_worker.hpp"

namespace welk_core::domain {

// The one thread that stores received board-sync messages, in arrival order, so an older edit
// never lands after a newer one; a burst is stored in batches, one transaction each. The broker
// counts every message read as delivered, so none is given up: each is written to the incoming
// spill file beside the board (incoming_spill.hpp) as it is posted, and marked there once
// stored; a batch that the board does not take (another program holds it) is tried again for as
// long as the run lasts, and the bar is told how many wait (BoardBacklog, 0 once stored). Behind
// the batch at most `queue_bound` messages wait; then post waits, and with it the reading from
// the broker. What is still not stored when the run ends, or when the process dies, stays in the
// file, which the next worker on that board stores first.
class BoardSyncWorker {
 public:
  static constexpr std::size_t batch_limit = 200;
  static constexpr std::size_t queue_bound = 200;

  using Announce = std::function<void(im_core::ImEvent)>;

  // `db` should be a connection of the worker's own, so the waits for the board never hold up
  // another thread's statements; its waits end when the worker stops waiting. The messages kept
  // by an earlier run are queued first; building never waits for them to be stored.
  BoardSyncWorker(core::DatabaseHandle db, Announce announce);
  BoardSyncWorker(const BoardSyncWorker&) = delete;
  BoardSyncWorker& operator=(const BoardSyncWorker&) = delete;
  // finish(), then joins the thread.
  ~BoardSyncWorker();

  // Where received messages kept by an earlier run that could not be read were set aside, when
  // some could not: the bar is told once the run can tell it.
  const std::optional<std::filesystem::path>& set_aside_at_start() const {
    return set_aside_at_start_;
  }

  // Returns once the message is in the spill file; waits while `queue_bound` messages wait.
  void post(im_core::ZavikMessage message);

  // From now on the board is tried once per batch, without waiting for it, nor for anything
  // else on the worker's connection; what it does not take stays in the file.
  void stop_waiting();
  // stop_waiting(); returns once every message posted is stored or in the file, which then
  // holds only what no run on the board has stored.
  void finish();

 private:
  // A message and whether the file has it.
  struct Incoming {
    im_core::ZavikMessage message;
    bool in_file = false;
  };

  BoardSyncWorker(core::DatabaseHandle db, Announce announce, KeptMessages kept);
  void store(std::vector<Incoming> batch);

  const core::DatabaseHandle db_;
  const Announce announce_;
  const IncomingSpill spill_;
  const std::optional<std::filesystem::path> set_aside_at_start_;
  bool finished_ = false;
  bool backlog_shown_ = false;  // worker thread
  // Last: its thread ends first.
  im_core::OrderedWorker<Incoming> worker_;
};

}  // namespace welk_core::domain
