#include "welk_core/core/database_handle.hpp"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace welk_core::core {

namespace {

constexpr auto connection_wait = std::chrono::seconds(30);

struct SqlHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

struct DatabaseHandle::State {
  explicit State(SqliteConnection c) : connection(std::move(c)) {}

  std::timed_mutex mutex;
  // The thread that holds the connection beyond single statements, if any.
  std::atomic<std::thread::id> holder{};
  SqliteConnection connection;
  // Declared after the connection: statements are finalised before it closes.
  std::unordered_map<std::string, SqliteStatement, SqlHash, std::equal_to<>> statements;
};

namespace {

// Holds the connection lock for one statement's run (unless this thread holds the connection
// already) and leaves the cached statement ready for the next run.
class ConnectionLock {
 public:
  ConnectionLock(std::timed_mutex& mutex, const std::atomic<std::thread::id>& holder)
      : held_(holder.load() == std::this_thread::get_id()) {
    if (!held_) lock_ = std::unique_lock(mutex, connection_wait);
  }
  ~ConnectionLock() {
    if (statement_ != nullptr) statement_->reset();
  }
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;

  bool acquired() const { return held_ || lock_.owns_lock(); }
  void use(SqliteStatement& statement) { statement_ = &statement; }

 private:
  const bool held_;
  std::unique_lock<std::timed_mutex> lock_;
  SqliteStatement* statement_ = nullptr;
};

const char* const timed_out_text = "timed out waiting for the database connection";

std::expected<SqliteStatement*, std::string> cached_statement(
    std::unordered_map<std::string, SqliteStatement, SqlHash, std::equal_to<>>& cache, sqlite3* db,
    std::string_view sql) {
  if (auto found = cache.find(sql); found != cache.end()) return &found->second;
  auto prepared = SqliteStatement::prepare(db, sql);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return &cache.emplace(std::string(sql), std::move(*prepared)).first->second;
}

}  // namespace

std::expected<DatabaseHandle, DatabaseError> DatabaseHandle::connect(const std::string& path) {
  auto connection = SqliteConnection::open(path);
  if (!connection) return std::unexpected(std::move(connection.error()));
  return DatabaseHandle(std::make_shared<State>(std::move(*connection)));
}

std::expected<std::uint64_t, DatabaseError> DatabaseHandle::run_statement(
    std::string_view sql, const std::vector<SqlValue>& params, DatabaseError (*fail)(std::string),
    const RowSink& sink) const {
  ConnectionLock lock(state_->mutex, state_->holder);
  if (!lock.acquired()) return std::unexpected(DatabaseError::connection(timed_out_text));
  sqlite3* db = state_->connection.get();
  auto statement = cached_statement(state_->statements, db, sql);
  if (!statement) return std::unexpected(fail(std::move(statement.error())));
  lock.use(**statement);
  if (auto bound = (*statement)->bind(params); !bound) {
    return std::unexpected(fail(std::move(bound.error())));
  }
  Row row(**statement);
  // Stepped to the end even when the sink wants no more rows: a write with RETURNING commits
  // only there, and a commit that a lock refuses must fail the call rather than vanish.
  bool reading = true;
  for (;;) {
    int rc = (*statement)->step();
    if (rc == SQLITE_DONE) return static_cast<std::uint64_t>(sqlite3_changes64(db));
    if (rc != SQLITE_ROW) return std::unexpected(fail(engine_error_text(db)));
    if (!reading) continue;
    auto more = sink(row);
    if (!more) return std::unexpected(std::move(more.error()));
    reading = *more;
  }
}

DatabaseHandle::Hold::Hold(std::shared_ptr<State> state, std::unique_lock<std::timed_mutex> lock)
    : state_(std::move(state)), lock_(std::move(lock)) {
  state_->holder = std::this_thread::get_id();
}

DatabaseHandle::Hold::~Hold() {
  if (lock_.owns_lock()) state_->holder = std::thread::id{};
}

std::expected<DatabaseHandle::Hold, DatabaseError> DatabaseHandle::hold() const {
  // Locking the mutex again from its owner would never return.
  if (state_->holder.load() == std::this_thread::get_id()) {
    return std::unexpected(
        DatabaseError::connection("a transaction is already open on this thread"));
  }
  std::unique_lock lock(state_->mutex, connection_wait);
  if (!lock.owns_lock()) return std::unexpected(DatabaseError::connection(timed_out_text));
  return Hold(state_, std::move(lock));
}

std::pair<int, std::string> DatabaseHandle::run_control(const char* sql) const {
  sqlite3* db = state_->connection.get();
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return {rc, rc == SQLITE_OK ? std::string() : engine_error_text(db)};
}

std::expected<std::uint64_t, DatabaseError> DatabaseHandle::execute(
    std::string_view sql, const std::vector<SqlValue>& params) const {
  return run_statement(sql, params, DatabaseError::execution,
                       [](const Row&) -> std::expected<bool, DatabaseError> { return false; });
}

}  // namespace welk_core::core
