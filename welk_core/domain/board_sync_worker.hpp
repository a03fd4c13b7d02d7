#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/domain/incoming_spill.hpp"
#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/im_event.hpp"

namespace welk_core::domain {

// The one thread that stores received board-sync messages, in arrival order, so an older edit
// never lands after a newer one; a burst is stored in batches, one transaction each. The broker
// counts every message read as delivered, so none is given up: post writes each to the incoming
// spill file beside the board (incoming_spill.hpp) and returns, never waiting for the board, so
// that reading from the broker, the keep-alive and the device's own publishes go on however long
// another program holds the board. The file is the queue: the thread reads it a batch at a time,
// marks there what it stored, and tries a batch that the board does not take again for as long
// as the run lasts, telling the bar how many wait (BoardBacklog, 0 once stored). What is still
// not stored when the run ends, or when the process dies, stays in the file, which the next
// worker on that board stores first.
class BoardSyncWorker {
 public:
  static constexpr std::size_t batch_limit = 200;
  // Messages the file could not take wait in memory, at most this many; then post waits.
  static constexpr std::size_t unfiled_bound = 200;

  using Announce = std::function<void(im_core::ImEvent)>;

  // `db` should be a connection of the worker's own, so the waits for the board never hold up
  // another thread's statements; its waits end when the worker stops waiting. The messages kept
  // by an earlier run are stored first; building never waits for them.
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

  // Returns once the message is in the spill file; when the file cannot take it, the message
  // waits in memory, and post waits while `unfiled_bound` do.
  void post(im_core::ZavikMessage message);

  // From now on the board is tried once, without waiting for it, nor for anything else on the
  // worker's connection; what it does not take stays in the file.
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

  BoardSyncWorker(core::DatabaseHandle db, Announce announce, IncomingSpill::Compacted kept);
  void run(const std::stop_token& stop);
  // Stores what the file holds from where the thread has got to, and what it could not take.
  void catch_up();
  // True once stored; false when the board was tried for the last time.
  bool store(const std::vector<Incoming>& batch);
  // Messages posted or kept and not yet stored nor left in the file.
  std::size_t waiting() const;

  const core::DatabaseHandle db_;
  const Announce announce_;
  const IncomingSpill spill_;
  const std::optional<std::filesystem::path> set_aside_at_start_;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::size_t received_ = 0;   // kept at the start, then posted
  std::size_t handled_ = 0;    // stored, or left in the file for good
  std::size_t wanted_ = 0;     // catch-ups asked for: one a post, and one to finish
  std::size_t caught_up_ = 0;  // of those, how many are done
  std::deque<im_core::ZavikMessage> unfiled_;
  bool finished_ = false;

  // The thread's own.
  IncomingSpill::Place place_;
  bool stored_since_compacting_ = false;
  bool given_up_ = false;
  bool backlog_shown_ = false;

  // Last: its thread ends first.
  std::jthread thread_;
};

}  // namespace welk_core::domain
