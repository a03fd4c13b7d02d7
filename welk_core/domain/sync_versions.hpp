#pragma once

// Which version of a board item wins when devices disagree. An item's version is its
// `updated_at`: a received change replaces the stored item only when newer, and for equal times
// the greater canonical form of the two wins, so every device settles a tie the same way.
//
// Deleted ids are remembered with the version that was deleted, so that an older or repeated
// change never brings a deleted item back, while an edit newer than the deleted version does.
// The table is this program's own and comes with the first delete, like the outbox; an id is
// forgotten 30 days after it was remembered.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "welk_core/core/database_error.hpp"
#include "welk_core/core/database_handle.hpp"
#include "welk_core/entity/board_data.hpp"
#include "welk_core/util/clock.hpp"

namespace welk_core::domain {

inline constexpr const char* tombstone_table = "vesk_tombstones";
// The last second of the year 9999, the latest version the devices accept: past it an edit would
// no longer be newer once the wire's milliseconds saturate, and a delete would hide the item for
// good. A local edit of an item at it stays at it, where the tie rule settles it alike on every
// device.
inline constexpr std::int64_t latest_version = 253'402'300'799;
inline constexpr std::int64_t tombstone_lifetime_seconds = 30 * 24 * 60 * 60;

// Ordered by time first, then by the canonical form of the fields a change carries.
struct ItemVersion {
  std::int64_t updated_at = 0;
  std::string form;

  auto operator<=>(const ItemVersion&) const = default;
};

// A received change is measured as the row it would make of the stored one
// (board_data_services::merge_update), so the same change is the same version on every device.
ItemVersion version_of(const entity::BoardData& row);

// Remembers that `id` was deleted at `version`: the `updated_at` of the row deleted, which its
// delete message carries. A later version already remembered stays. Ids remembered more than
// 30 days ago are forgotten on the way.
std::expected<void, core::DatabaseError> remember_deleted(
    const core::DatabaseHandle& db, std::string_view id, std::int64_t version,
    const util::Clock& clock = util::unix_now);

// The version at which `id` was deleted, when remembered.
std::expected<std::optional<std::int64_t>, core::DatabaseError> deleted_version(
    const core::DatabaseHandle& db, std::string_view id);

}  // namespace welk_core::domain
