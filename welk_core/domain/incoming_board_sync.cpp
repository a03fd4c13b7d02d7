/*
 * Applies board-sync chat messages from peers to the local board store. process_board_sync_message
 * reads the action from the message text, parses the package and hands it to apply_update or
 * apply_delete. Both first test the package against the refusal rules, then compare versions with
 * the stored row or the remembered deletion before writing. An update of an absent item that was
 * not deleted at a version at least as new becomes a create through create_board_from_package.
 * Each applied change appends one BoardChanged event, refused or stale packages return success
 * with no event, and lookup, write and parse failures return an ImError.
 */
#include "welk_core/domain/incoming_board_sync.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/domain/sync_versions.hpp"
#include "welk_core/entity/board_data_rows.hpp"
#include "welk_core/entity/board_data_type.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/util/log.hpp"
#include "welk_core/util/unix_seconds.hpp"
#include "welk_core/util/utf8.hpp"

namespace welk_core::domain {
namespace {

using im_core::ImError;
using im_core::ImEvent;
using im_core::ZavikBoardPackage;
using services::board_data_services::BoardDataInput;
using Events = std::vector<ImEvent>;

// Caps how much of an unrecognised message text goes into the failed status event: the first 50
// characters, taken by util::first_chars.
constexpr std::size_t status_text_chars = 50;

// How an optional id is shown in log lines: Some("id") or None.
std::string debug_form(const std::optional<std::string>& id) {
  // A present id is written with fmt's debug form, so "abc" logs as Some("abc") in quotes with
  // escapes; an absent one logs as None.
  return id ? fmt::format("Some({:?})", util::log_value(*id)) : "None";
}

// Ids are UUIDs; other clients' may be longer, never this long.
constexpr std::size_t longest_id = 128;

// The packages refused whatever their message says, one rule a row (README: "Packages that are
// refused"): each would end differently on each device, or carry a version no edit could follow.
struct RefusalRule {
  std::string_view field;
  // Tested first; why is called only once refuses has returned true, so it may rely on what
  // refuses checked.
  bool (*refuses)(const ZavikBoardPackage&);
  std::string (*why)(const ZavikBoardPackage&);
};

// Order matters: refused_package stops at the first rule that refuses, so the later rules
// dereference p.id only after the no-id rule has passed, and the length rule only sees a non-empty
// id.
const RefusalRule refusal_rules[] = {
    // Every device would give the item an id of its own.
    {"id", [](const ZavikBoardPackage& p) { return !p.id; },
     [](const ZavikBoardPackage&) { return std::string("it has no id"); }},
    {"id", [](const ZavikBoardPackage& p) { return p.id->empty(); },
     [](const ZavikBoardPackage&) { return std::string("its id is empty"); }},
    {"id", [](const ZavikBoardPackage& p) { return p.id->size() > longest_id; },
     [](const ZavikBoardPackage& p) {
       // For example, a 200-byte id gives "its id of 200 bytes is longer than 128".
       return fmt::format("its id of {} bytes is longer than {}", p.id->size(), longest_id);
     }},
    {"updatedAt",
     [](const ZavikBoardPackage& p) { return util::unix_seconds(p.updated_at) > latest_version; },
     [](const ZavikBoardPackage& p) {
       // The check and the message both use the time as util::unix_seconds returns it, the same
       // unit the version comparisons below use.
       return fmt::format("its time {} is past the year 9999", util::unix_seconds(p.updated_at));
     }},
};

// "`field`: why" of the first rule that refuses the package, if one does.
std::optional<std::string> refused_package(const ZavikBoardPackage& package) {
  // The result for a package without an id is "`id`: it has no id".
  for (const auto& rule : refusal_rules) {
    if (rule.refuses(package)) return fmt::format("`{}`: {}", rule.field, rule.why(package));
  }
  return std::nullopt;
}

// The id a package that cannot be read gives, as far as it does, for the log.
std::string unreadable_package_item(const std::string& package) {
  // Parsing with no callback and exceptions off gives a discarded value for bad text instead of
  // throwing, so is_object fails and None is logged.
  const auto json = nlohmann::json::parse(package, nullptr, false);
  if (json.is_object() && json.contains("id") && json["id"].is_string())
    return debug_form(json["id"].get<std::string>());
  return debug_form(std::nullopt);
}

// An absent time stays absent; a present one goes through util::unix_seconds like createdAt and
// updatedAt.
std::optional<std::int64_t> received_time(const std::optional<std::int64_t>& time) {
  if (!time) return std::nullopt;
  return util::unix_seconds(*time);
}

// The request a received package becomes, for update and create alike. The goal type travels
// with it, so that a synced edit neither wipes nor keeps a goal type the sender did not have.
BoardDataInput input_from_package(const ZavikBoardPackage& package, std::optional<std::string> id) {
  BoardDataInput input;
  input.id = std::move(id);
  input.title = package.title;
  input.content = package.content;
  input.board_type = entity::board_data_type_from_name_or_todo(package.type_name);
  input.status = package.status;
  input.goal_type = package.goal_type;
  input.created_at = util::unix_seconds(package.created_at);
  input.updated_at = util::unix_seconds(package.updated_at);
  const auto start = received_time(package.start_time);
  const auto due = received_time(package.due_time);
  // When only one of start and due arrives, both take it: no start and a due of 500 give start 500
  // and due 500; when both are absent, both stay absent.
  input.start_time = start ? start : due;
  input.due_time = due ? due : start;
  input.done_time = received_time(package.done_time);
  // Else each device would keep or take a done time of its own.
  if (package.status == "Done" && !input.done_time) input.done_time = input.updated_at;
  // The flags are stored as integers 1 or 0.
  input.pin = package.pin ? 1 : 0;
  input.favo = package.favo ? 1 : 0;
  return input;
}

// Why a received change of a stored item is not applied, if it is not.
std::optional<std::string> stale_update(const entity::BoardData& stored,
                                        const BoardDataInput& change) {
  // The change carries its own time, so the clock reading is never used.
  const ItemVersion incoming =
      version_of(services::board_data_services::merge_update(stored, change, util::unix_now()));
  // The incoming version comes from the row the update would produce, not from the package alone,
  // so both sides are compared in the same form.
  const ItemVersion current = version_of(stored);
  // A strictly older time is refused and both numbers are logged.
  if (incoming.updated_at < current.updated_at) {
    return fmt::format("older than the stored version ({} < {})", incoming.updated_at,
                       current.updated_at);
  }
  // An equal version changes nothing, so it is not written again and raises no event.
  if (incoming == current) return "the same as the stored version";
  // Reached only when the incoming time is not older; ItemVersion's own ordering decides between
  // versions with the same time.
  if (incoming < current) return "the stored version of the same time wins the tie";
  return std::nullopt;
}

// The package is taken by value so it can be moved on into create_board_from_package when no row
// exists.
std::expected<void, ImError> apply_update(const core::DatabaseHandle& db, ZavikBoardPackage package,
                                          Events& events) {
  spdlog::logger& log = im_service_log();
  log.info("Handling board update/create");
  log.info("Processing board update: type={}, title={}, board_id={}",
           util::log_value(package.type_name), util::log_value(package.title),
           debug_form(package.id));
  if (auto refused = refused_package(package)) {
    log.warn("Refused board update of {}: {}", debug_form(package.id), *refused);
    return {};
  }
  // refused_package has already ruled out a missing, empty or too long id.
  const std::string id = *package.id;
  log.info("Attempting to update board: {}", id);
  BoardDataInput change = input_from_package(package, id);
  auto stored = entity::find_board_data_by_id(db, id);
  // The outer result is a lookup failure; an empty inner value means only that no row exists.
  if (!stored)
    return std::unexpected(ImError("Failed to update board: " + stored.error().to_string()));
  if (*stored) {
    if (auto stale = stale_update(**stored, change)) {
      log.info("Skipped board update {}: {}", id, *stale);
      return {};
    }
    auto updated = services::board_data_services::update_board_data(db, std::move(change));
    if (!updated) return std::unexpected(ImError("Failed to update board: " + updated.error()));
    log.info("Successfully updated board: {} - {}", updated->id, util::log_value(updated->title));
    events.emplace_back(im_core::im_event::BoardChanged{updated->id, updated->title, "updated"});
    return {};
  }
  // The version at which this id was last deleted, if one is remembered.
  auto deleted = deleted_version(db, id);
  if (!deleted)
    return std::unexpected(ImError("Failed to update board: " + deleted.error().to_string()));
  // A tie goes to the delete: after a delete at 1000, updates at 999 or 1000 are skipped and one
  // at 1001 recreates the item.
  if (*deleted && **deleted >= *change.updated_at) {
    log.info("Skipped board update {}: deleted at version {}, not older than this one ({})", id,
             **deleted, *change.updated_at);
    return {};
  }
  log.warn("Board {} not found, will create instead: Record not found", id);
  log.info("Creating new board from package");
  // No explicit id is passed, so the created row takes the package's id.
  return create_board_from_package(std::move(package), std::nullopt, db, events);
}

std::expected<void, ImError> apply_delete(const core::DatabaseHandle& db,
                                          const ZavikBoardPackage& package, Events& events) {
  spdlog::logger& log = im_service_log();
  log.info("Handling board delete");
  if (auto refused = refused_package(package)) {
    log.warn("Refused board delete of {}: {}", debug_form(package.id), *refused);
    return {};
  }
  const std::string& id = *package.id;
  // The delete's version is the package's update time, in the unit the stored updated_at uses.
  const std::int64_t version = util::unix_seconds(package.updated_at);
  auto stored = entity::find_board_data_by_id(db, id);
  if (!stored)
    return std::unexpected(ImError("Failed to delete board: " + stored.error().to_string()));
  // Only a strictly newer stored row survives; at an equal time the delete goes through, matching
  // the tie rule for updates.
  if (*stored && (*stored)->updated_at > version) {
    log.info("Skipped board delete {}: the stored version is newer than the deleted one ({} > {})",
             id, (*stored)->updated_at, version);
    return {};
  }
  // Also without a row: a change older than the delete may still be on its way.
  if (auto remembered = remember_deleted(db, id, version); !remembered) {
    return std::unexpected(ImError("Failed to delete board: " + remembered.error().to_string()));
  }
  log.info("Deleting board: {}", id);
  auto deleted = services::board_data_services::delete_board_data(db, id);
  if (!deleted) return std::unexpected(ImError("Failed to delete board: " + deleted.error()));
  // No row was removed, but the deletion is already remembered, so no event is raised.
  if (*deleted == 0) {
    log.warn("Board {} not found for deletion", id);
    return {};
  }
  log.info("Deleted board: {}", id);
  // The row is gone, so the event carries an empty title.
  events.emplace_back(im_core::im_event::BoardChanged{id, "", "deleted"});
  return {};
}

}  // namespace

std::expected<void, ImError> process_board_sync_message(const core::DatabaseHandle& db,
                                                        const im_core::ZavikMessage& message,
                                                        Events& events) {
  spdlog::logger& log = im_service_log();
  log.info("Processing zavik message: id={}, from={}, text={}", util::log_value(message.id),
           util::log_value(message.from_name), util::log_value(message.text));
  // The action is read from the text alone; the package is parsed only after a known action is
  // found.
  const auto action = im_core::classify_board_sync_text(message.text);
  if (!action) {
    log.warn("Unknown zavik message type, text: '{}', package: '{}'", util::log_value(message.text),
             util::log_value(message.package));
    // An unknown type both reports a failed connection status to listeners and returns an error to
    // the caller.
    events.emplace_back(im_core::im_event::StatusChanged{im_core::ConnectionStatus::failed(
        "Unknown message type: " +
        std::string(util::first_chars(message.text, status_text_chars)))});
    return std::unexpected(ImError("Unknown zavik message type"));
  }
  log.info("Message type: {}, parsing package JSON", im_core::to_string(*action));
  auto package = im_core::parse_board_package(message.package);
  if (!package) {
    const util::JsonError& error = package.error();
    // When the parse error names a field, it is shown in backticks before the message.
    log.warn("Refused board sync message {} of item {}: {}{}", util::log_value(message.id),
             unreadable_package_item(message.package),
             error.field.empty() ? "" : fmt::format("`{}`: ", error.field),
             util::log_value(error.to_string()));
    return std::unexpected(ImError::caused_by("Failed to parse zavik package JSON",
                                              ImError(package.error().to_string())));
  }
  log.info("Package parsed: type={}, title={}", util::log_value(package->type_name),
           util::log_value(package->title));
  // Only the update path takes ownership of the package; a delete needs it just for the call.
  if (*action == im_core::BoardSyncAction::Update)
    return apply_update(db, std::move(*package), events);
  return apply_delete(db, *package, events);
}

// Writes the package as a new row and raises a "created" event; the database write is the only
// step that can fail.
std::expected<void, ImError> create_board_from_package(ZavikBoardPackage package,
                                                       std::optional<std::string> id,
                                                       const core::DatabaseHandle& db,
                                                       Events& events) {
  spdlog::logger& log = im_service_log();
  // An explicit id wins over the package's id, which is used only when none is given.
  if (!id) id = package.id;
  BoardDataInput input = input_from_package(package, std::move(id));
  log.info("Creating board: title='{}', type={}, content_len={}", util::log_value(input.title),
           entity::to_string(input.board_type), input.content.size());
  auto created = services::board_data_services::create_board_data(db, std::move(input));
  if (!created) return std::unexpected(ImError("Failed to create board: " + created.error()));
  log.info("Successfully created board: {} - {}", created->id, util::log_value(created->title));
  events.emplace_back(im_core::im_event::BoardChanged{created->id, created->title, "created"});
  return {};
}

}  // namespace welk_core::domain
