#include "welk_core/core/transaction.hpp"

#include <sqlite3.h>

#include <utility>

namespace welk_core::core {

namespace {

// Each try waits the busy time-out: some thirty seconds in all.
constexpr int commit_tries = 6;

bool is_busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

std::expected<void, DatabaseError> checked(const std::pair<int, std::string>& result) {
  if (result.first == SQLITE_OK) return {};
  return std::unexpected(DatabaseError::execution(result.second));
}

}  // namespace

Transaction::Transaction(DatabaseHandle db, DatabaseHandle::Hold hold)
    : db_(std::move(db)), hold_(std::move(hold)) {}

Transaction::Transaction(Transaction&& other) noexcept
    : db_(other.db_), hold_(std::move(other.hold_)) {
  other.hold_.reset();
}

Transaction::~Transaction() {
  if (hold_) db_.run_control("ROLLBACK");
}

std::expected<Transaction, DatabaseError> Transaction::begin(const DatabaseHandle& db) {
  auto hold = db.hold();
  if (!hold) return std::unexpected(std::move(hold.error()));
  if (auto begun = checked(db.run_control("BEGIN IMMEDIATE")); !begun) {
    return std::unexpected(std::move(begun.error()));
  }
  return Transaction(db, std::move(*hold));
}

std::expected<void, DatabaseError> Transaction::commit() {
  std::pair<int, std::string> result;
  for (int tried = 0; tried < commit_tries; ++tried) {
    result = db_.run_control("COMMIT");
    if (!is_busy(result.first)) break;
  }
  if (result.first != SQLITE_OK) db_.run_control("ROLLBACK");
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
  transaction_->run("ROLLBACK TO part");
  transaction_->run("RELEASE part");
}

std::expected<void, DatabaseError> Savepoint::release() {
  auto released = checked(transaction_->run("RELEASE part"));
  if (released) transaction_ = nullptr;
  return released;
}

}  // namespace welk_core::core
