/*
 * Checks that every known prefix, in either spelling and in any letter case, gives its kind and
 * keeps the topic as received, and that near misses give Unknown.
 */
#include "welk_core/im_core/topic_kind.hpp"

#include <gtest/gtest.h>

namespace welk_core::im_core {

// Each case expects its own original text back as the topic, never the lowered one.
TEST(ClassifyTopic, ByLowerCasedPrefixKeepingTheOriginalTopic) {
  using Kind = TopicKind::Kind;
  const struct {
    const char* topic;
    Kind kind;
  } cases[] = {
      {"Messages/Room1", Kind::Messages},
      {"messages/", Kind::Messages},
      {"contacts/a", Kind::Contacts},
      {"presence/a", Kind::Presence},
      {"events/zavik_1", Kind::Events},
      {"archivesmessages/c", Kind::ArchiveMessages},
      {"archives/messages/c", Kind::ArchiveMessages},
      {"archivesrooms/new/abc", Kind::ArchiveRoomsNew},
      {"archives/rooms/new/abc", Kind::ArchiveRoomsNew},
      {"archivesrooms/abc", Kind::ArchiveRooms},
      {"archives/rooms/abc", Kind::ArchiveRooms},
      {"archivesmyid/abc", Kind::ArchiveMyId},
      {"ARCHIVES/MYID/abc", Kind::ArchiveMyId},
      {"personalevents/x", Kind::PersonalEvents},
      {"muc/r", Kind::Muc},
      {"boards/b", Kind::Boards},
      {"zavik/1", Kind::Zavik},
      // Full lower-casing: U+212A KELVIN SIGN lower-cases to "k".
      {"ZAVI\xE2\x84\xAA/1", Kind::Zavik},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_topic(c.topic), (TopicKind{c.kind, c.topic})) << c.topic;
  }
  // These are rejected for different reasons: "muc" lacks the slash, "message/x" is singular,
  // "xmessages/a" has the prefix in the wrong place, and "archives/new/a" matches no entry.
  for (const char* unknown : {"muc", "", "message/x", "xmessages/a", "archives/new/a"}) {
    EXPECT_EQ(classify_topic(unknown), TopicKind{}) << unknown;
  }
}

}  // namespace welk_core::im_core
