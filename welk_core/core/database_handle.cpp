#include "welk_core/core/database_handle.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace welk_core::core {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto connection_wait = std::chrono::seconds(30);
// How long another program may keep the file locked before a statement gives up.
constexpr auto default_patience = std::chrono::milliseconds(5000);
// One try waits this long inside the engine at most; between tries others get the connection.
constexpr auto one_try = std::chrono::milliseconds(20);

struct SqlHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

struct DatabaseHandle::State {
  State(SqliteConnection c, std::string p) : path(std::move(p)), connection(std::move(c)) {}

  const std::string path;
  std::timed_mutex mutex;
  // The thread that holds the connection beyond single statements, if any.
  std::atomic<std::thread::id> holder{};
  const std::shared_ptr<WaitStop> waits = std::make_shared<WaitStop>();
  SqliteConnection connection;
  std::chrono::milliseconds engine_wait{-1};  // as last set on the connection
  // Declared after the connection: statements are finalised before it closes.
  std::unordered_map<std::string, SqliteStatement, SqlHash, std::equal_to<>> statements;
};

namespace {

// Holds the connection lock for one statement's run (unless this thread holds the connection
// already) and leaves the cached statement ready for the next run.
class ConnectionLock {
 public:
  ConnectionLock(std::timed_mutex& mutex, const std::atomic<std::thread::id>& holder, bool may_wait)
      : held_(holder.load() == std::this_thread::get_id()) {
    if (held_) return;
    lock_ = may_wait ? std::unique_lock(mutex, connection_wait)
                     : std::unique_lock(mutex, std::try_to_lock);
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

// Sets how long the engine itself waits within one try, until `deadline` at most.
void set_engine_wait(std::chrono::milliseconds& current, sqlite3* db, Clock::time_point deadline) {
  const auto left = deadline == Clock::time_point::max()
                        ? one_try
                        : std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  const auto wait = std::clamp(left, std::chrono::milliseconds(0), one_try);
  if (wait == current) return;
  sqlite3_busy_timeout(db, static_cast<int>(wait.count()));
  current = wait;
}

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
  return DatabaseHandle(std::make_shared<State>(std::move(*connection), path), default_patience);
}

const std::string& DatabaseHandle::path() const { return state_->path; }

std::expected<DatabaseHandle, DatabaseError> DatabaseHandle::connect_again() const {
  return connect(state_->path);
}

DatabaseHandle DatabaseHandle::patient_for(std::chrono::milliseconds patience) const {
  return DatabaseHandle(state_, patience);
}

void DatabaseHandle::stop_waiting() const { state_->waits->stop(); }

BoardWait DatabaseHandle::wait_for_board(std::optional<std::chrono::milliseconds> patience,
                                         std::chrono::milliseconds pause) const {
  return BoardWait(state_->waits, patience.value_or(patience_), pause);
}

std::expected<std::uint64_t, DatabaseError> DatabaseHandle::run_statement(
    std::string_view sql, const std::vector<SqlValue>& params, DatabaseError (*fail)(std::string),
    const RowSink& sink, const std::function<void()>& restart) const {
  const BoardWait wait = wait_for_board();
  for (;;) {
    std::string busy_text;
    {
      ConnectionLock lock(state_->mutex, state_->holder, patience_.count() > 0);
      if (!lock.acquired()) {
        if (patience_.count() == 0) return std::unexpected(DatabaseError::busy(timed_out_text));
        return std::unexpected(DatabaseError::connection(timed_out_text));
      }
      sqlite3* db = state_->connection.get();
      auto statement = cached_statement(state_->statements, db, sql);
      if (!statement) return std::unexpected(fail(std::move(statement.error())));
      lock.use(**statement);
      if (auto bound = (*statement)->bind(params); !bound) {
        return std::unexpected(fail(std::move(bound.error())));
      }
      set_engine_wait(state_->engine_wait, db, wait.deadline());
      Row row(**statement);
      // Stepped to the end even when the sink wants no more rows: a write with RETURNING commits
      // only there, and a commit that a lock refuses must fail the call rather than vanish.
      bool reading = true;
      int rc = SQLITE_ROW;
      while (rc == SQLITE_ROW) {
        rc = (*statement)->step();
        if (rc == SQLITE_DONE) return static_cast<std::uint64_t>(sqlite3_changes64(db));
        if (rc != SQLITE_ROW) break;
        if (!reading) continue;
        auto more = sink(row);
        if (!more) return std::unexpected(std::move(more.error()));
        reading = *more;
      }
      // A busy try changed nothing: outside a transaction the engine rolled it back, inside one
      // the statement alone.
      if (!is_busy(rc)) return std::unexpected(fail(engine_error_text(db)));
      busy_text = engine_error_text(db);
    }  // lets go of the connection between tries
    if (!wait.again()) return std::unexpected(DatabaseError::busy(std::move(busy_text)));
    restart();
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
  std::unique_lock lock(state_->mutex, std::defer_lock);
  if (patience_.count() == 0) {
    if (!lock.try_lock()) return std::unexpected(DatabaseError::busy(timed_out_text));
  } else if (!lock.try_lock_for(connection_wait)) {
    return std::unexpected(DatabaseError::connection(timed_out_text));
  }
  return Hold(state_, std::move(lock));
}

std::pair<int, std::string> DatabaseHandle::run_control(const char* sql,
                                                        Clock::time_point deadline) const {
  sqlite3* db = state_->connection.get();
  set_engine_wait(state_->engine_wait, db, deadline);
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return {rc, rc == SQLITE_OK ? std::string() : engine_error_text(db)};
}

std::expected<std::uint64_t, DatabaseError> DatabaseHandle::execute(
    std::string_view sql, const std::vector<SqlValue>& params) const {
  return run_statement(
      sql, params, DatabaseError::execution,
      [](const Row&) -> std::expected<bool, DatabaseError> { return false; }, [] {});
}

}  // namespace welk_core::core
