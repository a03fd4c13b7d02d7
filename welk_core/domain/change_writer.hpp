#pragma once

// The one way a change of a board item is written: the change is stored, a delete remembered,
// the change's message recorded for the other devices, all in one transaction that this type
// begins and commits; only then is the message sent. Nothing is half done: a record the
// database refuses fails the whole change. A change that is stored but can never be sent (too
// large for the broker) says why, so the user is told.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "welk_core/core/database_handle.hpp"
#include "welk_core/core/transaction.hpp"
#include "welk_core/entity/board_data.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/util/clock.hpp"

namespace welk_core::domain {

enum class ChangeAction { Created, Updated, Deleted };

// "created", "updated", "deleted".
std::string_view to_string(ChangeAction action);

struct RecordError {
  enum class Kind {
    Unsendable,  // the change may be kept: its message could never reach the other devices
    Failed,      // the record itself failed: the change must not be kept
  };
  Kind kind;
  std::string text;
};

// Where the message of a change goes: the run's IM service, or a stand-in in tests.
class ChangeRecorder {
 public:
  virtual ~ChangeRecorder() = default;
  // Records the message of the change of `row` inside `transaction`.
  virtual std::expected<void, RecordError> record(core::Transaction& transaction,
                                                  ChangeAction action,
                                                  const entity::BoardData& row) = 0;
  // Sends what was recorded, once its transaction has committed.
  virtual void send_recorded() = 0;
};

// Why an edit of an item stamped at the latest version was refused: the other devices would
// keep theirs.
inline constexpr std::string_view edit_past_latest_version =
    "the item is stamped at the last second of the year 9999, the latest time your devices "
    "accept, and this edit would not reach your other devices: they would keep their version";

struct WrittenChange {
  std::optional<entity::BoardData> row;  // as stored after the change; none when nothing changed
  std::optional<std::string> not_sent;   // why a stored change will not reach other devices
};

struct ChangeError {
  bool not_found = false;  // no stored item has the id
  std::string text;
  bool busy = false;  // another program held the board for as long as the handle waits
};

using ChangeResult = std::expected<WrittenChange, ChangeError>;

class ChangeWriter {
 public:
  // Without a recorder nothing is recorded: a board that does not sync. Waits for another
  // program's lock as long as `db` does.
  ChangeWriter(core::DatabaseHandle db, ChangeRecorder* recorder,
               util::Clock clock = util::unix_now)
      : db_(std::move(db)), recorder_(recorder), clock_(std::move(clock)) {}

  ChangeResult create(services::board_data_services::BoardDataInput request);
  // `change` gets the stored item and gives the request to write over it, or none when nothing
  // changes. Fails with `not_found` when no item has the id. An item stamped at the latest version
  // (sync_versions.hpp) is edited at that version: while changes are recorded, an edit that the
  // tie rule would give to the stored version is refused (edit_past_latest_version).
  ChangeResult update(
      std::string_view id,
      const std::function<std::optional<services::board_data_services::BoardDataInput>(
          entity::BoardData stored)>& change);
  // Deletes the item and remembers the version deleted, so that an older change arriving later
  // does not bring it back. No row when no item has the id.
  ChangeResult remove(std::string_view id);

 private:
  using Store = std::function<std::expected<std::optional<entity::BoardData>, ChangeError>()>;
  ChangeResult write(ChangeAction action, const Store& store);

  core::DatabaseHandle db_;
  ChangeRecorder* recorder_;
  util::Clock clock_;
};

}  // namespace welk_core::domain
