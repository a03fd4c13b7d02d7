#include "welk_core/core/db_core.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <latch>
#include <map>
#include <sstream>
#include <thread>

#include "welk_core/core/files_test_support.hpp"
#include "welk_core/core/schema_sync.hpp"
#include "welk_core/entity/board_data_column.hpp"
#include "welk_core/entity/board_data_rows.hpp"
#include "welk_core/entity/registered_entities.hpp"

namespace welk_core::core {
namespace {

using testing::file_in;
using testing::raw_exec;
using testing::raw_rows;
using util::TempDir;

// The schema of a new board database as the engine keeps it in sqlite_master, written out by
// hand from the table definitions.
const std::map<std::string, std::string>& expected_table_statements() {
  // Built once on first call and shared by every test. Keys are table names, and std::map sorts
  // them, so comparing with table_statements does not depend on the order of sqlite_master's rows.
  // The text keeps the engine's spacing, such as "( " after the name and " )" at the end, because
  // sqlite_master stores the CREATE statement as it was issued.
  static const std::map<std::string, std::string> statements = {
      {"board_data",
       R"(CREATE TABLE "board_data" ( "id" text NOT NULL PRIMARY KEY, )"
       R"("type_name" text NOT NULL, "content" text NOT NULL, "title" text NOT NULL, )"
       R"("created_at" integer NOT NULL, "updated_at" integer NOT NULL, )"
       R"("status" text NOT NULL, "start_time" integer, "due_time" integer, )"
       R"("done_time" integer, "category" text, "amount" real_decimal, "currency" text, )"
       R"("merchant" text, "location" text, "source" text, "tags" text, "thoughts" text, )"
       R"("pin" integer NOT NULL, "favo" integer NOT NULL, "theme" integer, "color" text, )"
       R"("priority" text, "is_recurring" integer, "recurrence_type" text, )"
       R"("recurrence_interval" integer, "next_due_date" integer, "progress" integer, )"
       R"("views" integer, "goal_type" text, "extra1" text, "extra2" text, )"
       R"("attachment" text, "user_addr" text, "user_avatar" text, "user_nick_name" text, )"
       R"("hero_url" text, "project_id" text, "read" integer, "pwd" text, )"
       R"("share" integer NOT NULL, "deferral_count" integer, "share_url" text, )"
       R"("auto_follow" integer, "emoji_icon" text, "parent_id" text, "period_type" text, )"
       R"("period_count" integer, "times_per_period" integer, "remind_time" integer, )"
       R"("device_name" text, "device_type" text, "shared_with_topic" text, )"
       R"("category_id" integer, "sub_category_id" integer, "article_type" integer, )"
       R"("is_featured" integer, )"
       R"(FOREIGN KEY ("parent_id") REFERENCES "board_data" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION, )"
       R"(FOREIGN KEY ("project_id") REFERENCES "board_project" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION ))"},
      {"board_image_junction",
       R"(CREATE TABLE "board_image_junction" ( "board_id" text NOT NULL, "image_id" text NOT NULL, )"
       R"(CONSTRAINT "pk-board_image_junction" PRIMARY KEY ("board_id", "image_id"), )"
       R"(FOREIGN KEY ("board_id") REFERENCES "board_data" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION, )"
       R"(FOREIGN KEY ("image_id") REFERENCES "board_data_image" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION ))"},
      {"contacts",
       R"(CREATE TABLE "contacts" ( "id" text NOT NULL PRIMARY KEY, "last_name" text NOT NULL, )"
       R"("first_name" text NOT NULL, "room_id" text NOT NULL, "avatar" text, "acc" text, )"
       R"("room_type" text, "is_group" integer NOT NULL, "is_close" integer, "presence" text, )"
       R"("gender" text, "sign" text, "loc" text, "level" integer, "public" integer NOT NULL, )"
       R"("mute" integer NOT NULL, "pin" integer NOT NULL, "last_presence_time" integer, )"
       R"("tail" text, "draft" text, "speak_type" text, "color" text ))"},
      {"reading",
       R"(CREATE TABLE "reading" ( "id" text NOT NULL PRIMARY KEY, "created_at" integer, )"
       R"("title" text, "summary" text, "content" text, "tags" text, "url" text, "img_url" text, )"
       R"("video_url" text, "source_name" text, "source_url" text, "source_avatar_url" text, )"
       R"("hero_img_url" text, "author" text, "published_at" integer, "description" text, )"
       R"("category" text, "content_length" integer, "type" text, "comments_count" integer, )"
       R"("likes_count" integer, "shares_count" integer, "rating" integer, "license" text, )"
       R"("copyright_holder" text, "source_type" text, "language" text, "extra_1" text, )"
       R"("extra_2" text, "extra_3" text, "user_id" integer, "category_id" integer, )"
       R"("pin" integer NOT NULL, "favo" integer NOT NULL, "read" integer NOT NULL, )"
       R"("theme" integer, "color" text, "normal" text NOT NULL ))"},
      {"comment_data",
       R"(CREATE TABLE "comment_data" ( "id" text NOT NULL PRIMARY KEY, "board_id" text NOT NULL, )"
       R"("from_name" text NOT NULL, "from_id" text NOT NULL, "avatar_url" text NOT NULL, )"
       R"("content" text NOT NULL, "type" text NOT NULL, "extra" text NOT NULL, )"
       R"("created_at" integer NOT NULL, "reply_to_id" text NOT NULL, "is_edited" integer NOT NULL, )"
       R"("likes_count" integer NOT NULL, "dislikes_count" integer NOT NULL, )"
       R"("device_info" text NOT NULL, "ip_address" text NOT NULL, )"
       R"(FOREIGN KEY ("board_id") REFERENCES "board_data" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION ))"},
      {"users_talmek",
       R"(CREATE TABLE "users_talmek" ( "user_nick_name" text NOT NULL, )"
       R"("user_addr" text NOT NULL PRIMARY KEY, "user_avatar_url" text, "user_acc" text, )"
       R"("user_password" text, "user_gender" text, "user_sign" text, "client_id" text ))"},
      {"messages",
       R"(CREATE TABLE "messages" ( "id" text NOT NULL PRIMARY KEY, "type" text NOT NULL, )"
       R"("from_id" text NOT NULL, "from_name" text, "img_url" text, "to_id" text, "to_name" text, )"
       R"("text" text NOT NULL, "extra" text, "room_id" text NOT NULL, "originality" text NOT NULL, )"
       R"("attachment" text, "thumbnail" text, "original_id" text, "send_time" integer NOT NULL, )"
       R"("size" integer, "status" text NOT NULL, "mime" text, "longitude" real_decimal, )"
       R"("latitude" real_decimal, "pin" integer NOT NULL, "favo" integer NOT NULL, )"
       R"("theme" integer, "device_name" text, "device_type" text, "color" text, "effect" text, )"
       R"("is_self_destruct" integer NOT NULL, "expire_time" integer, )"
       R"("time_capsule" integer NOT NULL, "unlock_time" integer, "encrypted" integer NOT NULL, )"
       R"("password" text, "view_count" integer NOT NULL, "like_count" integer NOT NULL ))"},
      {"normal_comment",
       R"(CREATE TABLE "normal_comment" ( "id" text NOT NULL PRIMARY KEY, )"
       R"("belong_id" text NOT NULL, "from_name" text NOT NULL, "from_id" text NOT NULL, )"
       R"("avatar_url" text NOT NULL, "content" text NOT NULL, "type" text NOT NULL, )"
       R"("extra" text NOT NULL, "created_at" integer NOT NULL, "reply_to_id" text NOT NULL, )"
       R"("is_edited" integer NOT NULL, "likes_count" integer NOT NULL, )"
       R"("dislikes_count" integer NOT NULL, "device_info" text NOT NULL, )"
       R"("ip_address" text NOT NULL ))"},
      {"board_data_image",
       R"(CREATE TABLE "board_data_image" ( "id" text NOT NULL PRIMARY KEY, )"
       R"("name" text NOT NULL UNIQUE, "color" text NOT NULL UNIQUE, "url" text NOT NULL UNIQUE, )"
       R"("source" text NOT NULL UNIQUE, "w" text NOT NULL UNIQUE, "h" text NOT NULL UNIQUE, )"
       R"("size" text NOT NULL UNIQUE, "type" text NOT NULL UNIQUE ))"},
      {"invitations",
       R"(CREATE TABLE "invitations" ( "id" text NOT NULL PRIMARY KEY, "from_id" text NOT NULL, )"
       R"("from_name" text, "from_avatar" text, "send_time" integer NOT NULL, )"
       R"("incoming" integer NOT NULL, "status" text NOT NULL ))"},
      {"habit_record",
       R"(CREATE TABLE "habit_record" ( "id" text NOT NULL PRIMARY KEY, )"
       R"("board_data_id" text NOT NULL, "check_in_time" integer NOT NULL, "comment" text, )"
       R"("photo_url" text, "mood" text, "created_by" text, "synced" integer, )"
       R"("geo_location" text, "tags" text, "duration" integer, "device_info" text, )"
       R"("is_manual" integer, )"
       R"(FOREIGN KEY ("board_data_id") REFERENCES "board_data" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION ))"},
      {"message_index",
       R"(CREATE TABLE "message_index" ( "message_id" text NOT NULL PRIMARY KEY, )"
       R"("original_id" text, )"
       R"(FOREIGN KEY ("original_id") REFERENCES "messages" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION, )"
       R"(FOREIGN KEY ("message_id") REFERENCES "messages" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION ))"},
      {"board_media_junction",
       R"(CREATE TABLE "board_media_junction" ( "board_id" text NOT NULL, "media_id" text NOT NULL, )"
       R"(CONSTRAINT "pk-board_media_junction" PRIMARY KEY ("board_id", "media_id"), )"
       R"(FOREIGN KEY ("board_id") REFERENCES "board_data" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION, )"
       R"(FOREIGN KEY ("media_id") REFERENCES "board_data_media" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION ))"},
      {"room_member",
       R"(CREATE TABLE "room_member" ( "id" text NOT NULL, "last_name" text NOT NULL, )"
       R"("first_name" text NOT NULL, "room_id" text NOT NULL, "role" text, "avatar" text, )"
       R"("tail" text, "gender" text NOT NULL, "sign" text NOT NULL, "loc" text NOT NULL, )"
       R"("level" integer, "vip_plan" integer, "vip_start_time" integer, "precense" text, )"
       R"("precense_at" integer, CONSTRAINT "pk-room_member" PRIMARY KEY ("id", "room_id") ))"},
      {"board_tag_junction",
       R"(CREATE TABLE "board_tag_junction" ( "board_id" text NOT NULL, "tag_id" text NOT NULL, )"
       R"(CONSTRAINT "pk-board_tag_junction" PRIMARY KEY ("board_id", "tag_id"), )"
       R"(FOREIGN KEY ("board_id") REFERENCES "board_data" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION, )"
       R"(FOREIGN KEY ("tag_id") REFERENCES "board_data_tag" ("id") ON DELETE NO ACTION ON UPDATE NO ACTION ))"},
      {"users",
       R"(CREATE TABLE "users" ( "id" text NOT NULL PRIMARY KEY, "last_name" text NOT NULL, )"
       R"("first_name" text NOT NULL, "username" text, "password" text, "avatar" text, )"
       R"("client_id" text ))"},
      {"board_project",
       R"(CREATE TABLE "board_project" ( "id" text NOT NULL PRIMARY KEY, "name" text NOT NULL, )"
       R"("icon" text, "is_shared" integer NOT NULL, "users" text, "creator" text, )"
       R"("password" text, "link" text, "type" text, "description" text, )"
       R"("created_at" integer NOT NULL, "updated_at" integer NOT NULL, "views" integer, )"
       R"("goal_type" text, "extra1" text, "extra2" text, "attachment" text, "user_addr" text, )"
       R"("user_avatar" text, "user_nick_name" text, "hero_url" text, "color" text, )"
       R"("status" text, "stars" integer, "start_time" integer, "due_time" integer, )"
       R"("done_time" integer, "shared_with_topic" text ))"},
      {"board_data_media",
       R"(CREATE TABLE "board_data_media" ( "id" text NOT NULL PRIMARY KEY, )"
       R"("name" text NOT NULL UNIQUE, "color" text NOT NULL UNIQUE, "url" text NOT NULL UNIQUE, )"
       R"("source" text NOT NULL UNIQUE, "w" text NOT NULL UNIQUE, "h" text NOT NULL UNIQUE, )"
       R"("size" text NOT NULL UNIQUE, "type" text NOT NULL UNIQUE, )"
       R"("media_type" text NOT NULL UNIQUE, "duration" integer, "bitrate" integer, )"
       R"("codec" text, "mime_type" text, "thumbnail_url" text, "language" text, "tags" text, )"
       R"("created_at" integer NOT NULL, "updated_at" integer ))"},
      {"tag", R"(CREATE TABLE "tag" ( "id" text NOT NULL PRIMARY KEY, "name" text NOT NULL, )"
              R"("color" text, "for_type" text ))"},
      {"board_data_tag", R"(CREATE TABLE "board_data_tag" ( "id" text NOT NULL PRIMARY KEY, )"
                         R"("name" text NOT NULL UNIQUE, "color" text NOT NULL UNIQUE ))"},
  };
  // A reference to the static map; callers copy out single statements with at().
  return statements;
}

// Only rows of type 'table' are kept, so indexes never appear here. The file must already exist,
// because raw_rows opens without SQLITE_OPEN_CREATE and throws otherwise. A file that holds no
// tables gives an empty map.
std::map<std::string, std::string> table_statements(const std::string& path) {
  std::map<std::string, std::string> tables;
  for (auto& row : raw_rows(path, "SELECT name, sql FROM sqlite_master WHERE type = 'table'")) {
    tables[row[0]] = row[1];
  }
  return tables;
}

// The table name is pasted into the query text, so this is only called with the literal names used
// in these tests. Names come back in declaration order, with columns added by ALTER TABLE at the
// end, which is what the column-order expectations rely on. An unknown table gives an empty
// vector.
std::vector<std::string> column_names(const std::string& path, const std::string& table) {
  std::vector<std::string> names;
  for (auto& row : raw_rows(path, "SELECT name FROM pragma_table_info('" + table + "')")) {
    names.push_back(row[0]);
  }
  return names;
}

// The whole file as raw bytes. Two snapshots are equal only if no byte of the file changed between
// them, which is how the reopen tests show that synchronisation wrote nothing.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// `version` lets a test substitute a fake engine-version reader. On failure the string is
// CoreError::to_string, so every expected text starts with "Database initialization failed: ".
std::string open_error(const std::string& url,
                       const EngineVersionReader& version = read_engine_version) {
  auto handle = open_database(url, version);
  if (handle) return "opened";
  return handle.error().to_string();
}

// The path "a/b/c" does not exist beforehand, so every directory level is created by open_database
// itself.
TEST(OpenDatabaseTest, CreatesDirectoriesFileAndEveryTable) {
  TempDir dir;
  std::string path = file_in(dir, "a/b/c/vesk.db");
  // With umask 022, a directory created with the usual default mode would end up 0755. Getting
  // 0700 below therefore shows that the mode is chosen by the opener. The mask is held in an
  // optional so that reset() restores the previous umask right after the open.
  std::optional<util::ScopedUmask> mask(std::in_place, 022);
  auto handle = open_database("sqlite:" + path);
  mask.reset();
  ASSERT_TRUE(handle) << handle.error().to_string();

  // Zero-initialised so the struct holds no stale bits if stat fails; the ASSERT stops the test in
  // that case anyway.
  struct stat status{};
  // "a/b" is an intermediate directory, not the file's own parent, so the mode check covers every
  // level that is created.
  ASSERT_EQ(::stat(file_in(dir, "a/b").c_str(), &status), 0);
  // Masks to the permission bits only, dropping the file-type bits that st_mode also carries.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  // The full CREATE text of every table is compared, so a missing column, a missing constraint or
  // an extra table all fail here.
  EXPECT_EQ(table_statements(path), expected_table_statements());
  // Keys and UNIQUE columns carry the engine's own indexes only.
  EXPECT_TRUE(
      raw_rows(path, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")
          .empty());

  // foreign_keys is a setting of each connection, so it has to be read through the handle that
  // open_database returned, not through a raw connection.
  auto enforced = handle->query_first("PRAGMA foreign_keys", {},
                                      [](const Row& row) { return row.integer("foreign_keys"); });
  // The first * unwraps the expected, the second unwraps the optional row. The value 1 means
  // enforcement is on.
  EXPECT_EQ(**enforced, std::optional<std::int64_t>(1));
}

// The first open creates the schema and the later two find it current.
TEST(OpenDatabaseTest, ReopeningACurrentFileChangesNothing) {
  TempDir dir;
  std::string path = file_in(dir, "vesk.db");
  ASSERT_TRUE(open_database("sqlite:" + path));
  // The snapshot is taken after the first open, so only the second and third opens are being
  // tested for writes.
  std::string before = file_bytes(path);
  ASSERT_TRUE(open_database("sqlite:" + path));
  ASSERT_TRUE(open_database("sqlite:" + path));
  EXPECT_EQ(file_bytes(path), before);
}

TEST(OpenDatabaseTest, UrlsNameExactlyTheFileThatIsCreated) {
  TempDir dir;
  // Relative URLs such as "sqlite:plain.db" resolve against the working directory, so it is moved
  // into the temporary directory. It is restored before the listing, which uses absolute paths.
  std::optional<util::ScopedCurrentPath> cwd(std::in_place, dir.path());
  struct Case {
    std::string url;
    std::string file;  // relative to the temporary directory
  };
  // The text after "sqlite:" is taken literally as a file name. Query-like suffixes are kept,
  // percent escapes are not decoded, a "file:" prefix is not treated as a URI, and ":memory:"
  // becomes a real file on disk. A doubled "sqlite:" is removed as well, so the absolute path
  // after it is the one used.
  const Case cases[] = {
      {"sqlite:plain.db", "plain.db"},
      {"sqlite:what?mode=ro&cache=shared.db", "what?mode=ro&cache=shared.db"},
      {"sqlite:" + file_in(dir, "per%20cent%3F.db"), "per%20cent%3F.db"},
      {"sqlite:file:looks-like-a-uri.db?mode=memory", "file:looks-like-a-uri.db?mode=memory"},
      {"sqlite::memory:", ":memory:"},
      {"sqlite:sqlite:" + file_in(dir, "twice/x.db"), "twice/x.db"},
  };
  // Each URL gets its own file, so the cases do not share a schema.
  for (const auto& c : cases) {
    auto handle = open_database(c.url);
    EXPECT_TRUE(handle) << c.url << ": " << handle.error().to_string();
    // Reading the schema from exactly `c.file` shows that the tables landed in the named file and
    // not in some rewritten name.
    EXPECT_EQ(table_statements(file_in(dir, c.file)), expected_table_statements()) << c.url;
  }
  cwd.reset();
  // Nothing else was created beside those files.
  std::set<std::string> files;
  // Lists only the top level. "twice" appears as a directory, and any decoded or trimmed name
  // would show up as an extra entry.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(files,
            (std::set<std::string>{"plain.db", "what?mode=ro&cache=shared.db", "per%20cent%3F.db",
                                   "file:looks-like-a-uri.db?mode=memory", ":memory:", "twice"}));
}

// The old "tag" lacks "color" and "for_type" and has a column "mine" that the definition does not
// know.
TEST(OpenDatabaseTest, ExistingTableGainsMissingColumnsAndKeepsRowsAndExtras) {
  TempDir dir;
  std::string path = file_in(dir, "old.db");
  raw_exec(
      path,
      R"(CREATE TABLE "tag" ( "id" text NOT NULL PRIMARY KEY, "name" text NOT NULL, "mine" text );)"
      R"(INSERT INTO tag VALUES ('t1', 'work', 'kept');)");
  // The open must succeed on the file as it stands, without dropping or recreating the table.
  ASSERT_TRUE(open_database("sqlite:" + path));
  // Missing columns are appended after the existing ones, and the unknown column "mine" stays
  // where it was.
  EXPECT_EQ(column_names(path, "tag"),
            (std::vector<std::string>{"id", "name", "mine", "color", "for_type"}));
  // The existing row survives. The added columns are NULL for it, which raw_rows writes as "NULL".
  EXPECT_EQ(raw_rows(path, "SELECT id, name, mine, color, for_type FROM tag"),
            (std::vector<std::vector<std::string>>{{"t1", "work", "kept", "NULL", "NULL"}}));
  // The engine edits the stored CREATE text when a column is added, appending ', "color" text' and
  // so on. That is why the statement differs from a fresh one, including the space before the
  // first added comma.
  EXPECT_EQ(
      table_statements(path)["tag"],
      R"(CREATE TABLE "tag" ( "id" text NOT NULL PRIMARY KEY, "name" text NOT NULL, "mine" text , "color" text, "for_type" text))");
}

// The fixture is cut from the current definition, so it stays in step with the reference schema.
TEST(OpenDatabaseTest, OlderBoardDataGainsItsLastColumns) {
  TempDir dir;
  std::string path = file_in(dir, "old.db");
  // An older board_data: without the last seven columns and the foreign keys, with one of its own.
  const std::string& current = expected_table_statements().at("board_data");
  // Cutting just before "device_name" drops device_name and the six columns after it, together
  // with both FOREIGN KEY clauses. The statement is then closed with an extra "legacy" column.
  raw_exec(path, current.substr(0, current.find(R"("device_name")")) + R"("legacy" text ))");
  // Only the NOT NULL columns get values, plus remind_time and legacy, so the test can check that
  // those survive.
  raw_exec(path,
           "INSERT INTO board_data (id, type_name, content, title, created_at, updated_at, status, "
           "pin, favo, share, remind_time, legacy) "
           "VALUES ('a', 'Note', 'c', 't', 1, 2, 'Todo', 0, 0, 0, 99, 'kept')");
  auto handle = open_database("sqlite:" + path);
  ASSERT_TRUE(handle) << handle.error().to_string();

  std::vector<std::string> expected;
  // The expected order is the entity's own column order, which must match the order of the
  // reference CREATE statement.
  for (auto column : entity::board_data_columns()) {
    expected.emplace_back(entity::board_data_column_name(column));
  }
  // The cut keeps 50 columns, id through remind_time, so "legacy" sits at index 50. The seven
  // added columns follow it.
  expected.insert(expected.begin() + 50, "legacy");
  EXPECT_EQ(column_names(path, "board_data"), expected);
  EXPECT_EQ(
      raw_rows(path, "SELECT id, remind_time, legacy, device_name, is_featured FROM board_data"),
      (std::vector<std::vector<std::string>>{{"a", "99", "kept", "NULL", "NULL"}}));
  // Reading through the entity layer shows that a row with an unknown column and NULL added
  // columns still maps: remind_time is 99 and device_name is empty.
  auto item = entity::find_board_data_by_id(*handle, "a");
  ASSERT_TRUE(item && *item);
  EXPECT_EQ((*item)->remind_time, 99);
  EXPECT_FALSE((*item)->device_name);

  // Once extended, the file is current, so a further open must leave every byte unchanged.
  std::string extended = file_bytes(path);
  ASSERT_TRUE(open_database("sqlite:" + path));
  EXPECT_EQ(file_bytes(path), extended);
}

// In the fixture, "name" is UNIQUE in the table definition, so it has an engine autoindex. "color"
// is declared without UNIQUE, although the definition wants it unique.
TEST(OpenDatabaseTest, UniqueColumnsWithoutAUniqueIndexGainOne) {
  TempDir dir;
  std::string path = file_in(dir, "old.db");
  // A unique index on ("color", "id") makes only the pair unique, so it must not count as
  // uniqueness for "color" alone.
  raw_exec(
      path,
      R"(CREATE TABLE "board_data_tag" ( "id" text NOT NULL PRIMARY KEY, "name" text NOT NULL UNIQUE, "color" text NOT NULL );)"
      // Unique only together: "color" leads the index yet still needs one of its own.
      R"(CREATE UNIQUE INDEX "two" ON "board_data_tag" ("color", "id");)");
  ASSERT_TRUE(open_database("sqlite:" + path));
  // The second open must find the added index and not try to create it again.
  ASSERT_TRUE(open_database("sqlite:" + path));
  // "sql IS NOT NULL" leaves out the engine's autoindexes, leaving only the created index and the
  // fixture's own index, which is kept.
  EXPECT_EQ(raw_rows(path,
                     "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                     "tbl_name = 'board_data_tag' AND sql IS NOT NULL ORDER BY name"),
            (std::vector<std::vector<std::string>>{
                {"idx-board_data_tag-color",
                 R"(CREATE UNIQUE INDEX "idx-board_data_tag-color" ON "board_data_tag" ("color"))"},
                {"two", R"(CREATE UNIQUE INDEX "two" ON "board_data_tag" ("color", "id"))"}}));
}

// The existing "tag" table has a row and lacks the NOT NULL column "name".
TEST(OpenDatabaseTest, RequiredColumnCannotBeAddedToATableWithRows) {
  TempDir dir;
  std::string path = file_in(dir, "old.db");
  raw_exec(path, R"(CREATE TABLE "tag" ( "id" text NOT NULL PRIMARY KEY );)"
                 R"(INSERT INTO tag VALUES ('t1');)");
  // The cause's text is embedded whole: the error kind, the engine's result code 1, and the
  // engine's message.
  EXPECT_EQ(open_error("sqlite:" + path),
            "Database initialization failed: Execution Error: error returned from database: "
            "(code: 1) Cannot add a NOT NULL column with default value NULL");
  // The tables handled before the failure stay.
  EXPECT_TRUE(table_statements(path).contains("board_data_tag"));
}

// Each case fails at a different stage: opening the file, creating directories, finding a driver
// for the scheme, parsing the URL, and checking the path.
TEST(OpenDatabaseTest, FailuresGiveTheInitializationText) {
  TempDir dir;
  // A regular file, so using it as a directory fails.
  std::ofstream(file_in(dir, "plain-file")).close();
  std::filesystem::create_directory(file_in(dir, "a-directory"));
  struct Case {
    std::string url;
    std::string text;
  };
  // A directory path fails when the engine opens it (code 14). Paths under a regular file fail
  // with the operating system's "Not a directory", both for a deeper path and for a direct child.
  // A URL with an unknown scheme has no driver, and a bare path with no scheme cannot be parsed.
  const Case cases[] = {
      {"sqlite:" + file_in(dir, "a-directory"),
       "Database initialization failed: Connection Error: error returned from database: "
       "(code: 14) unable to open database file"},
      {"sqlite:" + file_in(dir, "plain-file/sub/vesk.db"),
       "Database initialization failed: Not a directory"},
      {"sqlite:" + file_in(dir, "plain-file/vesk.db"),
       "Database initialization failed: Not a directory"},
      {"postgres://localhost/vesk",
       "Database initialization failed: Connection Error: The connection string "
       "'postgres://localhost/vesk' has no supporting driver."},
      // A scheme may hold letters, digits, "+", "-" and ".".
      {"svn+ssh://host/vesk",
       "Database initialization failed: Connection Error: The connection string "
       "'svn+ssh://host/vesk' has no supporting driver."},
      {"x-db.v2://host/vesk",
       "Database initialization failed: Connection Error: The connection string "
       "'x-db.v2://host/vesk' has no supporting driver."},
      {file_in(dir, "vesk.db"),
       "Database initialization failed: Connection Error: The connection string '" +
           file_in(dir, "vesk.db") + "' cannot be parsed."},
      // The name would end at the NUL and another file would be opened.
      {"sqlite:" + file_in(dir, "cut") + std::string(1, '\0') + ".db",
       "Database initialization failed: path contains a NUL character"},
  };
  // Each URL is passed straight to open_error, so the texts include the CoreError prefix.
  for (const auto& c : cases) EXPECT_EQ(open_error(c.url), c.text) << c.url;
  // A NUL in the path is rejected before anything is created, so the truncated name "cut" never
  // exists on disk.
  EXPECT_FALSE(std::filesystem::exists(file_in(dir, "cut")));
}

// check_engine_version is tested on its own first, then open_database is tested with a fake
// reader.
TEST(OpenDatabaseTest, EngineVersionGate) {
  struct Case {
    std::optional<std::string> version;
    std::string text;  // empty: accepted
  };
  const std::string too_old =
      "Operation not supported by backend SQLite: SQLite version does not support returning";
  // 3.35.0 is the lowest version accepted, and 4.0 passes with only two parts. 3.34.1 and 2.99.0
  // are too old. Having no version fails at reading, a single part is too short, and a non-numeric
  // part or an empty part fails to parse.
  const Case cases[] = {
      {"3.35.0", ""},
      {"3.40.1", ""},
      {"4.0", ""},
      {"3.34.1", too_old},
      {"2.99.0", too_old},
      {std::nullopt, "Connection Error: Error reading SQLite version"},
      {"3", "Connection Error: SQLite version too short"},
      {"3.x.1", "Connection Error: Error parsing SQLite version"},
      {"3.", "Connection Error: Error parsing SQLite version"},
  };
  for (const auto& c : cases) {
    auto checked = check_engine_version(c.version);
    // An accepted version maps to "", matching the empty text of the accepting cases.
    EXPECT_EQ(checked ? "" : checked.error().to_string(), c.text) << c.version.value_or("none");
  }

  TempDir dir;
  // Any open that uses this reader sees an engine older than 3.35, whatever library is actually
  // linked.
  auto old_engine =
      [](const DatabaseHandle&) -> std::expected<std::optional<std::string>, DatabaseError> {
    return "3.34.1";
  };
  EXPECT_EQ(open_error("sqlite:" + file_in(dir, "old-engine.db"), old_engine),
            "Database initialization failed: " + too_old);
  // The real engine passes, and nothing was synchronised into the refused file.
  EXPECT_EQ(**read_engine_version(*open_database("sqlite:" + file_in(dir, "real.db"))),
            std::string(sqlite3_libversion()));
  // The refused file exists but has no tables, so the version check runs before any schema
  // synchronisation.
  EXPECT_TRUE(table_statements(file_in(dir, "old-engine.db")).empty());
}

// Ten rounds of four threads. Each round uses a fresh directory, so the threads race on creating
// the directories, the file and the schema.
TEST(OpenDatabaseTest, SimultaneousOpensOfANewFileAllSucceed) {
  TempDir dir;
  constexpr int rounds = 10;
  constexpr int openers = 4;
  for (int round = 0; round < rounds; ++round) {
    std::string url = "sqlite:" + file_in(dir, "race-" + std::to_string(round) + "/vesk.db");
    // Every thread blocks in arrive_and_wait until all four have arrived, so their opens start
    // together.
    std::latch start(openers);
    std::vector<std::string> results(openers);
    {
      // The jthreads join when this block ends, so `results` is complete before it is read.
      std::vector<std::jthread> threads;
      for (int i = 0; i < openers; ++i) {
        threads.emplace_back([&, i] {
          start.arrive_and_wait();
          // Each thread writes only its own slot, so the vector needs no lock.
          results[i] = open_error(url);
        });
      }
    }
    for (const auto& result : results) EXPECT_EQ(result, "opened") << "round " << round;
    // substr(7) drops the seven characters of "sqlite:" to get the file path.
    EXPECT_EQ(table_statements(url.substr(7)), expected_table_statements());
  }
}

// Both the order of registration and the exact module path of each table are fixed.
TEST(EntityRegistryTest, RegistersEveryTableOnceInOrder) {
  std::vector<std::string> paths;
  for (const auto& entry : entity::registered_entities().entries())
    paths.push_back(entry.module_path);
  std::vector<std::string> expected;
  for (const char* table : {"board_data",
                            "board_image_junction",
                            "contacts",
                            "reading",
                            "comment_data",
                            "users_talmek",
                            "messages",
                            "normal_comment",
                            "board_data_image",
                            "invitations",
                            "habit_record",
                            "message_index",
                            "board_media_junction",
                            "room_member",
                            "board_tag_junction",
                            "users",
                            "board_project",
                            "board_data_media",
                            "tag",
                            "board_data_tag"}) {
    expected.push_back(std::string("welk_core::entity::") + table);
  }
  EXPECT_EQ(paths, expected);
  // Calls each schema builder, so every builder's table name must agree with its registered path.
  for (const auto& entry : entity::registered_entities().entries()) {
    EXPECT_EQ(entry.module_path, "welk_core::entity::" + entry.schema().name);
  }
}

TEST(EntityRegistryTest, SelectsByNormalisedPrefixNewestFirst) {
  // Trailing "*" characters are stripped, "::" is appended, and "-" becomes "_" only before the
  // first "::". So "entity-x" keeps its hyphen and "**" loses both stars.
  const std::pair<std::string, std::string> prefixes[] = {
      {"welk_core::entity::*", "welk_core::entity::"},
      {"welk_core::entity", "welk_core::entity::"},
      {"welk-core::entity-x::**", "welk_core::entity-x::"},
      {"welk-core", "welk_core::"},
  };
  for (const auto& [prefix, normalised] : prefixes) {
    EXPECT_EQ(normalise_module_prefix(prefix), normalised) << prefix;
  }

  // Three registrations, one outside the prefix. Selecting gives c before a, newest first, and
  // leaves out "other::b".
  EntityRegistry registry;
  auto none = [] { return TableSchema{}; };
  registry.register_entity("welk_core::entity::a", none);
  registry.register_entity("welk_core::other::b", none);
  registry.register_entity("welk_core::entity::c", none);
  std::vector<std::string> selected;
  for (const auto* entry : registry.select("welk-core::entity::*"))
    selected.push_back(entry->module_path);
  EXPECT_EQ(selected, (std::vector<std::string>{"welk_core::entity::c", "welk_core::entity::a"}));
}

TEST(SchemaSyncTest, OrdersTablesAfterTheTablesTheyReference) {
  std::vector<TableSchema> tables;
  for (const auto* entry : entity::registered_entities().select("welk_core::entity::*")) {
    tables.push_back(entry->schema());
  }
  // A table that refers to itself must neither block the ordering nor be dropped from it.
  tables.push_back({"loop", {}, {}, {{"self", "loop", "id"}}});
  auto ordered = order_by_dependencies(tables);
  // Equal sizes show that no table was lost or duplicated.
  ASSERT_EQ(ordered.size(), tables.size());
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < ordered.size(); ++i) at[ordered[i].name] = i;
  for (const auto& table : ordered) {
    for (const auto& fk : table.foreign_keys) {
      // Self references are skipped, such as board_data's parent_id, and so are references to
      // tables outside the list.
      if (at.contains(fk.ref_table) && fk.ref_table != table.name) {
        EXPECT_LT(at[fk.ref_table], at[table.name]) << table.name << " -> " << fk.ref_table;
      }
    }
  }
}

}  // namespace
}  // namespace welk_core::core
