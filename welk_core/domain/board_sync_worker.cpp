#include "welk_core/domain/board_sync_worker.hpp"

#include <chrono>
#include <string>
#include <unordered_set>
#include <utility>

#include "welk_core/domain/board_sync_task.hpp"
#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/domain/incoming_spill.hpp"

namespace welk_core::domain {

namespace {

// How long one try waits for the board: the bar hears of a backlog about this soon.
constexpr std::chrono::milliseconds patience{1000};
// Between tries the board is left to the others, the terminal application among them.
constexpr std::chrono::milliseconds pause_between_tries{100};

}  // namespace

BoardSyncWorker::BoardSyncWorker(core::DatabaseHandle db, Announce announce)
    : BoardSyncWorker(db, std::move(announce),
                      read_incoming_spill(incoming_spill_path(db.path()))) {}

BoardSyncWorker::BoardSyncWorker(core::DatabaseHandle db, Announce announce,
                                 std::vector<im_core::ZavikMessage> kept)
    : db_(std::move(db)),
      announce_(std::move(announce)),
      spill_path_(incoming_spill_path(db_.path())),
      taken_from_file_(kept),
      // The kept ones wait beside the bound, so posting them never waits.
      worker_([this](std::vector<im_core::ZavikMessage> batch) { store(batch); }, batch_limit,
              queue_bound + kept.size()) {
  if (!kept.empty()) {
    im_service_log().info("Storing {} board sync messages kept by an earlier run", kept.size());
  }
  for (auto& message : kept) worker_.post(std::move(message));
}

BoardSyncWorker::~BoardSyncWorker() { finish(); }

void BoardSyncWorker::post(im_core::ZavikMessage message) { worker_.post(std::move(message)); }

void BoardSyncWorker::stop_waiting() { db_.stop_waiting(); }

void BoardSyncWorker::finish() {
  stop_waiting();
  worker_.wait_until_done();
  if (finished_) return;
  finished_ = true;
  // What another run on this board kept there since this one read the file stays with what this
  // run did not store (the part of the file it took included).
  auto kept = read_incoming_spill(spill_path_);
  std::unordered_set<std::string> taken;
  for (const auto& message : taken_from_file_) taken.insert(message.id);
  std::erase_if(kept, [&](const im_core::ZavikMessage& m) { return taken.contains(m.id); });
  kept.insert(kept.end(), unstored_.begin(), unstored_.end());
  write_incoming_spill(spill_path_, kept);
}

void BoardSyncWorker::store(const std::vector<im_core::ZavikMessage>& batch) {
  const auto worker_db = db_.patient_for(patience);
  // Tried again until stored, or, once the worker stops waiting, kept for the file.
  const core::BoardWait wait = db_.wait_for_board(core::BoardWait::endless, pause_between_tries);
  bool warned = false;
  for (;;) {
    std::vector<im_core::ImEvent> events;
    auto stored = store_board_sync_batch(batch, worker_db, events);
    if (stored) {
      for (auto& event : events) announce_(std::move(event));
      if (backlog_shown_) {
        const std::size_t waiting = worker_.unfinished() - batch.size();
        announce_(im_core::im_event::BoardBacklog{waiting});
        backlog_shown_ = waiting > 0;
      }
      return;
    }
    if (!warned) {
      im_service_log().warn("Failed to store {} board sync messages, trying again: {}",
                            batch.size(), stored.error().to_string());
      warned = true;
    }
    announce_(im_core::im_event::BoardBacklog{worker_.unfinished()});
    backlog_shown_ = true;
    if (!wait.again()) {
      unstored_.insert(unstored_.end(), batch.begin(), batch.end());
      return;
    }
  }
}

}  // namespace welk_core::domain
