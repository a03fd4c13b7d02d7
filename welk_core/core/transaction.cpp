/*
 * Implements Transaction and Savepoint over a DatabaseHandle. begin holds the handle's connection
 * for the calling thread and runs BEGIN IMMEDIATE, retrying busy results within a BoardWait.
 * commit or destruction ends the transaction and releases the hold. A Savepoint points at its
 * Transaction and issues SAVEPOINT part and RELEASE part, rolling back to it when destroyed
 * unreleased. All savepoints share one name, so each command refers to the innermost one.
 */
#include "welk_core/core/transaction.hpp"

#include <sqlite3.h>

#include <utility>

namespace welk_core::core {

namespace {

// Busy results become the Busy kind so callers can tell them from other execution failures.
std::expected<void, DatabaseError> checked(const std::pair<int, std::string>& result) {
  if (result.first == SQLITE_OK) return {};
  if (is_busy(result.first)) return std::unexpected(DatabaseError::busy(result.second));
  return std::unexpected(DatabaseError::execution(result.second));
}

}  // namespace

Transaction::Transaction(DatabaseHandle db, DatabaseHandle::Hold hold)
    : db_(std::move(db)), hold_(std::move(hold)) {}

Transaction::Transaction(Transaction&& other) noexcept
    : db_(other.db_), hold_(std::move(other.hold_)) {
  // The moved-from hold is emptied so the old object's destructor does not roll back the
  // transaction the new one now owns.
  other.hold_.reset();
}

Transaction::~Transaction() {
  // The rollback's result is ignored here. The hold is then released when the member is destroyed.
  if (hold_) db_.run_control("ROLLBACK");
}

std::expected<Transaction, DatabaseError> Transaction::begin(const DatabaseHandle& db) {
  const BoardWait wait = db.wait_for_board();
  for (;;) {
    std::pair<int, std::string> begun;
    {
      auto hold = db.hold();
      if (!hold) return std::unexpected(std::move(hold.error()));
      begun = db.run_control("BEGIN IMMEDIATE", wait.deadline());
      if (begun.first == SQLITE_OK) return Transaction(db, std::move(*hold));
      // A failure that is not busy ends begin at once; only busy results are retried.
      if (!is_busy(begun.first)) return std::unexpected(checked(begun).error());
    }  // lets go of the connection between tries
    // Only busy results reach this line, so the error returned is Busy.
    if (!wait.again()) return std::unexpected(checked(begun).error());
  }
}

std::expected<void, DatabaseError> Transaction::commit() {
  // The connection stays kept while the file's readers are waited for: the transaction is open.
  const BoardWait wait = db_.wait_for_board();
  // Busy commits are retried until the wait runs out. The hold stays throughout, so no other
  // thread can slip statements into the open transaction.
  auto result = db_.run_control("COMMIT", wait.deadline());
  while (is_busy(result.first) && wait.again()) result = db_.run_control("COMMIT", wait.deadline());
  // A refused commit leaves the transaction open (a busy file, a deferred foreign key).
  if (result.first != SQLITE_OK) db_.run_control("ROLLBACK");
  // Emptying the hold marks the transaction as ended, so the destructor does nothing more.
  hold_.reset();
  return checked(result);
}

std::expected<Savepoint, DatabaseError> Savepoint::begin(Transaction& transaction) {
  if (auto begun = checked(transaction.run("SAVEPOINT part")); !begun) {
    return std::unexpected(std::move(begun.error()));
  }
  return Savepoint(transaction);
}

Savepoint::Savepoint(Savepoint&& other) noexcept
    : transaction_(std::exchange(other.transaction_, nullptr)) {}

Savepoint::~Savepoint() {
  if (transaction_ == nullptr) return;
  // Rolling back to a savepoint leaves it in place, so RELEASE is needed as well to remove it.
  transaction_->run("ROLLBACK TO part");
  transaction_->run("RELEASE part");
}

std::expected<void, DatabaseError> Savepoint::release() {
  auto released = checked(transaction_->run("RELEASE part"));
  // After a failed release the pointer stays set, so the destructor still undoes the part.
  if (released) transaction_ = nullptr;
  return released;
}

}  // namespace welk_core::core
