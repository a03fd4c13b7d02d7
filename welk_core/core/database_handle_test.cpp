/*
 * Tests DatabaseHandle against a real SQLite file in a temporary folder. Each fixture test starts
 * from an empty file with two tables: `t`, and `child`, whose rows point at `t`. The tests cover
 * reading by column name, rebinding cached statements, the texts of engine failures, type
 * mismatches, one connection shared by several threads, and waits for locks that another
 * connection or program holds. The last test opens handles directly and checks that a missing file
 * is refused and that foreign keys are enforced.
 */
#include "welk_core/core/database_handle.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "welk_core/core/files_test_support.hpp"
#include "welk_core/core/transaction.hpp"

namespace welk_core::core {
namespace {

using testing::file_in;
using util::TempDir;

// The row shape `read_item` builds; `n` and `x` are optional, so a NULL, or a column the select
// did not name, stays absent.
struct Item {
  std::string id;
  std::optional<std::int64_t> n;
  std::optional<double> x;
};

// Fetches each column by name, so the order of the select list does not matter. The first fetch
// error is returned unchanged; `id` alone is required to be non-NULL.
std::expected<Item, DatabaseError> read_item(const Row& row) {
  auto id = row.text("id");
  if (!id) return std::unexpected(id.error());
  if (!*id) return std::unexpected(DatabaseError::missing_value("id"));
  auto n = row.integer("n");
  if (!n) return std::unexpected(n.error());
  auto x = row.real("x");
  if (!x) return std::unexpected(x.error());
  // `**id` unwraps both the fetch result and the optional value, which the check above proved
  // present.
  return Item{**id, *n, *x};
}

class DatabaseHandleTest : public ::testing::Test {
 protected:
  // The empty file is written first because `connect` refuses a file that does not exist (see the
  // last test).
  void SetUp() override {
    std::ofstream(path_).close();
    auto handle = DatabaseHandle::connect(path_);
    ASSERT_TRUE(handle) << handle.error().to_string();
    // Kept in an optional because the only public way to get a handle is `connect`, which yields
    // it inside an `expected`.
    handle_.emplace(std::move(*handle));
    ASSERT_TRUE(db().execute(
        "CREATE TABLE t (id text NOT NULL PRIMARY KEY, n integer NOT NULL, x real_decimal)", {}));
    // `child.parent` references `t`, so an insert with an unknown parent trips the foreign key
    // check in the failure cases.
    ASSERT_TRUE(db().execute(
        "CREATE TABLE child (id text PRIMARY KEY, parent text REFERENCES t (id))", {}));
  }
  const DatabaseHandle& db() const { return *handle_; }

  TempDir dir_;
  // Initialised after `dir_` because members are initialised in declaration order, so the folder
  // exists before the path inside it is made.
  std::string path_ = file_in(dir_, "handle.db");
  std::optional<DatabaseHandle> handle_;
};

TEST_F(DatabaseHandleTest, WritesAndReadsRowsByColumnName) {
  // RETURNING lists the columns in another order than `read_item` reads them; lookup by name still
  // gives each field its own value.
  auto inserted =
      db().query_first("INSERT INTO t (id, n, x) VALUES (?, ?, ?) RETURNING x, n, id",
                       {SqlValue{"a"}, SqlValue{std::int64_t{7}}, SqlValue{2.5}}, read_item);
  // Both must hold: the statement succeeded, and it yielded a row.
  ASSERT_TRUE(inserted && *inserted) << inserted.error().to_string();
  EXPECT_EQ((*inserted)->id, "a");
  EXPECT_EQ((*inserted)->n, 7);
  EXPECT_EQ((*inserted)->x, 2.5);

  // A `nullptr` value binds NULL, which is why row "b" later reads back with `x` absent.
  ASSERT_TRUE(db().execute("INSERT INTO t (id, n, x) VALUES (?, ?, ?)",
                           {SqlValue{"b"}, SqlValue{std::int64_t{3}}, SqlValue{nullptr}}));
  // Qualified select columns are read by their bare names; a column the row lacks is absent.
  auto rows = db().query_all("SELECT t.id, t.n FROM t ORDER BY t.n", {}, read_item);
  ASSERT_TRUE(rows) << rows.error().to_string();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].id, "b");
  EXPECT_EQ((*rows)[0].x, std::nullopt);
  EXPECT_EQ((*rows)[1].id, "a");

  auto none = db().query_first("SELECT t.id, t.n, t.x FROM t WHERE t.id = ? LIMIT ?",
                               {SqlValue{"zz"}, SqlValue{std::int64_t{1}}}, read_item);
  ASSERT_TRUE(none);
  // A successful run with no matching row gives an engaged result holding an empty optional.
  EXPECT_FALSE(*none);

  auto deleted = db().execute("DELETE FROM t WHERE t.id = ?", {SqlValue{"a"}});
  ASSERT_TRUE(deleted);
  EXPECT_EQ(*deleted, 1u);
  // `execute` returns the changed row count: 1 for the first delete, 0 once the row is gone.
  EXPECT_EQ(*db().execute("DELETE FROM t WHERE t.id = ?", {SqlValue{"a"}}), 0u);
}

TEST_F(DatabaseHandleTest, CachedStatementsTakeFreshValuesEachRun) {
  // Every call uses the same SQL text and so reuses the cached statement; the three results show
  // each run binds its own value, NULL included.
  auto echo = [&](SqlValue value) {
    return db().query_first("SELECT ? AS v", {std::move(value)},
                            [](const Row& row) { return row.text("v"); });
  };
  EXPECT_EQ(**echo(SqlValue{"first"}), std::optional<std::string>("first"));
  EXPECT_EQ(**echo(SqlValue{"second"}), std::optional<std::string>("second"));
  EXPECT_EQ(**echo(SqlValue{nullptr}), std::nullopt);
}

TEST_F(DatabaseHandleTest, EngineFailuresCarryKindCodeAndMessage) {
  // This stored row makes the first case a duplicate key and is the one row counted at the end.
  ASSERT_TRUE(db().execute("INSERT INTO t (id, n) VALUES ('a', 1)", {}));
  struct Case {
    bool query;
    std::string sql;
    std::vector<SqlValue> params;
    std::string text;
  };
  // Reads fail as "Query Error" and `execute` fails as "Execution Error", both carrying the
  // engine's numeric code and message. A parameter count mismatch is reported before the engine
  // runs.
  const Case cases[] = {
      {true,
       "INSERT INTO t (id, n) VALUES (?, ?) RETURNING id",
       {SqlValue{"a"}, SqlValue{std::int64_t{2}}},
       "Query Error: error returned from database: (code: 1555) UNIQUE constraint failed: t.id"},
      {true,
       "INSERT INTO t (id) VALUES (?) RETURNING id",
       {SqlValue{"b"}},
       "Query Error: error returned from database: (code: 1299) NOT NULL constraint failed: t.n"},
      {false,
       "INSERT INTO child (id, parent) VALUES (?, ?)",
       {SqlValue{"c"}, SqlValue{"nobody"}},
       "Execution Error: error returned from database: (code: 787) FOREIGN KEY constraint failed"},
      {false,
       "SELECT nope FROM t",
       {},
       "Execution Error: error returned from database: (code: 1) no such column: nope"},
      {true, "SELECT ? AS v", {}, "Query Error: the statement takes 1 parameters but 0 were given"},
  };
  for (const auto& c : cases) {
    std::string text;
    if (c.query) {
      // The reader never produces anything here, since every case fails.
      text = db().query_first(c.sql, c.params,
                              [](const Row&) { return std::expected<int, DatabaseError>(0); })
                 .error()
                 .to_string();
    } else {
      text = db().execute(c.sql, c.params).error().to_string();
    }
    EXPECT_EQ(text, c.text) << c.sql;
  }
  // A failed write changed nothing.
  auto count = db().query_first("SELECT count(*) AS c FROM t", {},
                                [](const Row& row) { return row.integer("c"); });
  // Still one row: none of the failing inserts left anything behind.
  EXPECT_EQ(**count, std::optional<std::int64_t>(1));
}

TEST_F(DatabaseHandleTest, StorageClassMismatchIsATypeError) {
  // `n` cannot take "seven" as an integer, so the value is stored as TEXT; reading it as an
  // integer ends the whole `query_all` with a Type Error.
  ASSERT_TRUE(db().execute("INSERT INTO t (id, n) VALUES ('a', 'seven')", {}));
  auto rows = db().query_all("SELECT t.id, t.n, t.x FROM t", {}, read_item);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().to_string(),
            "Type Error: column 'n' holds a value of type TEXT where an integer was expected");
}

// Four threads insert 100 rows each through copies of one handle; all 400 rows must arrive,
// showing that the statements took turns on the shared connection without failing.
TEST_F(DatabaseHandleTest, CopiesShareOneConnectionAcrossThreads) {
  constexpr int threads = 4;
  constexpr int per_thread = 100;
  std::vector<std::jthread> workers;
  for (int t = 0; t < threads; ++t) {
    // Each thread captures its own copy of the handle; the copies share one connection.
    workers.emplace_back([copy = db(), t] {
      for (int i = 0; i < per_thread; ++i) {
        auto id = std::to_string(t) + "-" + std::to_string(i);
        auto done = copy.execute("INSERT INTO t (id, n) VALUES (?, ?)",
                                 {SqlValue{id}, SqlValue{std::int64_t{i}}});
        EXPECT_TRUE(done) << done.error().to_string();
      }
    });
  }
  // Destroying the `jthread`s joins them, so every insert has finished before the count.
  workers.clear();
  auto count = db().query_first("SELECT count(*) AS c FROM t", {},
                                [](const Row& row) { return row.integer("c"); });
  EXPECT_EQ(**count, std::optional<std::int64_t>(threads * per_thread));
}

TEST_F(DatabaseHandleTest, WriteWaitsForAnotherConnectionsReadToEnd) {
  auto other = DatabaseHandle::connect(path_);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->execute("BEGIN", {}));
  // The count runs inside the open BEGIN, so the read transaction stays open until COMMIT.
  ASSERT_TRUE(other->execute("SELECT count(*) FROM t", {}));  // holds the file's shared lock

  std::atomic<bool> finished = false;
  std::expected<std::uint64_t, DatabaseError> written;
  std::jthread writer([&] {
    written = db().execute("INSERT INTO t (id, n) VALUES ('late', 1)", {});
    finished = true;
  });
  // A connection that never waits sees the writer's reserved lock once the writer is blocked on
  // the open read; only then does the read end.
  sqlite3* probe_raw = nullptr;
  // Opened with no busy handler, so BEGIN IMMEDIATE answers at once: SQLITE_OK while nobody holds
  // the write reservation, SQLITE_BUSY once the writer does.
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &probe_raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> probe(probe_raw, sqlite3_close);
  bool writer_waiting = false;
  // The loop also stops when the writer has finished; then `writer_waiting` stays false and the
  // expectation below fails instead of the test hanging.
  while (!writer_waiting && !finished) {
    const int rc = sqlite3_exec(probe.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // A successful probe is rolled back at once, so it never holds the reservation the writer
    // needs.
    if (rc == SQLITE_OK) sqlite3_exec(probe.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    writer_waiting = rc == SQLITE_BUSY;
  }
  EXPECT_TRUE(other->execute("COMMIT", {}));
  writer.join();
  EXPECT_TRUE(writer_waiting);
  ASSERT_TRUE(written) << written.error().to_string();
  // The writer's wait outlasted the read and then stored its row, well within the handle's 5 s
  // patience.
  EXPECT_EQ(*written, 1u);
}

TEST_F(DatabaseHandleTest, WriteWhoseCommitIsRefusedFailsAndStoresNothing) {
  // Another connection's open read keeps the file locked past the busy time-out.
  auto other = DatabaseHandle::connect(path_);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->execute("BEGIN", {}));
  auto count = [](const DatabaseHandle& handle) {
    return **handle.query_first("SELECT count(*) AS c FROM t", {},
                                [](const Row& row) { return row.integer("c"); });
  };
  // This read inside the open BEGIN is what takes the shared lock; it must come before the insert
  // for the insert's commit to be refused.
  EXPECT_EQ(count(*other), std::optional<std::int64_t>(0));

  auto inserted = db().query_first("INSERT INTO t (id, n) VALUES ('a', 1) RETURNING id", {},
                                   [](const Row& row) { return row.text("id"); });
  // If the insert wrongly succeeded, the message shows the id it returned.
  ASSERT_FALSE(inserted) << "stored as " << inserted->value_or(std::nullopt).value_or("NULL");
  EXPECT_EQ(inserted.error().to_string(), "The board is busy: another program is writing it");
  // `to_string` gives the Busy text, while `text` keeps the engine's message and code.
  EXPECT_EQ(inserted.error().text, "error returned from database: (code: 5) database is locked");

  ASSERT_TRUE(other->execute("COMMIT", {}));
  // After the other connection commits, the count is 0: the refused insert was undone along with
  // its RETURNING row.
  EXPECT_EQ(count(db()), std::optional<std::int64_t>(0));
}

// Another program holding the file's write lock until released.
class LockedBoard {
 public:
  // Holds an exclusive transaction on its own connection, so every write by the handle under test
  // must wait until `release`.
  explicit LockedBoard(const std::string& path) : other_(path) {
    EXPECT_EQ(other_.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  }
  void release() { other_.exec("COMMIT"); }

 private:
  testing::OtherProgram other_;
};

// Inserts one row with the given id and `n` fixed at 1; a duplicate id fails.
std::expected<std::uint64_t, DatabaseError> insert_row(const DatabaseHandle& db,
                                                       const std::string& id) {
  return db.execute("INSERT INTO t (id, n) VALUES (?, 1)", {SqlValue{id}});
}

TEST_F(DatabaseHandleTest, AWaitForTheBoardLetsOtherThreadsUseTheConnectionBetweenTries) {
  LockedBoard other(path_);
  // The writer waits for the other program, which lets go only once a statement of another
  // thread on the same connection got its turn: kept for the whole wait, it would come only
  // after the writer gave up.
  std::expected<std::uint64_t, DatabaseError> written;
  std::jthread writer([&] { written = insert_row(db(), "late"); });
  // The pause lets the writer get into its wait before the main thread asks for the same
  // connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto one =
      db().query_first("SELECT 1 AS one", {}, [](const Row& row) { return row.integer("one"); });
  // This read succeeds within the writer's wait only because the connection is let go between
  // tries.
  ASSERT_TRUE(one) << one.error().to_string();
  other.release();
  writer.join();
  EXPECT_TRUE(written) << written.error().to_string();
}

// Two ways a wait ends early: zero patience tries once, and `stop_waiting` cuts short an hour of
// patience. Each case uses its own connection, because the stop lasts for good on the connection
// it is called on.
TEST_F(DatabaseHandleTest, WaitsForTheBoardEndAsPatienceOrAStopSays) {
  const struct {
    const char* name;
    std::chrono::milliseconds patience;
    bool stop;
  } cases[] = {{"one try", std::chrono::milliseconds(0), false},
               {"stopped", std::chrono::hours(1), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto own = db().connect_again();
    ASSERT_TRUE(own);
    LockedBoard other(path_);
    // The other program lets go only after the wait ended; a wait that went on would end in a
    // row written.
    auto waiting = std::async(std::launch::async,
                              [&] { return insert_row(own->patient_for(c.patience), "x"); });
    // The stop may come before or during the insert's wait; both are covered, because it affects
    // waits already running as well as later ones.
    if (c.stop) own->stop_waiting();
    // Three seconds is far less than the hour of patience, so a ready result proves the wait ended
    // early.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    if (c.stop) {
      // For good, and for the start of a transaction too.
      const auto begun = Transaction::begin(own->patient_for(std::chrono::hours(1)));
      ASSERT_FALSE(begun);
      EXPECT_EQ(begun.error().kind, DatabaseError::Kind::Busy);
    }
    // Released only now, so an insert still waiting would have succeeded and failed the Busy check
    // below.
    other.release();
    const auto written = waiting.get();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, DatabaseError::Kind::Busy);
  }
}

TEST_F(DatabaseHandleTest, AnotherConnectionToTheSameFileSeesOnlyWhatIsCommitted) {
  auto second = db().connect_again();
  ASSERT_TRUE(second) << second.error().to_string();
  auto count = [](const DatabaseHandle& handle) {
    return **handle.query_first("SELECT count(*) AS c FROM t", {},
                                [](const Row& row) { return row.integer("c"); });
  };
  // The transaction keeps the first connection for this thread; `second` has its own connection,
  // so its reads on the same thread do not wait.
  auto transaction = Transaction::begin(db());
  ASSERT_TRUE(transaction);
  ASSERT_TRUE(insert_row(db(), "a"));
  // On this thread, while its transaction keeps the first connection.
  EXPECT_EQ(count(*second), std::optional<std::int64_t>(0));
  ASSERT_TRUE(transaction->commit());
  EXPECT_EQ(count(*second), std::optional<std::int64_t>(1));
}

TEST(DatabaseHandleConnectTest, SetsForeignKeysAndRefusesMissingFile) {
  TempDir dir;
  auto missing = DatabaseHandle::connect(file_in(dir, "absent.db"));
  ASSERT_FALSE(missing);
  // Code 14 is the engine's open failure for the absent file.
  EXPECT_EQ(missing.error().to_string(),
            "Connection Error: error returned from database: (code: 14) unable to open database "
            "file");
  // The failed connect did not create the file.
  EXPECT_FALSE(std::filesystem::exists(file_in(dir, "absent.db")));

  std::ofstream(file_in(dir, "a.db")).close();
  auto handle = DatabaseHandle::connect(file_in(dir, "a.db"));
  ASSERT_TRUE(handle);
  auto enforced = handle->query_first("PRAGMA foreign_keys", {},
                                      [](const Row& row) { return row.integer("foreign_keys"); });
  // `connect` turns on foreign key enforcement, which the engine reports as 1.
  EXPECT_EQ(**enforced, std::optional<std::int64_t>(1));
}

}  // namespace
}  // namespace welk_core::core
