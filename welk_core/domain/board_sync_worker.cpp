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
                      IncomingSpill(incoming_spill_path(db.path())).compact()) {}

BoardSyncWorker::BoardSyncWorker(core::DatabaseHandle db, Announce announce,
                                 IncomingSpill::Compacted kept)
    : db_(std::move(db)),
      announce_(std::move(announce)),
      spill_(incoming_spill_path(db_.path())),
      set_aside_at_start_(std::move(kept.set_aside)),
      received_(kept.kept),
      wanted_(kept.kept > 0 ? 1 : 0),
      thread_([this](std::stop_token stop) { run(stop); }) {
  if (kept.kept > 0) {
    im_service_log().info("Storing {} board sync messages kept by an earlier run", kept.kept);
  }
}

BoardSyncWorker::~BoardSyncWorker() { finish(); }

void BoardSyncWorker::post(im_core::ZavikMessage message) {
  const bool in_file = spill_.add(message);
  {
    std::unique_lock lock(mutex_);
    if (!in_file) {
      changed_.wait(lock, [&] { return unfiled_.size() < unfiled_bound; });
      unfiled_.push_back(std::move(message));
    }
    ++received_;
    ++wanted_;
  }
  changed_.notify_all();
}

void BoardSyncWorker::stop_waiting() { db_.stop_waiting(); }

void BoardSyncWorker::finish() {
  stop_waiting();
  {
    std::unique_lock lock(mutex_);
    const std::size_t target = ++wanted_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return caught_up_ >= target; });
    if (finished_) return;
    finished_ = true;
  }
  if (const std::size_t kept = spill_.compact().kept; kept > 0) {
    im_service_log().warn("Kept {} board sync messages the board did not take in {}", kept,
                          spill_.path().string());
  }
}

std::size_t BoardSyncWorker::waiting() const {
  std::lock_guard lock(mutex_);
  // Other runs may have added to the file meanwhile: those are not counted.
  return received_ > handled_ ? received_ - handled_ : 0;
}

void BoardSyncWorker::run(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!changed_.wait(lock, stop, [&] { return wanted_ > caught_up_; })) return;
    const std::size_t target = wanted_;
    lock.unlock();
    catch_up();
    lock.lock();
    caught_up_ = target;
    changed_.notify_all();
  }
}

void BoardSyncWorker::catch_up() {
  for (;;) {
    std::vector<Incoming> batch;
    {
      std::lock_guard lock(mutex_);
      for (; !unfiled_.empty() && batch.size() < batch_limit; unfiled_.pop_front())
        batch.push_back({std::move(unfiled_.front()), false});
    }
    if (!batch.empty()) changed_.notify_all();
    if (given_up_) {
      // Those the file could not take before get one more try there.
      for (const auto& incoming : batch) (void)spill_.add(incoming.message);
      std::lock_guard lock(mutex_);
      handled_ = received_;
      if (unfiled_.empty()) return;
      continue;
    }
    auto piece = spill_.read(place_, batch_limit - batch.size());
    for (auto& message : piece.messages) batch.push_back({std::move(message), true});
    if (batch.empty()) {
      if (!stored_since_compacting_) return;
      // All read is stored: the file need not keep what runs on the board have stored. What it
      // keeps (added meanwhile) is read again from the start of the new file.
      (void)spill_.compact();
      place_ = {};
      stored_since_compacting_ = false;
      continue;
    }
    if (!store(batch)) {
      given_up_ = true;
      for (const auto& incoming : batch)
        if (!incoming.in_file) (void)spill_.add(incoming.message);
      std::lock_guard lock(mutex_);
      handled_ = received_;
      return;
    }
    place_ = piece.next;
    stored_since_compacting_ = true;
  }
}

bool BoardSyncWorker::store(const std::vector<Incoming>& batch) {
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
      {
        std::lock_guard lock(mutex_);
        handled_ += batch.size();
      }
      for (auto& event : events) announce_(std::move(event));
      if (backlog_shown_) {
        const std::size_t left = waiting();
        announce_(im_core::im_event::BoardBacklog{left});
        backlog_shown_ = left > 0;
      }
      return true;
    }
    if (!warned) {
      im_service_log().warn("Failed to store {} board sync messages, trying again: {}",
                            batch.size(), stored.error().to_string());
      warned = true;
    }
    announce_(im_core::im_event::BoardBacklog{waiting()});
    backlog_shown_ = true;
    if (!wait.again()) return false;
  }
}

}  // namespace welk_core::domain
