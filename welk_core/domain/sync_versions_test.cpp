#include "welk_core/domain/sync_versions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "welk_core/core/files_test_support.hpp"
#include "welk_core/im_core/board_sync_package.hpp"
#include "welk_core/services/board_data_services.hpp"

namespace welk_core::domain {
namespace {

using services::board_data_services::BoardDataInput;
using Rows = std::vector<std::vector<std::string>>;

constexpr std::int64_t t0 = 1'700'000'000;
constexpr std::int64_t day = 24 * 60 * 60;

class SyncVersionsTest : public core::testing::OpenedDatabase {
 protected:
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
  auto version = deleted_version(db(), "a");
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, std::nullopt);
  EXPECT_FALSE(has_table()) << "a board that never deleted keeps only its schema";

  const auto at = [](std::int64_t now) { return [now] { return now; }; };
  ASSERT_TRUE(remember_deleted(db(), "a", 50, at(t0)));
  ASSERT_TRUE(remember_deleted(db(), "a", 40, at(t0 + 1)));  // an older delete arriving late
  ASSERT_TRUE(remember_deleted(db(), "b", 70, at(t0 + 2 * day)));
  EXPECT_EQ(tombstones(),
            (Rows{{"a", "50", std::to_string(t0 + 1)}, {"b", "70", std::to_string(t0 + 2 * day)}}));
  version = deleted_version(db(), "a");
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, 50);

  // Thirty days after it was remembered, whatever the version's own age, an id is forgotten.
  ASSERT_TRUE(remember_deleted(db(), "c", 10, at(t0 + 1 + 30 * day)));
  EXPECT_EQ(tombstones(), (Rows{{"a", "50", std::to_string(t0 + 1)},
                                {"b", "70", std::to_string(t0 + 2 * day)},
                                {"c", "10", std::to_string(t0 + 1 + 30 * day)}}));
  ASSERT_TRUE(remember_deleted(db(), "c", 10, at(t0 + 2 + 30 * day)));
  EXPECT_EQ(tombstones(), (Rows{{"b", "70", std::to_string(t0 + 2 * day)},
                                {"c", "10", std::to_string(t0 + 2 + 30 * day)}}));
}

TEST_F(SyncVersionsTest, AStoredChangeHasTheVersionOfTheChangeItCameFrom) {
  // As a peer sends it: from a stored row, through the package, back into a change.
  BoardDataInput request;
  request.id = "x";
  request.title = "Milk";
  request.content = "two";
  request.status = "Done";
  request.created_at = t0;
  request.updated_at = t0 + 5;
  request.pin = 1;
  request.goal_type = "daily";
  auto row = services::board_data_services::create_board_data(db(), request);
  ASSERT_TRUE(row) << row.error();
  const auto package = im_core::board_row_to_package(*row);
  BoardDataInput change;
  change.title = package.title;
  change.content = package.content;
  change.board_type = entity::BoardDataType::Todo;
  change.status = package.status;
  change.created_at = package.created_at / 1000;
  change.updated_at = package.updated_at / 1000;
  change.start_time = *package.start_time / 1000;
  change.due_time = *package.due_time / 1000;
  change.done_time = *package.done_time / 1000;
  change.pin = package.pin ? 1 : 0;
  change.favo = package.favo ? 1 : 0;
  change.goal_type = package.goal_type;
  EXPECT_EQ(version_of(change), version_of(*row));

  enum Expect { Newer, Older, TieDecided, Same };
  const struct {
    const char* name;
    void (*edit)(BoardDataInput&);
    Expect expect;
  } cases[] = {
      {"a later time", [](BoardDataInput& c) { *c.updated_at += 1; }, Newer},
      {"an earlier time whatever the fields",
       [](BoardDataInput& c) {
         *c.updated_at -= 1;
         c.title = "~~~~";
       },
       Older},
      {"the same time, another title", [](BoardDataInput& c) { c.title = "Milk!"; }, TieDecided},
      {"the same time, unpinned", [](BoardDataInput& c) { c.pin = 0; }, TieDecided},
      {"the same time, no goal type", [](BoardDataInput& c) { c.goal_type.reset(); }, TieDecided},
      {"a done time the store keeps anyway", [](BoardDataInput& c) { c.done_time.reset(); },
       TieDecided},
      {"nothing changed", [](BoardDataInput&) {}, Same},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDataInput edited = change;
    c.edit(edited);
    const ItemVersion incoming = version_of(edited);
    const ItemVersion stored = version_of(*row);
    switch (c.expect) {
      case Newer: EXPECT_GT(incoming, stored); break;
      case Older: EXPECT_LT(incoming, stored); break;
      // Either way, but the same both ways round, so two devices agree.
      case TieDecided:
        EXPECT_NE(incoming, stored);
        EXPECT_EQ(incoming.updated_at, stored.updated_at);
        EXPECT_EQ(incoming<stored, stored> incoming);
        break;
      case Same: EXPECT_EQ(incoming, stored); break;
    }
  }

  // A done time left on an item that is no longer done is not part of its version.
  BoardDataInput todo = change;
  todo.status = "Todo";
  todo.done_time.reset();
  BoardDataInput stale = todo;
  stale.done_time = t0;
  EXPECT_EQ(version_of(stale), version_of(todo));
}

}  // namespace
}  // namespace welk_core::domain
