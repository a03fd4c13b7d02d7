#include "welk_core/domain/board_sync_worker.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "welk_core/domain/board_sync_task.hpp"
#include "welk_core/domain/im_service_log.hpp"

namespace welk_core::domain {

namespace {

// How long one try waits for the board: the bar hears of a backlog about this soon.
constexpr std::chrono::milliseconds patience{1000};
// Between tries the board is left to the others, the terminal application among them.
constexpr std::chrono::milliseconds pause_between_tries{100};

}  // namespace

BoardSyncWorker::BoardSyncWorker(core::DatabaseHandle db, Announce announce)
    : BoardSyncWorker(db, std::move(announce),
                      IncomingSpill(incoming_spill_path(db.path())).unstored()) {}

BoardSyncWorker::BoardSyncWorker(core::DatabaseHandle db, Announce announce, KeptMessages kept)
    : db_(std::move(db)),
      announce_(std::move(announce)),
      spill_(incoming_spill_path(db_.path())),
      set_aside_at_start_(std::move(kept.set_aside)),
      // The kept ones wait beside the bound, so posting them never waits.
      worker_([this](std::vector<Incoming> batch) { store(std::move(batch)); }, batch_limit,
              queue_bound + kept.messages.size()) {
  if (!kept.messages.empty()) {
    im_service_log().info("Storing {} board sync messages kept by an earlier run",
                          kept.messages.size());
  }
  for (auto& message : kept.messages) worker_.post({std::move(message), true});
}

BoardSyncWorker::~BoardSyncWorker() { finish(); }

void BoardSyncWorker::post(im_core::ZavikMessage message) {
  const bool in_file = spill_.add(message);
  worker_.post({std::move(message), in_file});
}

void BoardSyncWorker::stop_waiting() { db_.stop_waiting(); }

void BoardSyncWorker::finish() {
  stop_waiting();
  worker_.wait_until_done();
  if (finished_) return;
  finished_ = true;
  if (const std::size_t kept = spill_.compact(); kept > 0) {
    im_service_log().warn("Kept {} board sync messages the board did not take in {}", kept,
                          spill_.path().string());
  }
}

void BoardSyncWorker::store(std::vector<Incoming> batch) {
  std::vector<im_core::ZavikMessage> messages;
  messages.reserve(batch.size());
  for (const auto& incoming : batch) messages.push_back(incoming.message);
  const auto worker_db = db_.patient_for(patience);
  // Tried again until stored, or, once the worker stops waiting, left in the file.
  const core::BoardWait wait = db_.wait_for_board(core::BoardWait::endless, pause_between_tries);
  bool warned = false;
  for (;;) {
    std::vector<im_core::ImEvent> events;
    auto stored = store_board_sync_batch(messages, worker_db, events);
    if (stored) {
      std::vector<std::string> ids;
      for (const auto& incoming : batch)
        if (incoming.in_file) ids.push_back(incoming.message.id);
      spill_.mark_stored(ids);
      const std::size_t waiting = worker_.unfinished() - batch.size();
      // Nothing behind this batch: the file need not keep what runs on the board have stored.
      if (waiting == 0) (void)spill_.compact();
      for (auto& event : events) announce_(std::move(event));
      if (backlog_shown_) {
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
      // Those the file could not take before get one more try there.
      for (const auto& incoming : batch)
        if (!incoming.in_file) (void)spill_.add(incoming.message);
      return;
    }
  }
}

}  // namespace welk_core::domain
