/*
 * Exercises process_board_sync_message and create_board_from_package against a real opened
 * database. Most cases start the same way: board_data is emptied and item "b1" is seeded at an
 * older version. They then feed messages through process() and compare four things: the returned
 * outcome, the drained events, the exact lines captured from the im_service logger, and the rows
 * read back with raw SQL. package_text builds a peer-style package from a base with a patch merged
 * in. message_of builds versioned change or delete messages about item "x", which the
 * newest-version-wins cases replay in different orders. events_ persists across calls, so every
 * check drains it.
 */
#include "welk_core/domain/incoming_board_sync.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "welk_core/core/files_test_support.hpp"
#include "welk_core/entity/board_data_rows.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/util/log_capture_test_support.hpp"

namespace welk_core::domain {
namespace {

using im_core::ConnectionStatus;
using im_core::ImEvent;
using im_core::ZavikMessage;
using BoardChanged = im_core::im_event::BoardChanged;
using StatusChanged = im_core::im_event::StatusChanged;
using Rows = std::vector<std::vector<std::string>>;

// A package as a peer sends it: times in milliseconds, every key present.
std::string package_text(const nlohmann::json& patch) {
  // The base is a whole package for b1, with times in milliseconds: createdAt 1700000000000 is
  // stored as 1700000000 seconds and updatedAt as 1700000100. Both are newer than the seeded
  // 1'699'000'000, so an update of a seeded b1 applies.
  nlohmann::json package = {{"id", "b1"},
                            {"typeName", "Note"},
                            {"title", "New"},
                            {"content", "body"},
                            {"createdAt", 1700000000000},
                            {"updatedAt", 1700000100000},
                            {"status", "Todo"},
                            {"pin", true},
                            {"favo", false},
                            {"share", false},
                            {"goalType", nullptr},
                            {"startTime", nullptr},
                            {"dueTime", nullptr}};
  // With merge_patch, a key in the patch replaces the base value, which is how {{"id", nullptr}}
  // yields a package with no id at all. An empty or non-object patch leaves the base as it is.
  if (patch.is_object()) package.merge_patch(patch);  // a null in the patch removes the key
  return package.dump();
}

// Builds on OpenedDatabase for db() and path_; path_ lets raw SQL read and alter the same file
// behind the services' back.
class IncomingBoardSyncTest : public core::testing::OpenedDatabase {
 protected:
  void seed(std::string id, std::string title,
            std::optional<std::string> goal_type = std::nullopt) {
    // The item is written through the board service rather than raw SQL, so the seeded row is
    // shaped like one the app itself would store.
    services::board_data_services::BoardDataInput input;
    input.id = std::move(id);
    input.title = std::move(title);
    input.content = "old body";
    input.goal_type = std::move(goal_type);
    // In seconds, and below every version any package here carries, so no update of a seeded item
    // is skipped as older.
    input.created_at = input.updated_at = 1'699'000'000;  // older than every package here
    ASSERT_TRUE(services::board_data_services::create_board_data(db(), std::move(input)));
  }

  // "ok", or the error with its causes.
  std::string process(std::string text, std::string package) {
    // Sent as message "m1" from "alice"; the expected "Processing zavik message" log lines repeat
    // these two values.
    auto done = process_board_sync_message(
        db(), ZavikMessage{"m1", "alice", std::move(text), std::move(package)}, events_);
    return done ? "ok" : done.error().chain();
  }

  // Swapping in an empty vector means the next check sees only the events produced after this
  // call.
  std::vector<ImEvent> drained() { return std::exchange(events_, {}); }

  entity::BoardData stored(const std::string& id) const {
    auto row = entity::find_board_data_by_id(db(), id);
    // find_board_data_by_id yields an expected holding an optional: both layers must hold for the
    // row to exist.
    EXPECT_TRUE(row && *row) << id;
    // On a missing row a default BoardData is returned, so the test goes on with failed
    // expectations instead of dereferencing nothing.
    return row && *row ? **row : entity::BoardData{};
  }

  Rows rows() const {
    // Ordered by id so that the comparison does not depend on the store's row order.
    return core::testing::raw_rows(path_, "SELECT id, title FROM board_data ORDER BY id");
  }

  std::vector<ImEvent> events_;
};

TEST_F(IncomingBoardSyncTest, EnvelopesBecomeRowsEventsAndLogLines) {
  const std::string processing = "INFO Processing zavik message: id=m1, from=alice, text=";
  // Each case gives the expected outcome, events in order, every log line, and the final (id,
  // title) rows. An update of an unknown id is created and announced "created". A delete of an
  // unknown or missing id gives no event. A refused id still returns "ok" with a WARN line. A
  // package that fails to parse fails the whole call, even for a delete. An unknown text fails and
  // also emits a StatusChanged event.
  const struct {
    std::string name;
    std::string text;
    std::string package;
    std::string outcome;
    std::vector<ImEvent> events;
    std::vector<std::string> log;
    Rows rows;
  } cases[] = {
      {"update of a stored id",
       "内容更新",
       package_text({}),
       "ok",
       {BoardChanged{"b1", "New", "updated"}},
       {processing + "内容更新", "INFO Message type: Update, parsing package JSON",
        "INFO Package parsed: type=Note, title=New", "INFO Handling board update/create",
        "INFO Processing board update: type=Note, title=New, board_id=Some(\"b1\")",
        "INFO Attempting to update board: b1", "INFO Successfully updated board: b1 - New"},
       {{"b1", "New"}}},
      {"update of an unknown id creates it under that id",
       "内容更新",
       package_text({{"id", "b9"}}),
       "ok",
       {BoardChanged{"b9", "New", "created"}},
       {processing + "内容更新", "INFO Message type: Update, parsing package JSON",
        "INFO Package parsed: type=Note, title=New", "INFO Handling board update/create",
        "INFO Processing board update: type=Note, title=New, board_id=Some(\"b9\")",
        "INFO Attempting to update board: b9",
        "WARN Board b9 not found, will create instead: Record not found",
        "INFO Creating new board from package",
        "INFO Creating board: title='New', type=Note, content_len=4",
        "INFO Successfully created board: b9 - New"},
       {{"b1", "Old"}, {"b9", "New"}}},
      {"delete of a stored id",
       "删除：Old",
       package_text({{"title", "Old"}}),
       "ok",
       {BoardChanged{"b1", "", "deleted"}},
       {processing + "删除：Old", "INFO Message type: Delete, parsing package JSON",
        "INFO Package parsed: type=Note, title=Old", "INFO Handling board delete",
        "INFO Deleting board: b1", "INFO Deleted board: b1"},
       {}},
      {"delete of an unknown id",
       "删除：X",
       package_text({{"id", "b9"}}),
       "ok",
       {},
       {processing + "删除：X", "INFO Message type: Delete, parsing package JSON",
        "INFO Package parsed: type=Note, title=New", "INFO Handling board delete",
        "INFO Deleting board: b9", "WARN Board b9 not found for deletion"},
       {{"b1", "Old"}}},
      {"delete without id",
       "删除：X",
       package_text({{"id", nullptr}}),
       "ok",
       {},
       {processing + "删除：X", "INFO Message type: Delete, parsing package JSON",
        "INFO Package parsed: type=Note, title=New", "INFO Handling board delete",
        "WARN Refused board delete of None: `id`: it has no id"},
       {{"b1", "Old"}}},
      {"unknown text",
       "hello",
       R"({"id":"b1"})",
       "Unknown zavik message type",
       {StatusChanged{ConnectionStatus::failed("Unknown message type: hello")}},
       {processing + "hello",
        R"(WARN Unknown zavik message type, text: 'hello', package: '{"id":"b1"}')"},
       {{"b1", "Old"}}},
      {"missing package",
       "内容更新",
       "null",
       "Failed to parse zavik package JSON: invalid type: null, expected struct ZavikBoardPackage "
       "at line 1 column 4",
       {},
       {processing + "内容更新", "INFO Message type: Update, parsing package JSON",
        "WARN Refused board sync message m1 of item None: invalid type: null, expected struct "
        "ZavikBoardPackage at line 1 column 4"},
       {{"b1", "Old"}}},
      {"a delete needs a whole package too",
       "删除：Old",
       R"({"id":"b1"})",
       "Failed to parse zavik package JSON: missing field `typeName` at line 1 column 11",
       {},
       {processing + "删除：Old", "INFO Message type: Delete, parsing package JSON",
        "WARN Refused board sync message m1 of item Some(\"b1\"): `typeName`: missing field "
        "`typeName` at line 1 column 11"},
       {{"b1", "Old"}}},
      {"a field of the wrong kind is named",
       "内容更新",
       R"({"id":"b1","createdAt":"soon"})",
       "Failed to parse zavik package JSON: invalid type: string \"soon\", expected i64 at line 1 "
       "column 29",
       {},
       {processing + "内容更新", "INFO Message type: Update, parsing package JSON",
        "WARN Refused board sync message m1 of item Some(\"b1\"): `createdAt`: invalid type: "
        "string \"soon\", expected i64 at line 1 column 29"},
       {{"b1", "Old"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts again from a table holding only the seeded b1, so no case sees rows left
    // by another.
    core::testing::raw_exec(path_, "DELETE FROM board_data");
    seed("b1", "Old");
    // The capture is made per case, so log.lines() holds that case's lines only.
    util::LogCapture log("welk_core::domain::im_service");
    EXPECT_EQ(process(c.text, c.package), c.outcome);
    EXPECT_EQ(drained(), c.events);
    EXPECT_EQ(log.lines(), c.log);
    EXPECT_EQ(rows(), c.rows);
  }
}

TEST_F(IncomingBoardSyncTest, LogLinesShowLongValuesCut) {
  // 5 << 20 is 5,242,880 bytes: the log shows the first 200 of them, then "… (5242880 bytes)".
  const std::string title(5 << 20, 't');
  util::LogCapture log("welk_core::domain::im_service");
  // A one-megabyte text is an unknown message type, and even the WARN that echoes it must stay
  // under the 1000-byte limit checked below.
  ASSERT_EQ(process(std::string(1 << 20, 'u'), package_text({{"title", title}})),
            "Unknown zavik message type");
  // No item is seeded in this test, so b1 is created, which gives the "Successfully created board"
  // line searched for at the end.
  ASSERT_EQ(process("内容更新", package_text({{"title", title}})), "ok");
  // Only the log is cut: the stored title keeps all its bytes.
  EXPECT_EQ(stored("b1").title, title);
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  // The failure message shows only the start of an overlong line.
  for (const auto& line : lines) EXPECT_LT(line.size(), 1000u) << line.substr(0, 100);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "INFO Successfully created board: b1 - " + std::string(200, 't') +
                          "… (5242880 bytes)"),
            lines.end());
}

// One received message about item "x": a change to `title` or a delete, both at version
// t + `at` seconds, sent in milliseconds as peers do.
struct Sent {
  enum Kind { Change, Delete } kind;
  int at;
  std::string title;
};
// Versions are counted from this second; a Sent at 20 is version 1700000020.
constexpr std::int64_t t = 1'700'000'000;

std::pair<std::string, std::string> message_of(const Sent& sent) {
  // Sent in milliseconds, as peers do: at 20 becomes 1700000020000, which is read back as
  // 1700000020 in the skip lines.
  const std::string package =
      package_text({{"id", "x"}, {"title", sent.title}, {"updatedAt", (t + sent.at) * 1000}});
  // A change always carries the same text, while a delete's text ends with the title.
  return {sent.kind == Sent::Change ? "内容更新" : "删除：" + sent.title, package};
}

TEST_F(IncomingBoardSyncTest, TheNewestVersionWinsWhateverOrderAndRepeatsItArrivesIn) {
  const auto change = [](int at, std::string title) { return Sent{Sent::Change, at, title}; };
  const auto remove = [](int at, std::string title) { return Sent{Sent::Delete, at, title}; };
  const struct {
    std::string name;
    std::vector<Sent> messages;
    // The query below subtracts t from updated_at, so a row at version t + 20 reads {title, "20"}.
    Rows row;  // title and version of "x" at the end; none when deleted
    // Only lines starting "INFO Skipped" are compared, so each case lists exactly the messages
    // that changed nothing.
    std::vector<std::string> skipped;
  } cases[] = {
      {"an old change replayed over a newer one",
       {change(20, "B's later edit"), change(10, "A's old edit")},
       {{"B's later edit", "20"}},
       {"INFO Skipped board update x: older than the stored version (1700000010 < 1700000020)"}},
      {"a replay bringing back an item deleted meanwhile",
       {change(20, "B's later edit"), remove(20, "B's later edit"), change(10, "A's old edit")},
       {},
       {"INFO Skipped board update x: deleted at version 1700000020, not older than this one "
        "(1700000010)"}},
      {"a duplicate of the first of two changes",
       {change(10, "v1"), change(20, "v2"), change(10, "v1")},
       {{"v2", "20"}},
       {"INFO Skipped board update x: older than the stored version (1700000010 < 1700000020)"}},
      {"a duplicate of a change that was then deleted",
       {change(10, "v1"), remove(10, "v1"), change(10, "v1")},
       {},
       {"INFO Skipped board update x: deleted at version 1700000010, not older than this one "
        "(1700000010)"}},
      {"a duplicate of the same change",
       {change(10, "v1"), change(10, "v1")},
       {{"v1", "10"}},
       {"INFO Skipped board update x: the same as the stored version"}},
      {"an edit made after the delete recreates the item",
       {change(10, "v1"), remove(10, "v1"), change(30, "edited later")},
       {{"edited later", "30"}},
       {}},
      {"a delete of an older version leaves the newer edit",
       {change(10, "v1"), change(30, "v2"), remove(10, "v1")},
       {{"v2", "30"}},
       {"INFO Skipped board delete x: the stored version is newer than the deleted one "
        "(1700000030 > 1700000010)"}},
      {"a delete that overtook the change it deleted",
       {remove(10, "v1"), change(10, "v1")},
       {},
       {"INFO Skipped board update x: deleted at version 1700000010, not older than this one "
        "(1700000010)"}},
      {"a delete of the very version stored",
       {change(10, "v1"), remove(10, "v1"), remove(10, "v1")},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::testing::raw_exec(path_, "DELETE FROM board_data");
    // Dropping the remembered deletes keeps a delete of "x" in one case from skipping a change in
    // the next.
    core::testing::raw_exec(path_, "DROP TABLE IF EXISTS vesk_tombstones");
    util::LogCapture log("welk_core::domain::im_service");
    for (const Sent& sent : c.messages) {
      auto [text, package] = message_of(sent);
      // Skipped messages still return "ok": losing to a newer version is not an error.
      ASSERT_EQ(process(text, package), "ok");
    }
    EXPECT_EQ(core::testing::raw_rows(
                  path_, "SELECT title, updated_at - 1700000000 FROM board_data WHERE id = 'x'"),
              c.row);
    std::vector<std::string> skipped;
    for (const auto& line : log.lines()) {
      if (line.starts_with("INFO Skipped")) skipped.push_back(line);
    }
    EXPECT_EQ(skipped, c.skipped);
  }
}

TEST_F(IncomingBoardSyncTest, TwoChangesOfTheSameSecondEndTheSameInEitherOrder) {
  const Sent first{Sent::Change, 10, "Alpha"};
  const Sent second{Sent::Change, 10, "Beta"};
  Rows ends[2];
  std::size_t changes_announced = 0;
  for (int order = 0; order < 2; ++order) {
    core::testing::raw_exec(path_, "DELETE FROM board_data");
    // Order 0 sends Alpha then Beta, and order 1 sends Beta then Alpha, both at the same version
    // 10.
    for (const Sent& sent : order == 0 ? std::vector{first, second} : std::vector{second, first}) {
      auto [text, package] = message_of(sent);
      ASSERT_EQ(process(text, package), "ok");
    }
    ends[order] = core::testing::raw_rows(path_, "SELECT title FROM board_data");
    // Both orders are summed, so the count checks the events of a tie as a whole.
    changes_announced += drained().size();
  }
  EXPECT_EQ(ends[0], ends[1]);
  // The loser changes nothing whether it comes first (then overwritten) or last (then skipped).
  EXPECT_EQ(changes_announced, 3u);
}

// What every device would read its own way is refused with a log line, or read one way.
TEST_F(IncomingBoardSyncTest, APackageEndsTheSameOnEveryDeviceOrIsRefused) {
  // As seconds, this is 9223372036854775, far past the last second of year 9999.
  const std::int64_t max_ms = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::string name;
    std::string text;
    nlohmann::json patch;
    std::string warning;
  } refused[] = {
      {"update without id",
       "内容更新",
       {{"id", nullptr}},
       "WARN Refused board update of None: `id`: it has no id"},
      {"update with an empty id",
       "内容更新",
       {{"id", ""}},
       "WARN Refused board update of Some(\"\"): `id`: its id is empty"},
      {"delete with an empty id",
       "删除：Old",
       {{"id", ""}},
       "WARN Refused board delete of Some(\"\"): `id`: its id is empty"},
      {"update with a megabyte id",
       "内容更新",
       {{"id", std::string(1 << 20, 'x')}},
       fmt::format("WARN Refused board update of Some(\"{}… (1048576 bytes)\"): `id`: its id of "
                   "1048576 bytes is longer than 128",
                   std::string(200, 'x'))},
      {"update far in the future",
       "内容更新",
       {{"updatedAt", max_ms}},
       fmt::format(
           "WARN Refused board update of Some(\"b1\"): `updatedAt`: its time {} is past the year "
           "9999",
           max_ms / 1000)},
      {"delete far in the future",
       "删除：Old",
       {{"updatedAt", 253'402'300'800'000}},
       "WARN Refused board delete of Some(\"b1\"): `updatedAt`: its time 253402300800 is past "
       "the year 9999"},
  };
  // Each refused package must return "ok", leave the seeded row as "Old", emit no event, and log
  // its warning.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    core::testing::raw_exec(path_, "DELETE FROM board_data");
    seed("b1", "Old");
    util::LogCapture log("welk_core::domain::im_service");
    ASSERT_EQ(process(c.text, package_text(c.patch)), "ok");
    EXPECT_EQ(rows(), (Rows{{"b1", "Old"}}));
    EXPECT_EQ(drained(), std::vector<ImEvent>{});
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.warning), lines.end());
  }
  // The refused deletes left no table of remembered deletes behind: a refused delete records
  // nothing.
  EXPECT_EQ(core::testing::raw_rows(path_,
                                    "SELECT count(*) FROM sqlite_master WHERE name = "
                                    "'vesk_tombstones'"),
            Rows{{"0"}});

  // Done without a done time: the time of the change, whether the item is new here, or stored
  // already Done with a done time of this device's own.
  const auto done = package_text({{"status", "Done"}, {"id", "b2"}});
  // b2 is new here, and Done without a doneTime; the check below expects the change time
  // 1700000100 as its done_time.
  ASSERT_EQ(process("内容更新", done), "ok");
  // b1 becomes Done with a local done_time of 5. Its updated_at is older than the package's, so
  // the next update applies rather than being skipped.
  core::testing::raw_exec(path_,
                          "UPDATE board_data SET status = 'Done', done_time = 5, "
                          "updated_at = 1699000000 WHERE id = 'b1'");
  // The package is for b1 (the base id), Done without a doneTime, and the stored done_time 5 is
  // replaced by the change time.
  ASSERT_EQ(process("内容更新", package_text({{"status", "Done"}, {"title", "Renamed"}})), "ok");
  EXPECT_EQ(core::testing::raw_rows(path_, "SELECT id, done_time FROM board_data ORDER BY id"),
            (Rows{{"b1", "1700000100"}, {"b2", "1700000100"}}));

  // The last second of 9999 is the latest version, not past it: an update and a delete there
  // apply.
  const std::int64_t last_second_ms = 253'402'300'799'000;
  const struct {
    std::string name;
    std::string text;
    Rows after;
  } at_the_bound[] = {
      {"update", "内容更新", {{"b1", "Last"}}},
      {"delete", "删除：Old", {}},
  };
  for (const auto& c : at_the_bound) {
    SCOPED_TRACE(c.name);
    core::testing::raw_exec(path_, "DELETE FROM board_data");
    seed("b1", "Old");
    // Expressed in milliseconds, 253'402'300'799'000 is one second before the first refused value,
    // 253'402'300'800'000.
    ASSERT_EQ(process(c.text, package_text({{"updatedAt", last_second_ms}, {"title", "Last"}})),
              "ok");
    EXPECT_EQ(rows(), c.after);
  }
}

TEST_F(IncomingBoardSyncTest, TimesAboveTenBillionAreMilliseconds) {
  const struct {
    nlohmann::json patch;
    std::int64_t created_at, updated_at;
    std::optional<std::int64_t> start, due, done;
  } cases[] = {
      {{}, 1'700'000'000, 1'700'000'100, 1'700'000'000 + 7200, 1'700'000'000 + 7200, std::nullopt},
      {{{"createdAt", 1'600'000'000}, {"updatedAt", 10'000'000'000}},
       1'600'000'000,
       10'000'000'000,
       1'600'000'000 + 7200,
       1'600'000'000 + 7200,
       std::nullopt},
      {{{"dueTime", 1'700'000'500'999}},
       1'700'000'000,
       1'700'000'100,
       1'700'000'500,
       1'700'000'500,
       std::nullopt},
      {{{"startTime", 1'700'000'400}, {"doneTime", 1'700'000'600'000}, {"status", "Done"}},
       1'700'000'000,
       1'700'000'100,
       1'700'000'400,
       1'700'000'400,
       1'700'000'600},
      {{{"startTime", 1'700'000'400'000}, {"dueTime", 1'700'000'900}},
       1'700'000'000,
       1'700'000'100,
       1'700'000'400,
       1'700'000'900,
       std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.patch.dump());
    // Ids t0, t1 and so on give each case a new item, so no earlier case's version can make it be
    // skipped.
    const std::string id = "t" + std::to_string(n++);
    nlohmann::json patch = c.patch;
    patch["id"] = id;
    // Worked examples from the cases. With no start or due time, both become createdAt + 7200. An
    // updatedAt of exactly 10'000'000'000 stays seconds. A dueTime of 1'700'000'500'999 ms drops
    // its 999 ms. A missing start takes the due time, and a missing due takes the start time.
    ASSERT_EQ(process("内容更新", package_text(patch)), "ok");
    const entity::BoardData row = stored(id);
    EXPECT_EQ(row.created_at, c.created_at);
    EXPECT_EQ(row.updated_at, c.updated_at);
    EXPECT_EQ(row.start_time, c.start);
    EXPECT_EQ(row.due_time, c.due);
    EXPECT_EQ(row.done_time, c.done);
    // The base package's pin of true is stored as 1.
    EXPECT_EQ(row.pin, 1);
  }
}

TEST_F(IncomingBoardSyncTest, GoalTypeTravelsWithTheEdit) {
  // Before, every synced edit wiped the goal type: the request never carried it.
  seed("b1", "Old", "weekly");
  // Each a later edit than the one before.
  auto edit = [at = 1'700'000'100'000LL](nlohmann::json patch) mutable {
    patch["updatedAt"] = at += 1000;
    return package_text(patch);
  };
  ASSERT_EQ(process("内容更新", edit({{"goalType", "weekly"}})), "ok");
  EXPECT_EQ(stored("b1").goal_type, "weekly");
  ASSERT_EQ(process("内容更新", edit({{"goalType", "daily"}})), "ok");
  EXPECT_EQ(stored("b1").goal_type, "daily");
  // An explicit null goalType clears the stored one rather than leaving it.
  ASSERT_EQ(process("内容更新", edit({{"goalType", nullptr}})), "ok");
  EXPECT_EQ(stored("b1").goal_type, std::nullopt);
  // A goal type is kept on create as well as on update: b2 does not exist yet.
  ASSERT_EQ(process("内容更新", edit({{"id", "b2"}, {"goalType", "monthly"}})), "ok");
  EXPECT_EQ(stored("b2").goal_type, "monthly");

  // Our own echo, built from the stored row, leaves the row as it was.
  const entity::BoardData before = stored("b2");
  // The echo is built from the stored row by the same conversions the app uses to send a package
  // of its own.
  const std::string echo =
      im_core::package_to_json_value(im_core::board_row_to_package(before)).dump();
  ASSERT_EQ(process("内容更新", echo), "ok");
  // The whole row is compared, so any field the round trip lost or changed would show.
  EXPECT_EQ(stored("b2"), before);
}

TEST_F(IncomingBoardSyncTest, AnUnknownTextShowsOnlyItsFirstFiftyCharacters) {
  std::string text;
  // 80 characters that alternate 'a' and '字', where each '字' takes three bytes in UTF-8.
  for (int i = 0; i < 80; ++i) text += i % 2 ? "字" : "a";
  util::LogCapture log("welk_core::domain::im_service");
  EXPECT_EQ(process(text, "null"), "Unknown zavik message type");
  std::string first_fifty;
  // The first 50 characters are 25 'a' and 25 '字', which is 100 bytes: the status text is cut by
  // characters, not bytes.
  for (int i = 0; i < 50; ++i) first_fifty += i % 2 ? "字" : "a";
  EXPECT_EQ(drained(), (std::vector<ImEvent>{StatusChanged{
                           ConnectionStatus::failed("Unknown message type: " + first_fifty)}}));
  // The log line keeps the whole 80-character text: only the status text is cut.
  EXPECT_EQ(log.lines().back(),
            "WARN Unknown zavik message type, text: '" + text + "', package: 'null'");
}

TEST_F(IncomingBoardSyncTest, StoreFailuresBecomeErrors) {
  // With the table gone, every query fails.
  core::testing::raw_exec(path_, "DROP TABLE board_data");
  util::LogCapture log("welk_core::domain::im_service");
  const std::string update = process("内容更新", package_text({}));
  // A store that cannot be read is not taken for a missing row: nothing is created.
  EXPECT_EQ(update,
            "Failed to update board: Query Error: error returned from database: (code: 1) no such "
            "table: board_data");
  // No "not found, will create" line follows the attempt, so a failing read is not treated as a
  // missing row.
  EXPECT_EQ(log.lines().back(), "INFO Attempting to update board: b1");
  const std::string remove = process("删除：x", package_text({}));
  EXPECT_EQ(remove,
            "Failed to delete board: Query Error: error returned from database: (code: 1) no "
            "such table: board_data");
  // Neither failure announces a change.
  EXPECT_TRUE(drained().empty());
}

TEST_F(IncomingBoardSyncTest, CreateFromPackagePrefersTheGivenId) {
  // Parsed the same way a received package is, with "from-package" as its own id.
  auto package = im_core::parse_board_package(package_text({{"id", "from-package"}}));
  ASSERT_TRUE(package.has_value());
  // The given id wins over the package's id, so the row is stored as "given".
  ASSERT_TRUE(create_board_from_package(*package, "given", db(), events_).has_value());
  EXPECT_EQ(rows(), (Rows{{"given", "New"}}));
  // A stored id is updated, and still announced as created.
  package->title = "Again";
  ASSERT_TRUE(create_board_from_package(*package, "given", db(), events_).has_value());
  EXPECT_EQ(rows(), (Rows{{"given", "Again"}}));
  // Each event carries the title stored at that call, and both say "created".
  EXPECT_EQ(drained(), (std::vector<ImEvent>{BoardChanged{"given", "New", "created"},
                                             BoardChanged{"given", "Again", "created"}}));
}

}  // namespace
}  // namespace welk_core::domain
