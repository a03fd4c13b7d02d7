/*
 * Tests the board item services against an opened database fixture, calling them with a fixed
 * clock so that every derived time can be written out exactly. Most tests are tables of cases.
 * Each case seeds a row through create, sometimes adjusts it with raw SQL that goes round the
 * services' rules, then checks the service result and sometimes the table itself. Stored collects
 * a row's times and status into one comparable, printable value. other_columns builds SQL over
 * every column outside a given set, so the checks follow the table's actual column list.
 */
#include "welk_core/services/board_data_services.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <regex>
#include <set>

#include "welk_core/core/db_core.hpp"
#include "welk_core/core/files_test_support.hpp"
#include "welk_core/entity/board_data_column.hpp"
#include "welk_core/entity/board_data_rows.hpp"

namespace welk_core::services::board_data_services {
namespace {

using entity::BoardData;
using entity::BoardDataType;
using Rows = std::vector<std::vector<std::string>>;

// The fixed clock reading; for example, the default start and due time is now + 7200.
constexpr std::int64_t now = 1'700'000'000;

class BoardDataServicesTest : public core::testing::OpenedDatabase {
 protected:
  // On failure this records a test failure and returns an empty BoardData, so a table of cases
  // keeps running.
  BoardData create(BoardDataInput request, std::int64_t at = now) {
    auto created = create_board_data(db(), std::move(request), [at] { return at; });
    EXPECT_TRUE(created) << created.error();
    return created.value_or(BoardData{});
  }
  std::expected<BoardData, std::string> update(BoardDataInput request, std::int64_t at = now) {
    return update_board_data(db(), std::move(request), [at] { return at; });
  }

  // These helpers work on the database file through path_, not through the services, so checks and
  // setup bypass the code under test.
  Rows raw(const std::string& sql) const { return core::testing::raw_rows(path_, sql); }
  void raw_exec(const std::string& sql) const { core::testing::raw_exec(path_, sql); }
};

// The content "body" lets update cases show that an empty request content keeps the stored one.
BoardDataInput titled(std::string title) {
  BoardDataInput request;
  request.title = std::move(title);
  request.content = "body";
  return request;
}

// Success is mapped to the text "succeeded", so a wrong success shows up as a readable mismatch
// against the expected error text.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? "succeeded" : result.error();
}

// The columns of board_data outside `written`, each put into `each`, joined by `separator`.
std::string other_columns(const std::set<std::string>& written, std::string_view each,
                          std::string_view separator) {
  std::vector<std::string> others;
  for (auto column : entity::board_data_columns()) {
    const std::string name(entity::board_data_column_name(column));
    // `each` is a format pattern with one {} for the column name. For example, "({} IS NOT NULL)"
    // joined by " + " sums to the number of non-NULL columns.
    if (!written.contains(name)) others.push_back(fmt::format(fmt::runtime(each), name));
  }
  return fmt::format("{}", fmt::join(others, separator));
}

// The times and status of a row as one comparable line.
struct Stored {
  std::int64_t created_at;
  std::int64_t updated_at;
  std::optional<std::int64_t> start_time;
  std::optional<std::int64_t> due_time;
  std::optional<std::int64_t> done_time;
  std::string status;
  bool operator==(const Stored&) const = default;
};
Stored stored(const BoardData& item) {
  return {item.created_at, item.updated_at, item.start_time,
          item.due_time,   item.done_time,  item.status};
}
std::ostream& operator<<(std::ostream& out, const Stored& s) {
  // Absent times print as NULL, so a mismatch shows which time was missing.
  auto opt = [](std::optional<std::int64_t> v) { return v ? std::to_string(*v) : "NULL"; };
  return out << "{created " << s.created_at << ", updated " << s.updated_at << ", start "
             << opt(s.start_time) << ", due " << opt(s.due_time) << ", done " << opt(s.done_time)
             << ", status '" << s.status << "'}";
}

TEST_F(BoardDataServicesTest, CreateRules) {
  // The default span: created_at plus two hours.
  constexpr std::int64_t later = now + 7200;
  struct Case {
    std::string name;
    std::function<void(BoardDataInput&)> fill;
    Stored expected;
  };
  // Each expectation follows the create rules. For example, "only created_at" 100 gives start and
  // due 100 + 7200 = 7300. "Done: done time from created_at" gets 100, because updated_at falls
  // back to created_at.
  const Case cases[] = {
      {"no times", [](BoardDataInput&) {}, {now, now, later, later, std::nullopt, "Todo"}},
      {"only created_at",
       [](BoardDataInput& r) { r.created_at = 100; },
       {100, 100, 7300, 7300, std::nullopt, "Todo"}},
      {"created_at at the end of the range",
       [](BoardDataInput& r) { r.created_at = std::numeric_limits<std::int64_t>::max(); },
       {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
        std::nullopt, "Todo"}},
      {"only updated_at",
       [](BoardDataInput& r) { r.updated_at = 100; },
       {now, 100, later, later, std::nullopt, "Todo"}},
      {"only start",
       [](BoardDataInput& r) { r.start_time = 500; },
       {now, now, 500, 500, std::nullopt, "Todo"}},
      {"only due",
       [](BoardDataInput& r) { r.due_time = 600; },
       {now, now, 600, 600, std::nullopt, "Todo"}},
      {"both, in any order",
       [](BoardDataInput& r) {
         // Start after due is stored as given; the service does not reorder the pair.
         r.start_time = 900;
         r.due_time = 600;
       },
       {now, now, 900, 600, std::nullopt, "Todo"}},
      {"Done without done time",
       [](BoardDataInput& r) { r.status = "Done"; },
       {now, now, later, later, now, "Done"}},
      {"Done: done time from updated_at",
       [](BoardDataInput& r) {
         r.status = "Done";
         r.created_at = 100;
         r.updated_at = 200;
       },
       {100, 200, 7300, 7300, 200, "Done"}},
      {"Done: done time from created_at",
       [](BoardDataInput& r) {
         r.status = "Done";
         r.created_at = 100;
       },
       {100, 100, 7300, 7300, 100, "Done"}},
      {"Done with done time",
       [](BoardDataInput& r) {
         r.status = "Done";
         r.done_time = 42;
       },
       {now, now, later, later, 42, "Done"}},
      {"done in lower case",
       [](BoardDataInput& r) {
         // The status is compared byte for byte, so lower-case "done" gets no done time and loses
         // the given 42.
         r.status = "done";
         r.done_time = 42;
       },
       {now, now, later, later, std::nullopt, "done"}},
      {"Doing with done time",
       [](BoardDataInput& r) {
         r.status = "Doing";
         r.done_time = 42;
       },
       {now, now, later, later, std::nullopt, "Doing"}},
      {"unknown status kept verbatim",
       [](BoardDataInput& r) { r.status = "Finished"; },
       {now, now, later, later, std::nullopt, "Finished"}},
      {"empty status",
       [](BoardDataInput& r) { r.status = ""; },
       {now, now, later, later, std::nullopt, ""}},
  };
  // Each case inserts its own row under a fresh UUID, so the cases do not affect one another.
  for (const auto& c : cases) {
    BoardDataInput request = titled(c.name);
    c.fill(request);
    const BoardData item = create(std::move(request));
    EXPECT_EQ(stored(item), c.expected) << c.name;
    EXPECT_EQ(item.title, c.name);
  }
}

TEST_F(BoardDataServicesTest, CreateWritesItsColumnsAndNothingElse) {
  BoardDataInput request;
  request.board_type = BoardDataType::Transaction;
  const BoardData item = create(std::move(request));

  // The id must have the UUID version 4 shape: the version digit is 4 and the variant digit is one
  // of 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(
      item.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << item.id;
  EXPECT_EQ(item.type_name, "Transaction");
  EXPECT_EQ(item.title, "");
  EXPECT_EQ(item.content, "");
  EXPECT_EQ(item.pin, 0);
  EXPECT_EQ(item.favo, 0);
  EXPECT_EQ(item.share, 0);
  EXPECT_FALSE(item.goal_type);

  // Every column outside the fourteen the create writes is NULL.
  const std::string others =
      other_columns({"id", "type_name", "content", "title", "created_at", "updated_at", "status",
                     "start_time", "due_time", "done_time", "pin", "favo", "goal_type", "share"},
                    "({} IS NOT NULL)", " + ");
  // A sum of 0 means every column that create does not write is NULL. There is exactly one row at
  // this point, so the result has one cell.
  EXPECT_EQ(raw("SELECT " + others + " FROM board_data"), (Rows{{"0"}}));

  BoardDataInput given = titled("given");
  given.id = "my-id";
  given.pin = 1;
  given.favo = 2;
  given.goal_type = "daily";
  const BoardData mine = create(std::move(given));
  EXPECT_EQ(mine.id, "my-id");
  EXPECT_EQ(mine.pin, 1);
  EXPECT_EQ(mine.favo, 2);
  EXPECT_EQ(mine.goal_type, "daily");

  BoardDataInput empty_id = titled("empty id");
  empty_id.id = "";
  // An empty id is stored as given rather than replaced.
  EXPECT_EQ(create(std::move(empty_id)).id, "");
}

TEST_F(BoardDataServicesTest, CreateWithAStoredIdUpdates) {
  BoardDataInput first = titled("first");
  first.id = "same";
  first.status = "Doing";
  first.goal_type = "weekly";
  first.start_time = 500;
  create(std::move(first));
  // share is set by raw SQL because no request field reaches it; the update path must still keep
  // it.
  raw_exec("UPDATE board_data SET share = 7 WHERE id = 'same'");

  BoardDataInput again;
  again.id = "same";
  again.board_type = BoardDataType::Quote;
  // The clock now + 60 is newer than the stored updated_at of now, so it becomes the new
  // updated_at.
  const BoardData item = create(std::move(again), now + 60);

  EXPECT_EQ(item.title, "first");  // an empty title keeps the stored one
  EXPECT_EQ(item.content, "body");
  EXPECT_EQ(item.type_name, "Quote");
  EXPECT_EQ(item.status, "Doing");  // no status keeps the stored one
  EXPECT_FALSE(item.goal_type);     // no goal type clears it
  EXPECT_EQ(item.share, 7);
  // Start and due both stay 500, which the first create derived from its lone start_time.
  EXPECT_EQ(stored(item), (Stored{now, now + 60, 500, 500, std::nullopt, "Doing"}));
  // Still one row: the second create did not insert.
  EXPECT_EQ(raw("SELECT count(*) FROM board_data"), (Rows{{"1"}}));
}

TEST_F(BoardDataServicesTest, UpdateDoneTimeRules) {
  struct Case {
    std::string name;
    std::string stored_status;
    std::optional<std::int64_t> stored_done;
    std::optional<std::string> status;
    std::optional<std::int64_t> done_time;
    std::optional<std::int64_t> updated_at;
    std::optional<std::int64_t> expected_done;
  };
  // The clock for every update is newer than the seed's updated_at of now, so a missing updated_at
  // always becomes at.
  constexpr std::int64_t at = now + 100;
  const Case cases[] = {
      {"Todo to Done", "Todo", std::nullopt, "Done", std::nullopt, std::nullopt, at},
      {"Todo to Done at updated_at", "Todo", std::nullopt, "Done", std::nullopt, 300, 300},
      {"Todo to Done with done time", "Todo", std::nullopt, "Done", 77, 300, 77},
      {"Todo to Done over a stale done time", "Todo", 5, "Done", std::nullopt, std::nullopt, at},
      {"Todo to Doing with done time", "Todo", 5, "Doing", 77, std::nullopt, 5},
      {"Todo stays, done time ignored", "Todo", std::nullopt, std::nullopt, 77, std::nullopt,
       std::nullopt},
      {"Done stays, kept", "Done", 5, std::nullopt, std::nullopt, std::nullopt, 5},
      {"Done stays, given", "Done", 5, "Done", 77, std::nullopt, 77},
      {"Done stays, empty filled", "Done", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       at},
      {"Done stays, empty filled from updated_at", "Done", std::nullopt, "Done", std::nullopt, 300,
       300},
      {"Done to Todo", "Done", 5, "Todo", 77, std::nullopt, std::nullopt},
      {"Done to done (lower case)", "Done", 5, "done", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    BoardDataInput seed = titled(c.name);
    seed.id = c.name;
    create(std::move(seed));
    // The stored status and done time are written directly, to reach states that create would
    // never produce. The case names contain no quote, so they can be embedded as ids.
    raw_exec("UPDATE board_data SET status = '" + c.stored_status +
             "', done_time = " + (c.stored_done ? std::to_string(*c.stored_done) : "NULL") +
             " WHERE id = '" + c.name + "'");

    BoardDataInput request;
    request.id = c.name;
    request.status = c.status;
    request.done_time = c.done_time;
    request.updated_at = c.updated_at;
    auto updated = update(std::move(request), at);
    ASSERT_TRUE(updated) << c.name << ": " << updated.error();
    EXPECT_EQ(updated->done_time, c.expected_done) << c.name;
    // Without a given time, updated_at is at, because at is newer than the stored now.
    EXPECT_EQ(updated->updated_at, c.updated_at.value_or(at)) << c.name;
    // A missing status keeps the stored one.
    EXPECT_EQ(updated->status, c.status.value_or(c.stored_status)) << c.name;
  }
}

TEST_F(BoardDataServicesTest, AnEditIsNewerThanTheVersionItReplaces) {
  const struct {
    std::string name;
    std::int64_t stored;  // the stored updated_at
    std::optional<std::string> status;
    std::optional<std::int64_t> given;  // a received change's own time
    std::int64_t expected;
  } cases[] = {
      {"an older version", now - 100, std::nullopt, std::nullopt, now},
      {"a second edit within the same second", now, std::nullopt, std::nullopt, now + 1},
      {"another device's clock ran ahead", now + 1000, std::nullopt, std::nullopt, now + 1001},
      // A checked to-do is done at its new version, not at our clock.
      {"a to-do checked over a version from ahead", now + 1000, "Done", std::nullopt, now + 1001},
      {"the last second of time stays there", std::numeric_limits<std::int64_t>::max(),
       std::nullopt, std::nullopt, std::numeric_limits<std::int64_t>::max()},
      {"a received change keeps its own time", now + 1000, std::nullopt, now + 10, now + 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDataInput seed = titled(c.name);
    seed.id = c.name;
    seed.updated_at = c.stored;
    // The seed's updated_at is the case's stored value, while its created_at is the clock's now.
    create(std::move(seed));

    BoardDataInput request;
    request.id = c.name;
    request.status = c.status;
    request.updated_at = c.given;
    auto updated = update(std::move(request), now);
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_EQ(updated->updated_at, c.expected);
    if (c.status) {
      // The to-do that has just become Done takes its done time from the new updated_at, not from
      // the clock.
      EXPECT_EQ(updated->done_time, c.expected);
    }
  }
  // A create of a stored id is an edit of it too.
  BoardDataInput again = titled("again");
  again.id = "another device's clock ran ahead";
  // The earlier case left updated_at at now + 1001, so this create, which updates, moves it one
  // past to now + 1002.
  EXPECT_EQ(create(std::move(again)).updated_at, now + 1002);
}

TEST_F(BoardDataServicesTest, UpdateMergesTheRequest) {
  BoardDataInput seed = titled("title");
  seed.id = "a";
  seed.start_time = 500;
  seed.due_time = 600;
  seed.pin = 1;
  seed.favo = 1;
  seed.goal_type = "g";
  seed.created_at = 10;
  create(std::move(seed));

  struct Case {
    std::string name;
    std::function<void(BoardDataInput&)> fill;
    // Turns the row read before the update into the row expected after it.
    std::function<void(BoardData&)> expect;  // applied to the row before the update
  };
  const Case cases[] = {
      {"nothing given keeps times, pin and favo; clears goal type", [](BoardDataInput&) {},
       [](BoardData& e) { e.goal_type.reset(); }},
      {"title, content, type",
       [](BoardDataInput& r) {
         r.title = "new";
         r.content = "text";
         r.board_type = BoardDataType::Book;
       },
       [](BoardData& e) {
         e.title = "new";
         e.content = "text";
         e.type_name = "Book";
         e.goal_type.reset();
       }},
      {"only due sets both", [](BoardDataInput& r) { r.due_time = 900; },
       [](BoardData& e) {
         e.start_time = e.due_time = 900;
         e.goal_type.reset();
       }},
      {"only start sets both", [](BoardDataInput& r) { r.start_time = 800; },
       [](BoardData& e) {
         e.start_time = e.due_time = 800;
         e.goal_type.reset();
       }},
      {"created, pin, favo, goal type",
       [](BoardDataInput& r) {
         r.created_at = 3;
         r.pin = 0;
         r.favo = 5;
         r.goal_type = "h";
       },
       [](BoardData& e) {
         e.created_at = 3;
         e.pin = 0;
         e.favo = 5;
         e.goal_type = "h";
       }},
  };
  for (const auto& c : cases) {
    // Every case starts from the same row, because each update would otherwise build on the one
    // before. Its updated_at of 10 is older than the clock, so every case expects now + 5.
    raw_exec(
        "UPDATE board_data SET title = 'title', content = 'body', type_name = 'Todo', "
        "start_time = 500, due_time = 600, pin = 1, favo = 1, goal_type = 'g', created_at = 10, "
        "updated_at = 10");
    auto before = entity::find_board_data_by_id(db(), "a");
    ASSERT_TRUE(before && *before);
    BoardData expected = **before;
    c.expect(expected);
    expected.updated_at = now + 5;

    BoardDataInput request;
    request.id = "a";
    c.fill(request);
    auto updated = update(std::move(request), now + 5);
    ASSERT_TRUE(updated) << c.name << ": " << updated.error();
    // The whole row is compared, so any column the case does not name must come back unchanged,
    // done_time included.
    EXPECT_EQ(*updated, expected) << c.name;
  }
}

TEST_F(BoardDataServicesTest, UpdateKeepsTheColumnsItDoesNotWrite) {
  BoardDataInput seed = titled("title");
  seed.id = "a";
  create(std::move(seed));
  // A second row gives parent_id something to refer to.
  create(titled("parent"));
  // A board_project row with id p1, which project_id names below.
  raw_exec(
      "INSERT INTO board_project (id, name, is_shared, created_at, updated_at) "
      "VALUES ('p1', 'project', 0, 1, 1)");
  raw_exec(
      "UPDATE board_data SET category = 'c', amount = 12.5, currency = 'EUR', merchant = 'm', "
      "location = 'l', source = 's', tags = 't', thoughts = 'th', theme = 1, color = 'red', "
      "priority = 'high', is_recurring = 1, recurrence_type = 'weekly', recurrence_interval = 2, "
      "next_due_date = 3, progress = 4, views = 5, extra1 = 'e1', extra2 = 'e2', attachment = 'a', "
      "user_addr = 'ua', user_avatar = 'av', user_nick_name = 'nick', hero_url = 'h', "
      "project_id = 'p1', read = 1, pwd = 'pw', share = 9, deferral_count = 6, share_url = 'su', "
      "auto_follow = 1, emoji_icon = 'e', parent_id = (SELECT id FROM board_data WHERE id <> 'a'), "
      "period_type = 'pt', period_count = 7, times_per_period = 8, remind_time = 9, "
      "device_name = 'dn', device_type = 'dt', shared_with_topic = 'swt', category_id = 10, "
      "sub_category_id = 11, article_type = 12, is_featured = 1 WHERE id = 'a'");

  // Every column except the thirteen that update may write; share is among them, so it must stay
  // 9.
  const std::string others =
      other_columns({"id", "type_name", "content", "title", "created_at", "updated_at", "status",
                     "start_time", "due_time", "done_time", "pin", "favo", "goal_type"},
                    "{}", ", ");
  const std::string select = "SELECT " + others + " FROM board_data WHERE id = 'a'";
  const Rows before = raw(select);

  // The request changes title, status, start, pin and goal type, so the written columns do change
  // while the rest must not.
  BoardDataInput request = titled("changed");
  request.id = "a";
  request.status = "Done";
  request.start_time = 1;
  request.pin = 1;
  request.goal_type = "g";
  auto updated = update(std::move(request));
  ASSERT_TRUE(updated) << updated.error();
  // The unwritten columns read back exactly as before the update.
  EXPECT_EQ(raw(select), before);
  EXPECT_EQ(updated->amount, entity::Decimal(125, 1));
  EXPECT_EQ(updated->share, 9);
  EXPECT_EQ(updated->shared_with_topic, "swt");
  EXPECT_EQ(updated->project_id, "p1");
}

TEST_F(BoardDataServicesTest, ErrorTexts) {
  BoardDataInput unknown = titled("x");
  unknown.id = "nobody";
  // A request without an id fails before any lookup.
  EXPECT_EQ(error_of(update(titled("x"))), "Missing id for update");
  EXPECT_EQ(error_of(update(std::move(unknown))), "Record not found");

  // Without the table every statement fails, but the missing id is found before any.
  raw_exec("PRAGMA foreign_keys = OFF; DROP TABLE board_data");
  const std::string no_table = "error returned from database: (code: 1) no such table: board_data";
  BoardDataInput with_id = titled("x");
  with_id.id = "a";
  // The id check still comes first, even with no table.
  EXPECT_EQ(error_of(update(titled("x"))), "Missing id for update");
  // The failing lookup gives the "Query Error: " prefix, and the list statement gives the same.
  EXPECT_EQ(error_of(update(std::move(with_id))), "Query Error: " + no_table);
  EXPECT_EQ(error_of(list_board_data(db(), 0, 20, std::nullopt, std::nullopt)),
            "Query Error: " + no_table);
  // The delete's failure gives the "Execution Error: " prefix.
  EXPECT_EQ(error_of(delete_board_data(db(), "a")), "Execution Error: " + no_table);
}

TEST_F(BoardDataServicesTest, Paging) {
  auto ids = [](const std::vector<BoardData>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
  };
  auto list = [&](std::uint64_t page, std::uint64_t size) {
    auto rows = list_board_data(db(), page, size, std::nullopt, std::nullopt);
    EXPECT_TRUE(rows) << rows.error();
    return ids(rows.value_or(std::vector<BoardData>{}));
  };
  // An empty table gives an empty first page.
  EXPECT_TRUE(list(0, 20).empty());

  // Item i created at second i: the default order is the newest first.
  for (int i = 1; i <= 50; ++i) {
    BoardDataInput request = titled("item");
    request.id = fmt::format("{:02}", i);
    request.created_at = i;
    create(std::move(request));
  }
  std::vector<std::string> rows_21_to_40;
  // In the default order, newest first, page 0 holds items 50 to 31 and page 1 holds items 30 to
  // 11.
  for (int i = 30; i >= 11; --i) rows_21_to_40.push_back(fmt::format("{:02}", i));
  EXPECT_EQ(list(1, 20), rows_21_to_40);
  // Page 2 holds the last ten, items 10 to 1.
  EXPECT_EQ(list(2, 20).size(), 10u);
  EXPECT_EQ(list(0, 10000).size(), 50u);
  // The largest page size that page_clause accepts still returns every row.
  EXPECT_EQ(list(0, std::numeric_limits<std::int64_t>::max()).size(), 50u);

  constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t max_signed = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::string name;
    std::uint64_t page;
    std::uint64_t size;
  };
  // Every case here must give an empty page. For example, page INT64_MAX with size 2 exceeds
  // INT64_MAX / 2. Page UINT64_MAX / 2 + 1 with size 2 would wrap to offset 0 in unsigned
  // arithmetic, but it is refused before any multiplication.
  const Case empty_pages[] = {
      {"past the end", 3, 20},
      {"page size 0", 0, 0},
      {"page size beyond the signed range", 0, max_signed + 1},
      {"largest page size", 0, max64},
      {"offset beyond the signed range", max_signed, 2},
      {"offset wrapping around", max64 / 2 + 1, 2},
      {"largest page", max64, 1},
      {"largest page and size", max64, max64},
  };
  for (const auto& c : empty_pages) {
    EXPECT_EQ(list(c.page, c.size), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(BoardDataServicesTest, EverySortFieldInBothOrders) {
  // id, created_at, updated_at, title: each column sorts the four items differently.
  struct Item {
    std::string id;
    std::int64_t created_at;
    std::int64_t updated_at;
    std::string title;
  };
  // No two items share a value in any sort column, so each order is determined without the rowid
  // tie-breaker.
  const Item items[] = {
      {"a", 3, 2, "delta"},
      {"b", 1, 4, "alpha"},
      {"c", 4, 1, "charlie"},
      {"d", 2, 3, "bravo"},
  };
  for (const auto& item : items) {
    BoardDataInput request = titled(item.title);
    request.id = item.id;
    request.created_at = item.created_at;
    request.updated_at = item.updated_at;
    create(std::move(request));
  }
  struct Case {
    std::optional<BoardSortField> field;
    std::optional<SortOrder> order;
    std::string ids;
  };
  const Case cases[] = {
      {BoardSortField::Id, SortOrder::Asc, "abcd"},
      {BoardSortField::Id, SortOrder::Desc, "dcba"},
      {BoardSortField::CreatedAt, SortOrder::Asc, "bdac"},
      {BoardSortField::CreatedAt, SortOrder::Desc, "cadb"},
      {BoardSortField::UpdatedAt, SortOrder::Asc, "cadb"},
      {BoardSortField::UpdatedAt, SortOrder::Desc, "bdac"},
      {BoardSortField::Title, SortOrder::Asc, "bdca"},
      {BoardSortField::Title, SortOrder::Desc, "acdb"},
      {std::nullopt, std::nullopt, "cadb"},
      {std::nullopt, SortOrder::Asc, "bdac"},
      {BoardSortField::Title, std::nullopt, "acdb"},
  };
  for (const auto& c : cases) {
    auto rows = list_board_data(db(), 0, 20, c.field, c.order);
    ASSERT_TRUE(rows) << rows.error();
    std::string got;
    for (const auto& row : *rows) got += row.id;
    // Absent options print as -1 beside the enumerator numbers.
    EXPECT_EQ(got, c.ids) << (c.field ? static_cast<int>(*c.field) : -1) << " "
                          << (c.order ? static_cast<int>(*c.order) : -1);
  }
}

TEST_F(BoardDataServicesTest, Delete) {
  BoardDataInput request = titled("x");
  request.id = "a";
  create(std::move(request));
  // An unknown id deletes nothing and is not an error.
  EXPECT_EQ(delete_board_data(db(), "nobody"), 0u);
  EXPECT_EQ(delete_board_data(db(), "a"), 1u);
  // A second delete of the same id finds nothing and returns 0.
  EXPECT_EQ(delete_board_data(db(), "a"), 0u);
  EXPECT_EQ(raw("SELECT count(*) FROM board_data"), (Rows{{"0"}}));
}

}  // namespace
}  // namespace welk_core::services::board_data_services
