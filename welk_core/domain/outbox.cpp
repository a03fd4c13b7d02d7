/*
 * Holds board-sync messages in a database table until the broker acknowledges them, and hands them
 * to a publish callback at most `window` at a time. `record` adds a row inside the caller's
 * transaction and removes older rows of the same item. `start`, `send_waiting` and
 * `forget_acknowledged` post work to a worker whose `work` applies acknowledgements, deletes
 * answered rows when asked, schedules set-aside messages with growing pauses and refills the
 * window under `mutex_`. `prepare` must have made the table before rows are recorded, and nothing
 * is sent until `start` has given a publish callback. Each acknowledgement carries the run it was
 * sent in, so one from before the latest `start` changes no count.
 */
#include "welk_core/domain/outbox.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "welk_core/core/transaction.hpp"
#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/im_core/transport/mqtt_connection.hpp"

namespace welk_core::domain {

namespace {

using core::SqlValue;

constexpr std::size_t work_batch = 1000;
constexpr std::chrono::milliseconds prepare_patience{100};

// Numbers are never used twice in the table's life, so a run that started sending before
// another run recorded still finds the new rows after the last one it queued, and a late
// acknowledgement never removes a newer row.
constexpr const char* create_table =
    "CREATE TABLE {} (seq INTEGER PRIMARY KEY AUTOINCREMENT, topic TEXT NOT NULL, message TEXT "
    "NOT NULL, item_id TEXT)";

// One row as read back: seq, topic and message must be there, while item_id may be NULL.
struct Waiting {
  std::int64_t seq;
  std::string topic;
  std::string message;
  std::string item_id;  // empty in a row of an earlier version
};

// A NULL seq, topic or message fails the read; a NULL item_id becomes the empty string.
std::expected<Waiting, core::DatabaseError> read_waiting(const core::Row& row) {
  auto seq = row.integer("seq");
  if (!seq) return std::unexpected(seq.error());
  auto topic = row.text("topic");
  if (!topic) return std::unexpected(topic.error());
  auto message = row.text("message");
  if (!message) return std::unexpected(message.error());
  if (!*seq || !*topic || !*message)
    return std::unexpected(core::DatabaseError::missing_value("seq"));
  auto item_id = row.text("item_id");
  if (!item_id) return std::unexpected(item_id.error());
  return Waiting{**seq, std::move(**topic), std::move(**message), item_id->value_or("")};
}

// "29.3 KB", "3.0 MB".
std::string size_text(std::size_t bytes) {
  // 30000 bytes is 29.296 KB, shown as "29.3 KB"; 3145728 bytes is 3072 KB, at least 1024, so it
  // is shown as "3.0 MB".
  const double kilobytes = static_cast<double>(bytes) / 1024.0;
  if (kilobytes < 1024.0) return fmt::format("{:.1f} KB", kilobytes);
  return fmt::format("{:.1f} MB", kilobytes / 1024.0);
}

// What the user is told of a message of `bytes` set aside for `pause`; `again` when it was lost
// again although the link held all through its last pause.
std::string not_sent_yet(std::size_t bytes, std::chrono::milliseconds pause, bool again) {
  // The first time a message is set aside, the link losses alone are blamed; only a repeat while
  // the link held points at the message's size.
  if (!again) {
    return fmt::format(
        "not sent yet: the connection was lost {} times in a row while sending it; kept, and sent "
        "again later",
        im_core::transport::losses_before_set_aside);
  }
  // Seconds are rounded up, and from 60 on whole minutes are too: a pause of 90 s reads "2 min".
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(pause).count();
  return fmt::format(
      "not sent yet: the connection was lost each time it was sent ({}) while the link held "
      "otherwise: the broker may refuse messages this large (its max_packet_size); kept, and sent "
      "again in {}",
      size_text(bytes),
      seconds < 60 ? fmt::format("{} s", seconds) : fmt::format("{} min", (seconds + 59) / 60));
}

// The seq that record's INSERT ... RETURNING gives back; a NULL counts as missing.
std::expected<std::int64_t, core::DatabaseError> read_seq(const core::Row& row) {
  auto seq = row.integer("seq");
  if (!seq) return std::unexpected(seq.error());
  if (!*seq) return std::unexpected(core::DatabaseError::missing_value("seq"));
  return **seq;
}

// The CREATE statement of the outbox table as sqlite_master keeps it: nullopt when there is no
// such table, empty when its sql is NULL.
std::expected<std::optional<std::string>, core::DatabaseError> table_sql(
    const core::DatabaseHandle& db) {
  auto found = db.query_first(
      "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {SqlValue{Outbox::table}},
      [](const core::Row& row) -> std::expected<std::string, core::DatabaseError> {
        auto sql = row.text("sql");
        if (!sql) return std::unexpected(sql.error());
        return sql->value_or("");
      });
  if (!found) return std::unexpected(std::move(found.error()));
  return std::move(*found);
}

}  // namespace

// The worker calls back into `work` through `this`, so it is built last, after every other member.
Outbox::Outbox(core::DatabaseHandle db, NotSent not_sent, Now now)
    : db_(std::move(db)),
      not_sent_(std::move(not_sent)),
      now_(std::move(now)),
      worker_([this](std::vector<Work> batch) { work(batch); }, work_batch) {}

std::expected<void, core::DatabaseError> Outbox::prepare() {
  // Runs with the handle `patient_for(prepare_patience)` gives, in one transaction, so other runs
  // see either no table or the finished one.
  const core::DatabaseHandle db = db_.patient_for(prepare_patience);
  auto transaction = core::Transaction::begin(db);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  auto sql = table_sql(db);
  if (!sql) return std::unexpected(std::move(sql.error()));
  std::vector<std::string> statements;
  if (!*sql) {
    statements.push_back(fmt::format(create_table, table));
  } else if ((*sql)->find("item_id") == std::string::npos) {
    // A table of an earlier version: its rows are kept, in their order, each sent as it is.
    statements = {fmt::format("ALTER TABLE {0} RENAME TO {0}_earlier", table),
                  fmt::format(create_table, table),
                  fmt::format("INSERT INTO {0} (seq, topic, message) SELECT seq, topic, message "
                              "FROM {0}_earlier",
                              table),
                  fmt::format("DROP TABLE {}_earlier", table)};
  }
  // Serves record's delete by item_id and seq, on new and existing tables alike.
  statements.push_back(
      fmt::format("CREATE INDEX IF NOT EXISTS {0}_item ON {0} (item_id, seq)", table));
  for (const auto& statement : statements) {
    if (auto done = db.execute(statement, {}); !done)
      return std::unexpected(std::move(done.error()));
  }
  return transaction->commit();
}

std::expected<void, core::DatabaseError> Outbox::record(core::Transaction& transaction,
                                                        std::string_view item_id,
                                                        const std::string& topic,
                                                        const std::string& message) {
  // The row is written in the caller's transaction, so it is kept or lost together with the change
  // it sends.
  const core::DatabaseHandle& db = transaction.handle();
  auto seq = db.query_first(
      fmt::format("INSERT INTO {} (topic, message, item_id) VALUES (?, ?, ?) RETURNING seq", table),
      {SqlValue{topic}, SqlValue{message}, SqlValue{std::string(item_id)}}, read_seq);
  if (!seq) return std::unexpected(std::move(seq.error()));
  if (!*seq) return std::unexpected(core::DatabaseError::missing_value("seq"));
  // Leaves one row per item: if item "x" has rows 4 and 9 and this insert returns 12, rows 4 and 9
  // go. A late acknowledgement of 9 then deletes nothing, since 9 is never numbered again.
  auto replaced = db.execute(fmt::format("DELETE FROM {} WHERE item_id = ? AND seq < ?", table),
                             {SqlValue{std::string(item_id)}, SqlValue{**seq}});
  if (!replaced) return std::unexpected(std::move(replaced.error()));
  return {};
}

void Outbox::start(Publish publish) {
  {
    std::lock_guard lock(mutex_);
    publish_ = std::move(publish);
    // A new run number makes `work` ignore acknowledgements of sends made before this call.
    ++run_;
    // From zero, fill reads the table again from its first row, rows already sent by an earlier
    // run among them.
    last_queued_ = 0;
    unacknowledged_ = 0;
    // Everything in the table goes again, what was set aside among it.
    set_aside_.clear();
  }
  worker_.post(LookAtTable{});
}

void Outbox::send_waiting() { worker_.post(LookAtTable{}); }

void Outbox::forget_acknowledged() { worker_.post(ForgetAcknowledged{}); }

// While a resent set-aside message is on its way (due is max), a loss is not counted: it may be
// that message's doing, and counting it would make link_held false for it and hold back every
// retry.
void Outbox::link_lost() {
  std::lock_guard lock(mutex_);
  if (std::ranges::any_of(set_aside_, [](const auto& entry) {
        return entry.second.due == Clock::time_point::max();
      }))
    return;
  ++link_losses_;
  // retry_set_aside waits `first_retry_pause` from this moment.
  last_link_loss_ = now_();
}

void Outbox::stop_sending() {
  std::lock_guard lock(mutex_);
  // After this, fill returns at once, though acknowledgements still arriving are applied.
  publish_ = nullptr;
}

void Outbox::wait_until_idle() { worker_.wait_until_done(); }

bool Outbox::queue(std::int64_t seq, const std::string& topic, std::string message,
                   const std::string& item_id) {
  // Taken before the call: the message may be moved into its parameter before the callback is
  // made.
  const std::size_t bytes = message.size();
  // Called from fill under `mutex_`, which also guards `publish_` and `run_`; the run is captured
  // so the acknowledgement can be matched to it in `work`.
  auto queued = publish_(topic, std::move(message),
                         [this, seq, run = run_, item_id, bytes](PublishOutcome outcome) {
                           worker_.post(Acknowledgement{seq, run, outcome, item_id, bytes});
                         });
  // Left in the table: a later look or the next run sends it.
  if (!queued) {
    im_service_log().error("Failed to queue board sync message: {}", queued.error().chain());
    return false;
  }
  // Counted until its acknowledgement of this same run comes back.
  ++unacknowledged_;
  return true;
}

void Outbox::retry_set_aside() {
  const auto now = now_();
  // A link that fails now and then would only lose them again.
  if (now < last_link_loss_ + first_retry_pause) return;
  // Set-aside messages take free room in the window before the table's later rows do.
  for (auto next = set_aside_.begin(); next != set_aside_.end() && unacknowledged_ < window;) {
    // Entries still pausing are skipped, and so are those already resent, whose due is max.
    if (next->second.due > now) {
      ++next;
      continue;
    }
    auto waiting = db_.query_first(
        fmt::format("SELECT seq, topic, message, item_id FROM {} WHERE seq = ?", table),
        {SqlValue{next->first}}, read_waiting);
    // The entry stays as it is and is tried on a later look.
    if (!waiting) {
      im_service_log().error("Failed to read a board sync message set aside: {}",
                             waiting.error().to_string());
      return;
    }
    // Replaced by a later change of its item meanwhile, which goes in its own turn.
    if (!*waiting) {
      next = set_aside_.erase(next);
      continue;
    }
    // A failed queue leaves `due` as it was, so the entry is tried again on the next look.
    if (!queue((*waiting)->seq, (*waiting)->topic, std::move((*waiting)->message),
               (*waiting)->item_id))
      return;
    // On its way again: due once more only if it is set aside once more.
    next->second.due = Clock::time_point::max();
    // True when no link loss was counted since it was set aside; link_lost then also skips the
    // losses while it is on its way.
    next->second.link_held = next->second.link_losses == link_losses_;
    ++next;
  }
}

void Outbox::fill() {
  if (!publish_) return;
  // Until `prepare` has made the table, nothing is read; once it is found, it is not looked up
  // again.
  if (!table_exists_) {
    auto sql = table_sql(db_);
    if (!sql || !*sql) return;
    table_exists_ = true;
  }
  retry_set_aside();
  while (unacknowledged_ < window) {
    // Asks only for the free room: with a window of 8 and 5 unacknowledged, LIMIT 3. Set-aside
    // rows are at or below `last_queued_`, so they are not read again here.
    auto waiting = db_.query_all(
        fmt::format(
            "SELECT seq, topic, message, item_id FROM {} WHERE seq > ? ORDER BY seq LIMIT ?",
            table),
        {SqlValue{last_queued_}, SqlValue{static_cast<std::int64_t>(window - unacknowledged_)}},
        read_waiting);
    if (!waiting) {
      im_service_log().error("Failed to read waiting board sync messages: {}",
                             waiting.error().to_string());
      return;
    }
    // Nothing newer waits in the table.
    if (waiting->empty()) return;
    for (auto& next : *waiting) {
      // `last_queued_` does not pass a row that failed to queue, so a later look tries it again.
      if (!queue(next.seq, next.topic, std::move(next.message), next.item_id)) return;
      last_queued_ = next.seq;
    }
  }
}

// LookAtTable needs no branch of its own: every batch ends in fill, under the lock.
void Outbox::work(const std::vector<Work>& batch) {
  bool forget = false;
  std::vector<Acknowledgement> answered;
  for (const auto& item : batch) {
    if (const auto* acknowledgement = std::get_if<Acknowledgement>(&item)) {
      answered.push_back(*acknowledgement);
      switch (acknowledgement->outcome) {
        // Delivered rows are deleted only when a ForgetAcknowledged comes, in this batch or a
        // later one.
        case PublishOutcome::Delivered: answered_.push_back(acknowledgement->seq); break;
        case PublishOutcome::Refused:
          // Sent as it is, it would only be refused again.
          im_service_log().error(
              "Board sync message {} of item {} dropped: the MQTT client refused it; the rest "
              "goes on",
              acknowledgement->seq, acknowledgement->item_id);
          answered_.push_back(acknowledgement->seq);
          if (not_sent_) {
            not_sent_(acknowledgement->item_id,
                      "not sent to your other devices: the MQTT client refused it");
          }
          break;
        case PublishOutcome::SetAside: break;  // below, under the lock
      }
    }
    forget = forget || std::holds_alternative<ForgetAcknowledged>(item);
  }
  // A row that stays is sent once more by a later run, which changes nothing.
  if (forget && !answered_.empty()) {
    // All deletions in one transaction; when it fails, `answered_` is kept whole for the next
    // forget.
    auto removed = [&]() -> std::expected<void, core::DatabaseError> {
      auto transaction = core::Transaction::begin(db_);
      if (!transaction) return std::unexpected(std::move(transaction.error()));
      for (const std::int64_t seq : answered_) {
        auto deleted =
            db_.execute(fmt::format("DELETE FROM {} WHERE seq = ?", table), {SqlValue{seq}});
        if (!deleted) return std::unexpected(std::move(deleted.error()));
      }
      return transaction->commit();
    }();
    if (removed) {
      answered_.clear();
    } else {
      im_service_log().error("Failed to remove acknowledged board sync messages: {}",
                             removed.error().to_string());
    }
  }
  std::vector<std::pair<std::string, std::string>> set_aside_items;  // item, what to tell
  {
    std::lock_guard lock(mutex_);
    for (const auto& done : answered) {
      // Acknowledgements from before the latest start: their sends were dropped from the counts
      // when start reset them.
      if (done.run != run_) continue;
      if (unacknowledged_ > 0) --unacknowledged_;
      // A Delivered or Refused answer ends any set-aside entry of that seq.
      if (done.outcome != PublishOutcome::SetAside) {
        set_aside_.erase(done.seq);
        continue;
      }
      const auto earlier = set_aside_.find(done.seq);
      const bool again = earlier != set_aside_.end() && earlier->second.link_held;
      // Doubles only when it was set aside before and the link held meanwhile: a first pause p,
      // then 2p, 4p and so on up to longest_retry_pause; otherwise it starts again at p.
      const auto pause =
          again ? std::min(earlier->second.pause * 2, longest_retry_pause) : first_retry_pause;
      // The current loss count is kept so that a later retry can set link_held.
      set_aside_[done.seq] = {now_() + pause, pause, link_losses_};
      im_service_log().warn(
          "Board sync message {} of item {} set aside ({} bytes): the connection was lost {} "
          "times in a row before the broker acknowledged it{}; kept, and sent again in {} s at "
          "the soonest",
          done.seq, done.item_id, done.bytes, im_core::transport::losses_before_set_aside,
          again ? ", again while the link held otherwise: the broker may refuse messages this "
                  "large (its max_packet_size)"
                : "",
          std::chrono::ceil<std::chrono::seconds>(pause).count());
      set_aside_items.emplace_back(done.item_id, not_sent_yet(done.bytes, pause, again));
    }
    // Refills the window, freed by these answers, under the same lock that guards run_, publish_
    // and the counts.
    fill();
  }
  // Told outside the lock: telling may wait for room in the event channel.
  if (!not_sent_) return;
  for (const auto& [item, why] : set_aside_items) not_sent_(item, why);
}

}  // namespace welk_core::domain
