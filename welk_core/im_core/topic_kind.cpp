/*
 * Classifies a topic by walking a fixed prefix table in order and taking the first prefix that its
 * lower-cased form begins with.
 */
#include "welk_core/im_core/topic_kind.hpp"

#include <array>
#include <utility>

#include "welk_core/util/lower_case.hpp"

namespace welk_core::im_core {

namespace {

using Kind = TopicKind::Kind;

// Longer prefixes first where one begins another.
constexpr std::array<std::pair<std::string_view, Kind>, 16> prefixes{{
    {"messages/", Kind::Messages},
    {"contacts/", Kind::Contacts},
    {"presence/", Kind::Presence},
    {"events/", Kind::Events},
    {"archivesmessages/", Kind::ArchiveMessages},
    {"archives/messages/", Kind::ArchiveMessages},
    {"archivesrooms/new/", Kind::ArchiveRoomsNew},
    {"archives/rooms/new/", Kind::ArchiveRoomsNew},
    {"archivesrooms/", Kind::ArchiveRooms},
    {"archives/rooms/", Kind::ArchiveRooms},
    {"archivesmyid/", Kind::ArchiveMyId},
    {"archives/myid/", Kind::ArchiveMyId},
    {"personalevents/", Kind::PersonalEvents},
    {"muc/", Kind::Muc},
    {"boards/", Kind::Boards},
    {"zavik/", Kind::Zavik},
}};

}  // namespace

// Lower-casing serves only the comparison; the returned topic is the one received. For example,
// "ARCHIVES/MYID/abc" matches "archives/myid/" and keeps "ARCHIVES/MYID/abc". Because the first
// match wins, "archivesrooms/new/abc" yields ArchiveRoomsNew only while that entry precedes
// "archivesrooms/".
TopicKind classify_topic(std::string_view topic) {
  const std::string lowered = util::to_lower_case(topic);
  for (const auto& [prefix, kind] : prefixes) {
    if (lowered.starts_with(prefix)) return {kind, std::string(topic)};
  }
  // When no prefix matches, including for an empty topic, the result is Unknown with an empty
  // topic.
  return {};
}

}  // namespace welk_core::im_core
