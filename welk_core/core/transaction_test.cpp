/*
 * Tests Transaction and Savepoint against a real file. Each test creates an empty file, connects a
 * DatabaseHandle and creates table t; results are read by path through testing::raw_rows. The
 * tests cover savepoint undo, rollback of an abandoned transaction, and refusal of a second
 * transaction on one thread. They also cover other threads waiting for a commit, busy begin and
 * commit retried against another connection, and recovery after a commit refused by a deferred
 * foreign key.
 */
#include "welk_core/core/transaction.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "welk_core/core/files_test_support.hpp"

namespace welk_core::core {
namespace {

using namespace std::chrono_literals;
using testing::file_in;

using OtherConnection = testing::OtherProgram;

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file is created before connecting because SqliteConnection::open does not pass the
    // engine's create flag.
    std::ofstream(path_).close();
    auto handle = DatabaseHandle::connect(path_);
    ASSERT_TRUE(handle) << handle.error().to_string();
    // handle_ is optional because the handle can only be built once the file exists.
    handle_.emplace(std::move(*handle));
    ASSERT_TRUE(db().execute("CREATE TABLE t (id text PRIMARY KEY, n integer NOT NULL)", {}));
  }
  const DatabaseHandle& db() const { return *handle_; }

  std::vector<std::vector<std::string>> rows() const {
    return testing::raw_rows(path_, "SELECT id, n FROM t ORDER BY id");
  }
  void insert(const std::string& id) const {
    ASSERT_TRUE(db().execute("INSERT INTO t (id, n) VALUES (?, 1)", {SqlValue{id}}));
  }

  util::TempDir dir_;
  std::string path_ = file_in(dir_, "t.db");
  std::optional<DatabaseHandle> handle_;
};

TEST_F(TransactionTest, SavepointsUndoTheirOwnPartAndOnlyACommitKeepsAnything) {
  {
    auto transaction = Transaction::begin(db());
    ASSERT_TRUE(transaction) << transaction.error().to_string();
    {
      auto kept = Savepoint::begin(*transaction);
      insert("kept");
      // The release keeps this row in the transaction. The savepoint below ends unreleased, so its
      // destructor undoes only its own insert.
      ASSERT_TRUE(kept->release());
    }
    {
      auto undone = Savepoint::begin(*transaction);
      insert("undone");
    }
    ASSERT_TRUE(transaction->commit());
  }
  // Only the released part survived the commit.
  EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{{"kept", "1"}}));

  {
    auto abandoned = Transaction::begin(db());
    // This transaction is never committed, so leaving the block rolls back its insert.
    insert("abandoned");
  }
  EXPECT_EQ(rows().size(), 1u);
  // The connection is free again, outside any transaction.
  EXPECT_TRUE(Transaction::begin(db()));
}

TEST_F(TransactionTest, ASecondTransactionOnTheSameThreadIsRefusedAndOthersWaitForTheFirst) {
  auto first = Transaction::begin(db());
  ASSERT_TRUE(first);
  const auto second = Transaction::begin(db());
  // Refused because this thread still holds the first transaction's connection.
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().to_string(),
            "Connection Error: a transaction is already open on this thread");

  std::optional<std::int64_t> seen;
  // The reader thread's query waits for the connection the first transaction holds, so it counts t
  // only after the commit: seen is 1, not 0.
  std::jthread reader([&] {
    seen = **db().query_first("SELECT count(*) AS c FROM t", {},
                              [](const Row& row) { return row.integer("c"); });
  });
  insert("a");
  // The pause gives the reader time to start and block before the commit.
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(first->commit());
  reader.join();
  // The other thread's read came after the commit, never between the statements.
  EXPECT_EQ(seen, 1);
}

TEST_F(TransactionTest, BeginWaitsWhileAnotherProgramWritesAndCommitWaitsForItsReaders) {
  OtherConnection other(path_);
  // The other connection takes the write lock first, so our begin sees busy until the writer
  // thread commits after one second.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  ASSERT_EQ(other.exec("INSERT INTO t (id, n) VALUES ('other', 1)"), SQLITE_OK);
  std::jthread writer_ends([&] {
    std::this_thread::sleep_for(1s);
    other.exec("COMMIT");
  });
  {
    // A read before the write, as a batch does: a deferred start would fail here at once.
    auto transaction = Transaction::begin(db().patient_for(10s));
    ASSERT_TRUE(transaction) << transaction.error().to_string();
    ASSERT_TRUE(db().execute("SELECT count(*) FROM t", {}));
    insert("ours");
    writer_ends.join();

    // A reader that outlasts many tries: the commit is tried again, not rolled back.
    ASSERT_EQ(other.exec("BEGIN"), SQLITE_OK);
    // The other connection's open read keeps our commit busy for about six seconds, within the ten
    // seconds of patience.
    ASSERT_EQ(other.exec("SELECT count(*) FROM t"), SQLITE_OK);
    std::jthread reader_ends([&] {
      std::this_thread::sleep_for(6s);
      other.exec("COMMIT");
    });
    const auto committed = transaction->commit();
    EXPECT_TRUE(committed) << committed.error().to_string();
  }
  // Both rows are present: the other connection's row, committed first, and ours.
  EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{{"other", "1"}, {"ours", "1"}}));
}

TEST_F(TransactionTest, ACommitRefusedByADeferredForeignKeyLeavesNoTransactionOpen) {
  // A deferred foreign key is checked only at COMMIT, so the insert with a missing parent succeeds
  // and the commit is the step that fails.
  ASSERT_TRUE(
      db().execute("CREATE TABLE child (id text PRIMARY KEY, parent text REFERENCES t (id) "
                   "DEFERRABLE INITIALLY DEFERRED)",
                   {}));
  {
    auto transaction = Transaction::begin(db());
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(db().execute("INSERT INTO child (id, parent) VALUES ('c', 'missing')", {}));
    insert("undone");
    const auto committed = transaction->commit();
    ASSERT_FALSE(committed);
    // The refusal is an Execution error, not Busy, and commit rolled everything back, so "undone"
    // is gone.
    EXPECT_EQ(committed.error().kind, DatabaseError::Kind::Execution);
  }
  // A new begin succeeding shows the connection is outside any transaction; a transaction left
  // open would make BEGIN fail.
  auto next = Transaction::begin(db());
  ASSERT_TRUE(next) << next.error().to_string();
  insert("kept");
  ASSERT_TRUE(next->commit());
  EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{{"kept", "1"}}));
}

}  // namespace
}  // namespace welk_core::core
