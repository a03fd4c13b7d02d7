/*
 * Tests the tombstone table and the order of ItemVersion against a real database file. The first
 * test drives remember_deleted with fixed clocks and reads the table back through raw SQL. The
 * second edits one field of a fixed row at a time and checks how version_of orders the result
 * against the original.
 */
#include "welk_core/domain/sync_versions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "welk_core/core/files_test_support.hpp"

namespace welk_core::domain {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr std::int64_t t0 = 1'700'000'000;
constexpr std::int64_t day = 24 * 60 * 60;

class SyncVersionsTest : public core::testing::OpenedDatabase {
 protected:
  // Reads through raw SQL on the file rather than through the functions under test, ordered by id
  // and returned as text.
  Rows tombstones() const {
    return core::testing::raw_rows(
        path_, "SELECT id, version, remembered_at FROM vesk_tombstones ORDER BY id");
  }
  bool has_table() const {
    return !core::testing::raw_rows(path_,
                                    "SELECT name FROM sqlite_master WHERE name = 'vesk_tombstones'")
                .empty();
  }
};

TEST_F(SyncVersionsTest, DeletedIdsAreRememberedAtTheirNewestVersionForThirtyDays) {
  // Asked before any delete: no version, and the query must not create the table.
  auto version = deleted_version(db(), "a");
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, std::nullopt);
  EXPECT_FALSE(has_table()) << "a board that never deleted keeps only its schema";

  // A clock that always returns the given second.
  const auto at = [](std::int64_t now) { return [now] { return now; }; };
  ASSERT_TRUE(remember_deleted(db(), "a", 50, at(t0)));
  // Version 40 loses to the stored 50, but remembered_at still moves to t0 + 1.
  ASSERT_TRUE(remember_deleted(db(), "a", 40, at(t0 + 1)));  // an older delete arriving late
  ASSERT_TRUE(remember_deleted(db(), "b", 70, at(t0 + 2 * day)));
  EXPECT_EQ(tombstones(),
            (Rows{{"a", "50", std::to_string(t0 + 1)}, {"b", "70", std::to_string(t0 + 2 * day)}}));
  version = deleted_version(db(), "a");
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, 50);

  // Thirty days after it was remembered, whatever the version's own age, an id is forgotten.
  ASSERT_TRUE(remember_deleted(db(), "c", 10, at(t0 + 1 + 30 * day)));
  // The cutoff is now t0 + 1, and "a", remembered at exactly t0 + 1, is not earlier than it, so it
  // survives.
  EXPECT_EQ(tombstones(), (Rows{{"a", "50", std::to_string(t0 + 1)},
                                {"b", "70", std::to_string(t0 + 2 * day)},
                                {"c", "10", std::to_string(t0 + 1 + 30 * day)}}));
  // The cutoff moves to t0 + 2, past the t0 + 1 of "a", so "a" is dropped, while "c" is remembered
  // again at the new time.
  ASSERT_TRUE(remember_deleted(db(), "c", 10, at(t0 + 2 + 30 * day)));
  EXPECT_EQ(tombstones(), (Rows{{"b", "70", std::to_string(t0 + 2 * day)},
                                {"c", "10", std::to_string(t0 + 2 + 30 * day)}}));
}

TEST(ItemVersionTest, TimeComesFirstThenEveryColumnAChangeWrites) {
  entity::BoardData row;
  row.id = "x";
  row.type_name = "Todo";
  row.title = "Milk";
  row.content = "two";
  row.status = "Done";
  row.created_at = t0;
  row.updated_at = t0 + 5;
  row.start_time = row.due_time = t0 + 7200;
  row.done_time = t0 + 5;
  row.goal_type = "daily";

  // TieDecided means the same time with a differing form, so the form alone settles the order.
  enum Expect { Newer, Older, TieDecided, Same };
  const struct {
    const char* name;
    void (*edit)(entity::BoardData&);
    Expect expect;
  } cases[] = {
      {"a later time", [](entity::BoardData& r) { r.updated_at += 1; }, Newer},
      {"an earlier time whatever the fields",
       [](entity::BoardData& r) {
         r.updated_at -= 1;
         // A title that would sort after "Milk" in the form, yet the earlier time still makes the
         // version older.
         r.title = "~~~~";
       },
       Older},
      {"type", [](entity::BoardData& r) { r.type_name = "Note"; }, TieDecided},
      {"title", [](entity::BoardData& r) { r.title = "Milk!"; }, TieDecided},
      {"content", [](entity::BoardData& r) { r.content = "three"; }, TieDecided},
      {"status", [](entity::BoardData& r) { r.status = "Todo"; }, TieDecided},
      {"created", [](entity::BoardData& r) { r.created_at -= 1; }, TieDecided},
      {"start", [](entity::BoardData& r) { r.start_time.reset(); }, TieDecided},
      {"due", [](entity::BoardData& r) { *r.due_time += 1; }, TieDecided},
      {"done", [](entity::BoardData& r) { r.done_time.reset(); }, TieDecided},
      {"pin", [](entity::BoardData& r) { r.pin = 1; }, TieDecided},
      {"favo", [](entity::BoardData& r) { r.favo = 1; }, TieDecided},
      {"goal type", [](entity::BoardData& r) { r.goal_type.reset(); }, TieDecided},
      // Columns a received change never writes cannot tell two versions apart on a device.
      {"share and tags",
       [](entity::BoardData& r) {
         // Neither field is in the form, so the versions compare equal even though the rows
         // differ.
         r.share = 1;
         r.tags = "a,b";
       },
       Same},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    entity::BoardData edited = row;
    c.edit(edited);
    const ItemVersion incoming = version_of(edited);
    const ItemVersion stored = version_of(row);
    switch (c.expect) {
      case Newer: EXPECT_GT(incoming, stored); break;
      case Older: EXPECT_LT(incoming, stored); break;
      case TieDecided:
        EXPECT_EQ(incoming.updated_at, stored.updated_at);
        EXPECT_NE(incoming, stored);
        break;
      case Same: EXPECT_EQ(incoming, stored); break;
    }
  }
}

}  // namespace
}  // namespace welk_core::domain
