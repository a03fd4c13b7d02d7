#include "welk_core/domain/outbox.hpp"

#include <fmt/format.h>

#include <chrono>
#include <thread>
#include <utility>

#include "welk_core/core/transaction.hpp"
#include "welk_core/domain/im_service_log.hpp"

namespace welk_core::domain {

namespace {

using core::SqlValue;

// Acknowledgements arrive one by one; writing them down together spares a commit each: those
// of a burst are gathered for a moment between two commits.
constexpr std::size_t acknowledgement_batch = 1000;
constexpr std::chrono::milliseconds gather_acknowledgements{50};

struct Waiting {
  std::int64_t seq;
  std::string topic;
  std::string message;
};

std::expected<Waiting, core::DatabaseError> read_waiting(const core::Row& row) {
  auto seq = row.integer("seq");
  if (!seq) return std::unexpected(seq.error());
  auto topic = row.text("topic");
  if (!topic) return std::unexpected(topic.error());
  auto message = row.text("message");
  if (!message) return std::unexpected(message.error());
  if (!*seq || !*topic || !*message)
    return std::unexpected(core::DatabaseError::missing_value("seq"));
  return Waiting{**seq, std::move(**topic), std::move(**message)};
}

}  // namespace

Outbox::Outbox(core::DatabaseHandle db)
    : db_(std::move(db)),
      acknowledgements_([this](std::vector<Acknowledgement> batch) { forget(batch); },
                        acknowledgement_batch) {}

std::expected<void, core::DatabaseError> Outbox::add(const std::string& topic,
                                                     const std::string& message) {
  std::lock_guard lock(mutex_);
  if (!table_exists_) {
    auto created = db_.execute(fmt::format("CREATE TABLE IF NOT EXISTS {} (seq INTEGER PRIMARY "
                                           "KEY, topic TEXT NOT NULL, message TEXT NOT NULL)",
                                           table),
                               {});
    if (!created) return std::unexpected(std::move(created.error()));
    table_exists_ = true;
  }
  // Numbers only grow within a run, even once every row before has gone.
  auto recorded =
      db_.execute(fmt::format("INSERT INTO {0} (seq, topic, message) VALUES "
                              "(max(?, (SELECT coalesce(max(seq), 0) FROM {0})) + 1, ?, ?)",
                              table),
                  {SqlValue{last_queued_}, SqlValue{topic}, SqlValue{message}});
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  fill();
  return {};
}

void Outbox::start(Publish publish) {
  std::lock_guard lock(mutex_);
  publish_ = std::move(publish);
  ++run_;
  last_queued_ = 0;
  unacknowledged_ = 0;
  auto found = db_.query_first(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {SqlValue{table}},
      [](const core::Row&) { return std::expected<bool, core::DatabaseError>(true); });
  table_exists_ = found && *found;
  fill();
}

void Outbox::stop_sending() {
  std::lock_guard lock(mutex_);
  publish_ = nullptr;
}

void Outbox::wait_for_acknowledgements() { acknowledgements_.wait_until_done(); }

void Outbox::fill() {
  if (!publish_ || !table_exists_) return;
  while (unacknowledged_ < window) {
    auto waiting = db_.query_all(
        fmt::format("SELECT seq, topic, message FROM {} WHERE seq > ? ORDER BY seq LIMIT ?", table),
        {SqlValue{last_queued_}, SqlValue{static_cast<std::int64_t>(window - unacknowledged_)}},
        read_waiting);
    if (!waiting) {
      im_service_log().error("Failed to read waiting board sync messages: {}",
                             waiting.error().to_string());
      return;
    }
    if (waiting->empty()) return;
    for (auto& next : *waiting) {
      auto queued = publish_(next.topic, std::move(next.message),
                             [this, acknowledged = Acknowledgement{next.seq, run_}] {
                               acknowledgements_.post(acknowledged);
                             });
      // Left in the table: a later fill or the next run sends it.
      if (!queued) {
        im_service_log().error("Failed to queue board sync message: {}", queued.error().chain());
        return;
      }
      last_queued_ = next.seq;
      ++unacknowledged_;
    }
  }
}

void Outbox::forget(const std::vector<Acknowledgement>& acknowledged) {
  // A row that stays is sent once more by a later run, which changes nothing.
  auto written = [&]() -> std::expected<void, core::DatabaseError> {
    auto transaction = core::Transaction::begin(db_);
    if (!transaction) return std::unexpected(std::move(transaction.error()));
    for (const auto& done : acknowledged) {
      auto removed =
          db_.execute(fmt::format("DELETE FROM {} WHERE seq = ?", table), {SqlValue{done.seq}});
      if (!removed) return std::unexpected(std::move(removed.error()));
    }
    return transaction->commit();
  }();
  if (!written) {
    im_service_log().error("Failed to remove acknowledged board sync messages: {}",
                           written.error().to_string());
  }
  {
    std::lock_guard lock(mutex_);
    for (const auto& done : acknowledged) {
      if (done.run == run_ && unacknowledged_ > 0) --unacknowledged_;
    }
    fill();
  }
  std::this_thread::sleep_for(gather_acknowledgements);
}

}  // namespace welk_core::domain
