/*
 * Tests turning `BoardData` rows into board sync packages, writing them as JSON and reading them
 * back. Two fixture rows, one full and one sparse, are each compared with a golden object text and
 * must parse back equal to the package they came from. Further tests cover the conversion rules
 * one at a time: seconds to milliseconds with saturation, due time falling back to start time,
 * integer flags as booleans, decimal amounts as text and stored tag text as a list. The last two
 * tests check which object and array texts the reader accepts and the exact error message for each
 * one it refuses.
 */
#include "welk_core/im_core/board_sync_package.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace welk_core::im_core {
namespace {

using entity::BoardData;
using entity::Decimal;

// Every column holds a non-default value, and the flags test the integer-to-boolean rule: pin 5,
// is_recurring -1, share 1 and auto_follow 1 become true, while favo, read and is_featured 0
// become false (see `full_text`).
BoardData full_row() {
  BoardData r;
  r.id = "b1";
  r.type_name = "Todo";
  r.content = "c";
  r.title = "T";
  r.created_at = 100;
  r.updated_at = 200;
  r.status = "Done";
  r.start_time = 300;
  r.due_time = 400;
  r.done_time = 500;
  r.category = "cat";
  r.amount = Decimal(1250, 2);
  r.currency = "CNY";
  r.merchant = "m";
  r.location = "loc";
  r.source = "src";
  // Stored tags are one text; "a, b" is split at the comma and trimmed, so it becomes ["a","b"] in
  // the package.
  r.tags = "a, b";
  r.thoughts = "th";
  r.pin = 5;
  r.favo = 0;
  r.theme = 3;
  r.color = "red";
  r.priority = "high";
  r.is_recurring = -1;
  r.recurrence_type = "daily";
  r.recurrence_interval = 2;
  r.next_due_date = 600;
  r.progress = 50;
  r.views = 7;
  r.goal_type = "g";
  r.extra1 = "e1";
  r.extra2 = "e2";
  r.attachment = "att";
  r.user_addr = "ua";
  r.user_avatar = "uav";
  r.user_nick_name = "nick";
  r.hero_url = "hero";
  r.project_id = "p";
  r.read = 0;
  r.pwd = "pw";
  r.share = 1;
  r.deferral_count = 4;
  r.share_url = "su";
  r.auto_follow = 1;
  r.emoji_icon = "😀";
  r.parent_id = "par";
  r.period_type = "week";
  r.period_count = 3;
  r.times_per_period = 2;
  r.remind_time = 700;
  r.device_name = "dn";
  r.device_type = "dt";
  r.shared_with_topic = "swt";
  r.category_id = 8;
  r.sub_category_id = 9;
  r.article_type = 10;
  r.is_featured = 0;
  return r;
}

// Sets only id, type name, both times and status, so its package has 10 non-null keys: these six,
// the empty title and content, and false pin, favo and share.
BoardData sparse_row() {
  BoardData r;
  r.id = "b2";
  r.type_name = "Note";
  r.created_at = 1;
  r.updated_at = 2;
  r.status = "Todo";
  return r;
}

// Keys are in ascending byte order, not declared order: "category" comes before "categoryId", and
// "shareUrl" before "sharedWithTopic" because 'U' sorts before 'd'. Times are the row's seconds
// times 1000, e.g. createdAt 100 becomes 100000.
constexpr std::string_view full_text =
    R"({"amount":"12.50","articleType":10,"attachment":"att","autoFollow":true,"category":"cat",)"
    R"("categoryId":8,"color":"red","content":"c","createdAt":100000,"currency":"CNY","deferralCount":4,)"
    R"("deviceName":"dn","deviceType":"dt","doneTime":500000,"dueTime":400000,"emojiIcon":"😀",)"
    R"("extra1":"e1","extra2":"e2","favo":false,"goalType":"g","heroUrl":"hero","id":"b1",)"
    R"("isFeatured":false,"isRecurring":true,"location":"loc","merchant":"m","nextDueDate":600000,)"
    R"("parentId":"par","periodCount":3,"periodType":"week","pin":true,"priority":"high","progress":50,)"
    R"("projectId":"p","pwd":"pw","read":false,"recurrenceInterval":2,"recurrenceType":"daily",)"
    R"("remindTime":700000,"share":true,"shareUrl":"su","sharedWithTopic":"swt","source":"src",)"
    R"("startTime":300000,"status":"Done","subCategoryId":9,"tags":["a","b"],"theme":3,"thoughts":"th",)"
    R"("timesPerPeriod":2,"title":"T","typeName":"Todo","updatedAt":200000,"userAddr":"ua",)"
    R"("userAvatar":"uav","userNickName":"nick","views":7})";

// Title and content are empty strings rather than null, because those package members are not
// optional.
constexpr std::string_view sparse_text =
    R"({"amount":null,"articleType":null,"attachment":null,"autoFollow":null,"category":null,)"
    R"("categoryId":null,"color":null,"content":"","createdAt":1000,"currency":null,"deferralCount":null,)"
    R"("deviceName":null,"deviceType":null,"doneTime":null,"dueTime":null,"emojiIcon":null,"extra1":null,)"
    R"("extra2":null,"favo":false,"goalType":null,"heroUrl":null,"id":"b2","isFeatured":null,)"
    R"("isRecurring":null,"location":null,"merchant":null,"nextDueDate":null,"parentId":null,)"
    R"("periodCount":null,"periodType":null,"pin":false,"priority":null,"progress":null,"projectId":null,)"
    R"("pwd":null,"read":null,"recurrenceInterval":null,"recurrenceType":null,"remindTime":null,)"
    R"("share":false,"shareUrl":null,"sharedWithTopic":null,"source":null,"startTime":null,)"
    R"("status":"Todo","subCategoryId":null,"tags":null,"theme":null,"thoughts":null,)"
    R"("timesPerPeriod":null,"title":"","typeName":"Note","updatedAt":2000,"userAddr":null,)"
    R"("userAvatar":null,"userNickName":null,"views":null})";

std::string dump(const ZavikBoardPackage& p) { return package_to_json_value(p).dump(); }

// Reduces a parse result to "ok" or its error message, so the table cases below compare as plain
// strings.
std::string outcome(std::string_view text) {
  auto read = parse_board_package(text);
  return read ? "ok" : read.error().message;
}

TEST(BoardSyncPackage, RowsBecomeGoldenTextsThatReadBackEqual) {
  for (const auto& [row, text] :
       {std::pair{full_row(), full_text}, std::pair{sparse_row(), sparse_text}}) {
    const ZavikBoardPackage package = board_row_to_package(row);
    EXPECT_EQ(dump(package), text);
    // Compares a `std::expected` with a plain package; this holds only when parsing succeeded and
    // gave an equal value.
    EXPECT_EQ(parse_board_package(text), package);
  }
  const nlohmann::json sparse = package_to_json_value(board_row_to_package(sparse_row()));
  // 57 keys minus the 10 that `sparse_row` fills leaves 47 nulls.
  EXPECT_EQ(sparse.size(), 57u);
  EXPECT_EQ(std::count_if(sparse.begin(), sparse.end(), [](const auto& v) { return v.is_null(); }),
            47);
}

TEST(BoardSyncPackage, TimesAreMillisecondsAndDueFallsBackToStart) {
  const struct {
    // Expected milliseconds for each start/due pair. In the second case due is absent, so it takes
    // start's 100000; in the third, start stays absent and due is still converted.
    std::optional<std::int64_t> start, due, start_ms, due_ms;
  } cases[] = {
      {100, 200, 100000, 200000},
      {100, std::nullopt, 100000, 100000},
      {std::nullopt, 200, std::nullopt, 200000},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    BoardData row = sparse_row();
    row.start_time = c.start;
    row.due_time = c.due;
    const ZavikBoardPackage p = board_row_to_package(row);
    EXPECT_EQ(p.start_time, c.start_ms);
    EXPECT_EQ(p.due_time, c.due_ms);
  }
}

TEST(BoardSyncPackage, MillisecondsSaturateInsteadOfWrapping) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(seconds_to_millis(max / 1000), max / 1000 * 1000);
  // One second past max/1000 times 1000 would overflow, so the result clamps to max instead of
  // wrapping.
  EXPECT_EQ(seconds_to_millis(max / 1000 + 1), max);
  EXPECT_EQ(seconds_to_millis(max), max);
  EXPECT_EQ(seconds_to_millis(min / 1000), min / 1000 * 1000);
  // The same clamp applies below zero; a plain negative value such as -1 converts normally to
  // -1000.
  EXPECT_EQ(seconds_to_millis(min / 1000 - 1), min);
  EXPECT_EQ(seconds_to_millis(-1), -1000);

  BoardData row = sparse_row();
  // Row times pass through the same saturation: created_at max stays max and remind_time min stays
  // min.
  row.created_at = max;
  row.remind_time = min;
  const ZavikBoardPackage p = board_row_to_package(row);
  EXPECT_EQ(p.created_at, max);
  EXPECT_EQ(p.remind_time, min);
}

TEST(BoardSyncPackage, FlagsAmountsAndTags) {
  BoardData row = sparse_row();
  row.pin = 5;
  row.is_recurring = -1;
  EXPECT_TRUE(board_row_to_package(row).pin);
  EXPECT_EQ(board_row_to_package(row).is_recurring, true);

  const struct {
    Decimal amount;
    std::string text;
  } amounts[] = {{{1250, 2}, "12.50"}, {{3, 0}, "3"}, {{5, 2}, "0.05"}, {{-5, 1}, "-0.5"}};
  for (const auto& a : amounts) {
    row.amount = a.amount;
    EXPECT_EQ(board_row_to_package(row).amount, nlohmann::json(a.text));
  }

  using Tags = std::vector<std::string>;
  // A stored value that parses as a JSON array made only of strings (surrounding whitespace
  // allowed) is taken as is, inner spaces and empty strings included. Anything else is split at
  // commas and each piece is trimmed, U+3000 included. So "" gives one empty tag, "[]" gives none,
  // and ["a", 1] falls back to splitting into `["a"` and `1]`.
  const struct {
    std::string stored;
    Tags tags;
  } tags[] = {
      {"", {""}},
      {"word", {"word"}},
      {" one ,\u3000two ", {"one", "two"}},
      {"a,", {"a", ""}},
      {R"( [" spaced ", "", "x"] )", {" spaced ", "", "x"}},
      {"[]", {}},
      {R"(["a", 1])", {R"(["a")", "1]"}},
      {R"({"a":"b"})", {R"({"a":"b"})"}},
      {R"(["a"] x)", {R"(["a"] x)"}},
  };
  for (const auto& t : tags) {
    row.tags = t.stored;
    EXPECT_EQ(board_row_to_package(row).tags, t.tags) << t.stored;
  }
}

// Object reading: keys may come in any order, and unknown keys are skipped even when they hold a
// wrong type or deep nesting. `amount` takes any non-null value, and `id` may be null. When
// several required keys are absent, the first in declared order is reported (typeName before
// share). A key that appears twice is refused even if its first value was null.
TEST(BoardSyncPackage, ReadsObjectsAndRefusesWhatDoesNotFit) {
  // The nine keys whose package members are not optional; every other key may be left out.
  const std::string required =
      R"("typeName":"Todo","title":"T","content":"c","createdAt":1,"updatedAt":2,"status":"Todo","pin":true,"favo":false,"share":false)";
  auto with = [&](std::string extra) { return "{" + extra + required + "}"; };
  // Value errors are reported before absent keys: {"pin":1} names the integer, not the missing
  // typeName. 1e3 counts as floating point, 2^63 is an invalid integer value, and anything below
  // i64 min is reported as floating point. Tags must be a real array on the wire, unlike the comma
  // text stored in rows.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {with(""), "ok"},
      {R"({"share":false,"favo":false,"pin":true,"status":"Todo","updatedAt":2,"createdAt":1,"content":"c","title":"T","typeName":"Todo"})",
       "ok"},
      {with(R"("type_name":5,"unknown":{"deep":[[{}]]},)"), "ok"},
      {with(R"("id":null,)"), "ok"},
      {with(R"("amount":12.5,)"), "ok"},
      {with(R"("amount":{"any":[true]},)"), "ok"},
      {R"({"content":"c"})", "missing field `typeName`"},
      {R"({"typeName":"Todo","title":"T","content":"c","createdAt":1,"updatedAt":2,"status":"Todo","pin":true,"favo":false})",
       "missing field `share`"},
      {with(R"("typeName":null,)"), "invalid type: null, expected a string"},
      {with(R"("pin":true,)"), "duplicate field `pin`"},
      {with(R"("id":null,"id":"x",)"), "duplicate field `id`"},
      {R"({"pin":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"createdAt":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"createdAt":1e3})", "invalid type: floating point `1000.0`, expected i64"},
      {R"({"createdAt":"1"})", "invalid type: string \"1\", expected i64"},
      {R"({"createdAt":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"createdAt":-9223372036854775809})",
       "invalid type: floating point `-9.223372036854776e+18`, expected i64"},
      {R"({"tags":"a,b"})", "invalid type: string \"a,b\", expected a sequence"},
      {R"({"tags":["a",2]})", "invalid type: integer `2`, expected a string"},
      {with("") + " \n", "ok"},
      {with("") + " x", "trailing characters"},
      {R"("text")", "invalid type: string \"text\", expected struct ZavikBoardPackage"},
      {"null", "invalid type: null, expected struct ZavikBoardPackage"},
      {"", "EOF while parsing a value"},
      {with(R"("amount":)" + std::string(126, '[') + std::string(126, ']') + ","), "ok"},
      {with(R"("amount":)" + std::string(127, '[') + std::string(127, ']') + ","),
       "recursion limit exceeded"},
      {with(R"("other":)" + std::string(300, '[') + std::string(300, ']') + ","), "ok"},
  };
  // Trailing whitespace is allowed, other trailing text is not. Under `amount`, 126 nested arrays
  // pass and 127 hit the recursion limit, while 300 under an unknown key are skipped without that
  // error.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text.substr(0, 140);

  // A numeric amount stays a JSON number (12.5) rather than being turned into text.
  auto read = parse_board_package(with(R"("amount":12.5,"id":null,)"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->amount, nlohmann::json(12.5));
  EXPECT_EQ(read->id, std::nullopt);
}

TEST(BoardSyncPackage, ReadsTheArrayFormOfFiftySevenValues) {
  // Struct order, which the array form follows; it differs from the sorted key order of the object
  // form.
  constexpr std::string_view declared[] = {"id",
                                           "typeName",
                                           "title",
                                           "content",
                                           "createdAt",
                                           "updatedAt",
                                           "status",
                                           "startTime",
                                           "dueTime",
                                           "doneTime",
                                           "category",
                                           "amount",
                                           "currency",
                                           "merchant",
                                           "location",
                                           "source",
                                           "tags",
                                           "thoughts",
                                           "pin",
                                           "favo",
                                           "theme",
                                           "color",
                                           "priority",
                                           "isRecurring",
                                           "recurrenceType",
                                           "recurrenceInterval",
                                           "nextDueDate",
                                           "progress",
                                           "views",
                                           "goalType",
                                           "extra1",
                                           "extra2",
                                           "attachment",
                                           "userAddr",
                                           "userAvatar",
                                           "userNickName",
                                           "heroUrl",
                                           "projectId",
                                           "read",
                                           "pwd",
                                           "share",
                                           "deferralCount",
                                           "shareUrl",
                                           "autoFollow",
                                           "emojiIcon",
                                           "parentId",
                                           "periodType",
                                           "periodCount",
                                           "timesPerPeriod",
                                           "remindTime",
                                           "deviceName",
                                           "deviceType",
                                           "sharedWithTopic",
                                           "categoryId",
                                           "subCategoryId",
                                           "articleType",
                                           "isFeatured"};
  static_assert(std::size(declared) == 57);
  const ZavikBoardPackage package = board_row_to_package(full_row());
  const nlohmann::json object = package_to_json_value(package);
  nlohmann::json array = nlohmann::json::array();
  // Takes the values out of the object in declared order, which gives the array form of the same
  // package.
  for (std::string_view key : declared) array.push_back(object.at(std::string(key)));

  EXPECT_EQ(parse_board_package(array.dump()), package);
  std::string text = array.dump();
  // A 58th value is reported as trailing characters, and a comma before the closing bracket as a
  // trailing comma.
  EXPECT_EQ(outcome(text.substr(0, text.size() - 1) + ",null]"), "trailing characters");
  EXPECT_EQ(outcome(text.substr(0, text.size() - 1) + ",]"), "trailing comma");
  array.erase(array.size() - 1);
  // Too few values is a length error that gives the count actually read, here 56, and 0 for an
  // empty array.
  EXPECT_EQ(outcome(array.dump()),
            "invalid length 56, expected struct ZavikBoardPackage with 57 elements");
  EXPECT_EQ(outcome("[]"), "invalid length 0, expected struct ZavikBoardPackage with 57 elements");
}

}  // namespace
}  // namespace welk_core::im_core
