/*
 * Implements ChangeWriter. Each public operation hands write() a Store callback that changes rows
 * inside a transaction that write() has begun. write() then asks the recorder to record the
 * change's message in that same transaction, commits, and sends only after the commit succeeds.
 * The helpers turn database errors into ChangeError and set busy when the database reported Busy.
 * update() also keeps an edit of an item already at latest_version from moving past it, and
 * refuses one that the other devices would not take.
 */
#include "welk_core/domain/change_writer.hpp"

#include <utility>

#include "welk_core/domain/sync_versions.hpp"
#include "welk_core/entity/board_data_rows.hpp"

namespace welk_core::domain {

namespace services = services::board_data_services;

namespace {

// A plain failure: neither not_found nor busy.
std::unexpected<ChangeError> failed(std::string text) {
  return std::unexpected(ChangeError{false, std::move(text)});
}

// Sets busy when the database reported Busy, so a caller can tell lock contention apart from other
// failures.
std::unexpected<ChangeError> failed(const core::DatabaseError& error) {
  return std::unexpected(
      ChangeError{false, error.to_string(), error.kind == core::DatabaseError::Kind::Busy});
}

// Reads the item on db, inside the caller's transaction. A missing row becomes not_found, so
// remove can treat it as nothing to do while update fails with it.
std::expected<entity::BoardData, ChangeError> stored_item(const core::DatabaseHandle& db,
                                                          std::string_view id) {
  auto stored = entity::find_board_data_by_id(db, std::string(id));
  if (!stored) return failed(stored.error());
  if (!*stored) return std::unexpected(ChangeError{true, "Record not found"});
  return std::move(**stored);
}

}  // namespace

std::string_view to_string(ChangeAction action) {
  switch (action) {
    case ChangeAction::Created: return "created";
    case ChangeAction::Updated: return "updated";
    case ChangeAction::Deleted: return "deleted";
  }
  // Reached only by a value outside the three enumerators, for example one cast from an integer.
  return "updated";
}

// Every return before commit leaves the change uncommitted. A row is recorded only when store
// produced one and a recorder exists, so an update with nothing to change, or a board without
// sync, records and sends nothing.
ChangeResult ChangeWriter::write(ChangeAction action, const Store& store) {
  auto transaction = core::Transaction::begin(db_);
  if (!transaction) return failed(transaction.error());
  auto row = store();
  if (!row) return std::unexpected(std::move(row.error()));
  WrittenChange written{std::move(*row), std::nullopt};
  bool recorded = false;
  if (written.row && recorder_ != nullptr) {
    auto record = recorder_->record(*transaction, action, *written.row);
    if (record) {
      recorded = true;
    } else if (record.error().kind == RecordError::Kind::Unsendable) {
      written.not_sent = std::move(record.error().text);
    } else {
      return failed(std::move(record.error().text));
    }
  }
  if (auto committed = transaction->commit(); !committed) return failed(committed.error());
  // Sending waits for the commit, so no message goes out for a change that did not stick.
  if (recorded) recorder_->send_recorded();
  return written;
}

ChangeResult ChangeWriter::create(services::BoardDataInput request) {
  return write(ChangeAction::Created,
               [&]() -> std::expected<std::optional<entity::BoardData>, ChangeError> {
                 auto row = services::create_board_data(db_, std::move(request), clock_);
                 if (!row) return failed(std::move(row.error()));
                 return std::move(*row);
               });
}

ChangeResult ChangeWriter::update(
    std::string_view id,
    const std::function<std::optional<services::BoardDataInput>(entity::BoardData stored)>&
        change) {
  return write(ChangeAction::Updated,
               [&]() -> std::expected<std::optional<entity::BoardData>, ChangeError> {
                 auto stored = stored_item(db_, id);
                 if (!stored) return std::unexpected(std::move(stored.error()));
                 const ItemVersion before = version_of(*stored);
                 auto request = change(std::move(*stored));
                 // The callback found nothing to change: success with no row, and write records
                 // nothing.
                 if (!request) return std::nullopt;
                 request->id = std::string(id);
                 // Applies only when the request sets no updated_at of its own and the stored
                 // version is already at or above latest_version. Pinning to latest_version keeps
                 // the service from stamping the edit past it; a stored version of latest_version
                 // - 1 is instead left to the service, which gives latest_version.
                 const bool at_bound = !request->updated_at && before.updated_at >= latest_version;
                 if (at_bound) request->updated_at = latest_version;
                 auto row = services::update_board_data(db_, std::move(*request), clock_);
                 if (!row) return failed(std::move(row.error()));
                 // An edit that cannot be newer is settled by the tie rule where it arrives: one
                 // that loses it there would stay on this device alone. Refused, it leaves every
                 // device with the same item; the transaction is not committed.
                 const ItemVersion after = version_of(*row);
                 // Refused only while syncing (a recorder is set), when the stamp stayed the same
                 // and the new form orders below the old one. In the tests, "a" over "b" is
                 // refused and "c" over "b" is kept.
                 if (at_bound && recorder_ != nullptr && after.updated_at == before.updated_at &&
                     after < before)
                   return failed(std::string(edit_past_latest_version));
                 return std::move(*row);
               });
}

ChangeResult ChangeWriter::remove(std::string_view id) {
  return write(ChangeAction::Deleted,
               [&]() -> std::expected<std::optional<entity::BoardData>, ChangeError> {
                 auto stored = stored_item(db_, id);
                 if (!stored) {
                   // Deleting an id that is not stored succeeds with no row, so nothing is
                   // recorded or sent.
                   if (stored.error().not_found) return std::nullopt;
                   return std::unexpected(std::move(stored.error()));
                 }
                 // Stored before the row goes, using the deleted version's updated_at, inside the
                 // same transaction as the delete.
                 auto remembered = remember_deleted(db_, id, stored->updated_at, clock_);
                 if (!remembered) return failed(remembered.error());
                 auto count = services::delete_board_data(db_, id);
                 if (!count) return failed(std::move(count.error()));
                 return std::move(*stored);
               });
}

}  // namespace welk_core::domain
