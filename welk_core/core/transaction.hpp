#pragma once

// Statements that must stand or fall together:
//
//   auto transaction = Transaction::begin(db);
//   if (!transaction) return ...;
//   for (const auto& item : items) {
//     auto savepoint = Savepoint::begin(*transaction);
//     if (!savepoint) return ...;
//     if (write(db, item)) savepoint->release();   // else its writes are undone alone
//   }
//   auto committed = transaction->commit();   // a guard that ends uncommitted rolls back
//
// The transaction keeps the handle's connection for its thread from begin to end, so the
// statements of other threads wait and see none of it; its own thread uses the handle as usual.

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "welk_core/core/database_error.hpp"
#include "welk_core/core/database_handle.hpp"

namespace welk_core::core {

class Transaction {
 public:
  // Takes the write lock of the file at once (BEGIN IMMEDIATE), trying again for the handle's
  // patience while another connection writes, and letting go of the connection between tries;
  // a deferred start would fail at its first write instead. Fails when the connection or the
  // file stays busy (the Busy error), and on a thread whose transaction on the same handle is
  // still open.
  static std::expected<Transaction, DatabaseError> begin(const DatabaseHandle& db);
  Transaction(Transaction&&) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  // Rolls back unless committed.
  ~Transaction();

  // Ends the transaction. A commit that finds the file busy (readers of other connections) is
  // tried again for the handle's patience, the connection kept meanwhile; when it still fails,
  // and on any other failure, everything is rolled back and the error returned.
  std::expected<void, DatabaseError> commit();

  // The handle its statements run on.
  const DatabaseHandle& handle() const { return db_; }

 private:
  friend class Savepoint;
  Transaction(DatabaseHandle db, DatabaseHandle::Hold hold);
  std::pair<int, std::string> run(const char* sql) const { return db_.run_control(sql); }

  DatabaseHandle db_;
  std::optional<DatabaseHandle::Hold> hold_;  // empty once ended
};

// A nested part of a transaction that can be undone alone.
class Savepoint {
 public:
  static std::expected<Savepoint, DatabaseError> begin(Transaction& transaction);
  Savepoint(Savepoint&&) noexcept;
  Savepoint& operator=(Savepoint&&) = delete;
  // Undoes the writes made since begin unless released.
  ~Savepoint();

  // Keeps the writes as part of the transaction.
  std::expected<void, DatabaseError> release();

 private:
  explicit Savepoint(Transaction& transaction) : transaction_(&transaction) {}

  Transaction* transaction_;  // null once released
};

}  // namespace welk_core::core
