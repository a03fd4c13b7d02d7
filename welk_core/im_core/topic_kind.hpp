#pragma once

#include <string>
#include <string_view>

namespace welk_core::im_core {

// What an incoming topic is, by its prefix. Every kind but Unknown carries the topic as received.
struct TopicKind {
  enum class Kind {
    Messages,
    Contacts,
    Presence,
    Events,
    ArchiveMessages,
    ArchiveRooms,
    ArchiveRoomsNew,
    ArchiveMyId,
    PersonalEvents,
    Muc,
    Boards,
    Zavik,
    Unknown,
  };

  Kind kind = Kind::Unknown;
  std::string topic;  // empty for Unknown

  bool operator==(const TopicKind&) const = default;
};

// Compares the fully lower-cased topic with the known prefixes (a topic equal to a prefix
// matches it); the "…rooms/new/" prefixes win over "…rooms/".
TopicKind classify_topic(std::string_view topic);

}  // namespace welk_core::im_core
