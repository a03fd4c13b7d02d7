#pragma once

// The shared handle on which every statement of the board store runs.
//
// One SQLite connection sits behind a mutex, so the statements of all holders of a handle run
// one at a time; a caller waits at most 30 seconds for its turn. Prepared statements are cached
// by their SQL text and reused. Values are always bound parameters, one per "?", in order.
//
// While another program holds the file's lock a statement tries again and again, briefly each
// time and letting go of the connection in between (unless a transaction of its thread keeps
// it), for at most the handle's patience (5 s, see patient_for); then it fails with the Busy
// error, "The board is busy: another program is writing it".
//
//   // Rows: each goes through the reader; any reader error ends the run with that error.
//   auto rows = handle.query_all(
//       "SELECT t.id, t.n FROM t WHERE t.n > ?", {SqlValue{std::int64_t{5}}},
//       [](const Row& row) -> std::expected<Item, DatabaseError> {
//         auto id = row.text("id");          // fetch by result column name
//         if (!id) return std::unexpected(id.error());
//         if (!*id) return std::unexpected(DatabaseError::missing_value("id"));
//         ...
//       });
//   // The first row (later ones are skipped), e.g. INSERT ... RETURNING or a LIMIT 1 select.
//   auto first = handle.query_first(sql, params, reader);   // std::optional<Item>
//   // No rows: the number of rows the statement changed.
//   auto deleted = handle.execute("DELETE FROM t WHERE t.id = ?", {SqlValue{id}});
//
// Failures: the engine's errors come back as Query errors from query_all/query_first and as
// Execution errors from execute, with the text "error returned from database: (code: {}) {}".
// Integers are bound as std::int64_t (a plain int literal is ambiguous); sql_value() turns an
// optional field into a value or NULL.
// A reader must not use the handle itself (the connection is held while it runs).

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "welk_core/core/board_wait.hpp"
#include "welk_core/core/database_error.hpp"
#include "welk_core/core/sqlite_connection.hpp"
#include "welk_core/core/sqlite_statement.hpp"

namespace welk_core::core {

class DatabaseHandle {
  struct State;

 public:
  // Opens a connection to the existing file `path` (see SqliteConnection::open).
  static std::expected<DatabaseHandle, DatabaseError> connect(const std::string& path);

  // The file it is connected to.
  const std::string& path() const;

  // Its own connection to the same file: its statements never wait for this handle's.
  std::expected<DatabaseHandle, DatabaseError> connect_again() const;

  // A copy on the same connection whose waits for other programs last at most `patience`; zero
  // tries once and never waits, also not for another thread's turn on the connection.
  DatabaseHandle patient_for(std::chrono::milliseconds patience) const;

  // From now on every wait for another program on this connection, through any copy and those
  // in progress too, gives up after one more try: a stopping service never waits for the board.
  void stop_waiting() const;

  // A wait for another program's lock that starts now, ended by stop_waiting(): for `patience`
  // (the handle's own when absent, BoardWait::endless for no deadline), with `pause` between
  // tries.
  BoardWait wait_for_board(std::optional<std::chrono::milliseconds> patience = std::nullopt,
                           std::chrono::milliseconds pause = between_tries) const;
  // Between tries the connection is free for the other threads of this program.
  static constexpr std::chrono::milliseconds between_tries{2};

  template <class Read>
  using ReadValue = typename std::invoke_result_t<Read&, const Row&>::value_type;

  template <class Read>
  std::expected<std::vector<ReadValue<Read>>, DatabaseError> query_all(
      std::string_view sql, const std::vector<SqlValue>& params, Read read) const {
    std::vector<ReadValue<Read>> rows;
    auto run = run_statement(
        sql, params, DatabaseError::query,
        [&](const Row& row) -> std::expected<bool, DatabaseError> {
          auto value = read(row);
          if (!value) return std::unexpected(std::move(value.error()));
          rows.push_back(std::move(*value));
          return true;
        },
        [&] { rows.clear(); });
    if (!run) return std::unexpected(std::move(run.error()));
    return rows;
  }

  template <class Read>
  std::expected<std::optional<ReadValue<Read>>, DatabaseError> query_first(
      std::string_view sql, const std::vector<SqlValue>& params, Read read) const {
    std::optional<ReadValue<Read>> first;
    auto run = run_statement(
        sql, params, DatabaseError::query,
        [&](const Row& row) -> std::expected<bool, DatabaseError> {
          auto value = read(row);
          if (!value) return std::unexpected(std::move(value.error()));
          first = std::move(*value);
          return false;
        },
        [&] { first.reset(); });
    if (!run) return std::unexpected(std::move(run.error()));
    return first;
  }

  std::expected<std::uint64_t, DatabaseError> execute(std::string_view sql,
                                                      const std::vector<SqlValue>& params) const;

 private:
  friend class Transaction;

  // The connection kept for one thread while it lives: that thread's statements (through any
  // copy of the handle) run without waiting for a turn, those of other threads wait until it
  // ends. One thread keeps it at most once.
  class Hold {
   public:
    Hold(Hold&&) noexcept = default;
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    friend class DatabaseHandle;
    Hold(std::shared_ptr<State> state, std::unique_lock<std::timed_mutex> lock);
    std::shared_ptr<State> state_;
    std::unique_lock<std::timed_mutex> lock_;
  };

  // Waits for the connection as long as a statement would; refuses a thread that keeps it.
  std::expected<Hold, DatabaseError> hold() const;
  // A statement without parameters or rows, for the held connection, one try that waits for
  // other programs until `deadline` at most (a moment): the engine's result code and, on
  // failure, its error text.
  std::pair<int, std::string> run_control(
      const char* sql, std::chrono::steady_clock::time_point deadline = {}) const;

  // Called per row; returns whether to go on to the next row.
  using RowSink = std::function<std::expected<bool, DatabaseError>(const Row&)>;

  DatabaseHandle(std::shared_ptr<State> state, std::chrono::milliseconds patience)
      : state_(std::move(state)), patience_(patience) {}
  // Runs the statement to its end, handing rows to the sink while it asks for more; a try that
  // found the file busy is undone, `restart` forgets its rows, and the statement runs again.
  // The statement's failures become errors of `fail`'s kind. Returns the rows it changed.
  std::expected<std::uint64_t, DatabaseError> run_statement(
      std::string_view sql, const std::vector<SqlValue>& params, DatabaseError (*fail)(std::string),
      const RowSink& sink, const std::function<void()>& restart) const;

  std::shared_ptr<State> state_;
  std::chrono::milliseconds patience_;
};

}  // namespace welk_core::core
