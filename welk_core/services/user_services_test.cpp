/*
 * Tests the user services against an opened database fixture, checking results both through the
 * service functions and through raw SQL on the database file at path_. The cases cover an upsert
 * that replaces a row whole, exact lookups by address and by account, which row an account lookup
 * picks when several rows share it, the errors of failed writes, and a row that the service's
 * reader refuses.
 */
#include "welk_core/services/user_services.hpp"

#include <gtest/gtest.h>

#include "welk_core/core/db_core.hpp"
#include "welk_core/core/files_test_support.hpp"

namespace welk_core::services {
namespace {

using core::testing::file_in;
using core::testing::raw_exec;
using core::testing::raw_rows;
using util::TempDir;

// Fills every optional field, so a later write with absent fields shows which columns it clears;
// the values go in the order nick, address, avatar, account, password, gender, sign, client.
UserRow full_row(std::string addr, std::string acc) {
  return {"Nick",  std::move(addr), "https://a/avatar.png", std::move(acc), "secret", "f",
          "hello", "client-1"};
}

using UserServicesTest = core::testing::OpenedDatabase;

TEST_F(UserServicesTest, UpsertInsertsThenReplacesTheWholeRow) {
  UserRow first = full_row("addr-1", "alice");
  auto inserted = upsert_user(db(), first);
  ASSERT_TRUE(inserted) << inserted.error().to_string();
  EXPECT_EQ(*inserted, first);

  UserRow second{"New Nick",   "addr-1",     std::nullopt, "alice2",
                 std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  auto replaced = upsert_user(db(), second);
  ASSERT_TRUE(replaced) << replaced.error().to_string();
  EXPECT_EQ(*replaced, second);
  // The raw read shows a single row, so the second upsert updated rather than inserted, and the
  // old values are gone from storage, not only from the returned row.
  EXPECT_EQ(raw_rows(path_, "SELECT * FROM users_talmek"),
            (std::vector<std::vector<std::string>>{
                {"New Nick", "addr-1", "NULL", "alice2", "NULL", "NULL", "NULL", "NULL"}}));
  EXPECT_EQ(**find_user_by_addr(db(), "addr-1"), second);
}

TEST_F(UserServicesTest, Lookups) {
  // Three rows: a mixed-case address, an account that is the empty string, and an account that is
  // NULL.
  ASSERT_TRUE(upsert_user(db(), full_row("Addr-X", "bob")));
  ASSERT_TRUE(upsert_user(db(), full_row("addr-empty", "")));
  ASSERT_TRUE(upsert_user(db(), UserRow{"n", "addr-null", {}, {}, {}, {}, {}, {}}));
  struct Case {
    bool by_addr;
    std::string key;
    std::optional<std::string> found_addr;
  };
  const Case cases[] = {
      {true, "Addr-X", "Addr-X"},     {true, "addr-x", std::nullopt},  // letter case counts
      {true, "nobody", std::nullopt}, {false, "bob", "Addr-X"},
      {false, "BOB", std::nullopt},   {false, "", "addr-empty"},  // the empty account, never NULL
      {false, "carol", std::nullopt},
  };
  // A missing row becomes an absent address, so found, not found and which row are compared in one
  // check.
  for (const auto& c : cases) {
    auto found = c.by_addr ? find_user_by_addr(db(), c.key) : find_user_by_acc(db(), c.key);
    ASSERT_TRUE(found) << found.error().to_string();
    std::optional<std::string> addr;
    if (*found) addr = (*found)->user_addr;
    EXPECT_EQ(addr, c.found_addr) << (c.by_addr ? "addr " : "acc ") << c.key;
  }
}

// "zeta" is stored first but sorts last by address; upserting it again goes through the update, so
// its row keeps its place instead of becoming the last one stored.
TEST_F(UserServicesTest, AccountWithTwoAddressesFindsTheFirstStored) {
  // Stored in an order that differs from key order, then the first one is logged in again.
  for (const char* addr : {"zeta", "alpha", "mid"}) {
    ASSERT_TRUE(upsert_user(db(), full_row(addr, "shared")));
  }
  ASSERT_TRUE(upsert_user(db(), full_row("zeta", "shared")));
  // Another writer's index must not change which row is found.
  raw_exec(path_, "CREATE INDEX by_acc ON users_talmek (user_acc, user_addr)");
  for (int i = 0; i < 3; ++i) {
    auto found = find_user_by_acc(db(), "shared");
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->user_addr, "zeta");
  }
}

TEST_F(UserServicesTest, WriteFailures) {
  // Updating an address that is not stored fails with record_not_updated and does not insert a
  // row.
  auto updated = update_users_talmek_row(db(), full_row("absent", "x"));
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().to_string(), "None of the records are updated");

  ASSERT_TRUE(insert_users_talmek_row(db(), full_row("dup", "x")));
  // A second insert with the same address fails with the database's uniqueness error, passed on
  // unchanged.
  auto again = insert_users_talmek_row(db(), full_row("dup", "y"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().to_string(),
            "Query Error: error returned from database: (code: 1555) UNIQUE constraint failed: "
            "users_talmek.user_addr");
  // Only the first insert's account is stored: the failed insert left nothing behind.
  EXPECT_EQ(raw_rows(path_, "SELECT user_acc FROM users_talmek"),
            (std::vector<std::vector<std::string>>{{"x"}}));
}

TEST_F(UserServicesTest, RowWithoutRequiredValueCannotBeRead) {
  // Only a table made by another writer can hold it.
  handle_.reset();
  raw_exec(
      path_,
      R"(DROP TABLE users_talmek;)"
      R"(CREATE TABLE users_talmek (user_nick_name text, user_addr text, user_avatar_url text,)"
      R"( user_acc text, user_password text, user_gender text, user_sign text, client_id text);)"
      R"(INSERT INTO users_talmek (user_acc) VALUES ('ghost');)");
  SetUp();
  // The "ghost" row has a NULL nick name; the reader reports a Type Error instead of a row, and
  // the lookup returns that error.
  auto found = find_user_by_acc(db(), "ghost");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().to_string(), "Type Error: Missing value for column 'user_nick_name'");
}

}  // namespace
}  // namespace welk_core::services
