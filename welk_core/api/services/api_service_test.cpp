/*
 * Tests login end to end against a local HTTP server, a fresh SQLite database and a credential
 * file in a temporary folder. Each test checks the same three effects: the returned and stored
 * user row, the token on the client, and whether the credential file was written. The success test
 * also checks the request target, the form body and the missing Authorization header. Refused
 * replies, transport failures and a refused database write must leave nothing changed, or at most
 * the token.
 */
#include "welk_core/api/services/api_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "welk_core/api/http_server_test_support.hpp"
#include "welk_core/core/db_core.hpp"
#include "welk_core/services/user_services.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::api::services {
namespace {

using ::testing::MatchesRegex;
using testing::TestHttpReply;
using testing::TestHttpRequest;
using testing::TestHttpServer;

// A fixed clock value, so created_at and expires_at can be compared exactly.
constexpr std::int64_t now = 1'700'000'000;

// A login service on a fresh database and credential path in a private folder.
struct Fixture {
  util::TempDir dir;
  // Members initialise in declaration order, so dir exists before open() uses its path.
  core::DatabaseHandle database = open();
  std::string credential_path = (dir.path() / "credential").string();

  core::DatabaseHandle open() {
    auto handle = core::open_database("sqlite:" + (dir.path() / "vesk.db").string());
    if (!handle) throw std::runtime_error(handle.error().to_string());
    return std::move(*handle);
  }

  ApiContext context_for(const std::string& base, std::uint64_t timeout_secs = 30) {
    const ServerEndpoints endpoints = ServerEndpoints::from_url(base);
    // The service's client shares the context's token, so tests read the token through the context
    // after login. timeout_secs lets refused cases fail quickly.
    return {endpoints, ApiClient::create({endpoints.api_base_url, timeout_secs})};
  }

  std::vector<entity::UserRow> stored_rows() {
    // Ordered by user_addr so comparisons do not depend on insertion order.
    auto rows = database.query_all(
        "SELECT user_nick_name, user_addr, user_avatar_url, user_acc, user_password, "
        "user_gender, user_sign, client_id FROM users_talmek ORDER BY user_addr",
        {}, entity::read_user_row);
    if (!rows) throw std::runtime_error(rows.error().to_string());
    return std::move(*rows);
  }
};

TestHttpServer::Handler reply_with(int status, std::string body) {
  // Captures by value so the handler keeps its body after reply_with returns.
  return [=](const TestHttpRequest&) { return TestHttpReply::with(status, body); };
}

TEST(ApiServiceLogin, StoresTheRowKeepsTheTokenAndSavesTheCredential) {
  Fixture f;
  TestHttpServer server(reply_with(
      200, R"({"status":"success","msg":"ok","data":{"token":"tok-1","user_addr":"addr-1",
               "user_nick_name":"Alice","user_avatar_url":"https://img/a.png",
               "user_gender":"f","user_sign":"hi","client_id":"c-1","other":{"x":1}}})"));
  // from_url drops the trailing slash, so the login path joins as "/base/api/v2/users_login".
  const ApiContext context = f.context_for(server.base_url() + "/base/");
  ApiService service = ApiService::create(context, f.database, f.credential_path);

  const auto row = service.login("alice", "pw", [] { return now; });

  ASSERT_TRUE(row.has_value()) << row.error().to_string();
  const entity::UserRow expected{"Alice", "addr-1", "https://img/a.png", "alice", "pw", "f",
                                 "hi",    "c-1"};
  EXPECT_EQ(*row, expected);
  EXPECT_EQ(f.stored_rows(), std::vector{expected});
  EXPECT_EQ(context.client.current_token(), "tok-1");
  // expires_at is now plus seven days in seconds.
  EXPECT_EQ(CredentialManager(f.credential_path).credentials(),
            (CredentialData{"alice", "pw", "tok-1", now, now + 604800}));

  const std::vector<TestHttpRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/base/api/v2/users_login");
  EXPECT_EQ(requests[0].body, "user_acc=alice&user_password=pw");
  // No token has been set before this login, and the request carries none.
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
}

TEST(ApiServiceLogin, MissingOrNonStringMembersFallBackOrStayNull) {
  Fixture f;
  // The HTTP 500 code does not fail the login here; the reply's status field decides. An empty
  // token is accepted, and members holding a number or null count as absent.
  TestHttpServer server(reply_with(
      500, R"({"status":"success","data":{"token":"","user_nick_name":7,"user_sign":null}})"));
  ApiService service =
      ApiService::create(f.context_for(server.base_url()), f.database, f.credential_path);

  // A password with a space and an ampersand is stored verbatim in the row.
  const auto row = service.login("bob", "a b&c", [] { return now; });

  ASSERT_TRUE(row.has_value()) << row.error().to_string();
  const entity::UserRow expected{"bob",   "bob",        std::nullopt, "bob",
                                 "a b&c", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(*row, expected);
  EXPECT_EQ(f.stored_rows(), std::vector{expected});
  // An empty token string still counts as a token and is set on the client.
  EXPECT_EQ(service.client().current_token(), "");
}

TEST(ApiServiceLogin, RefusedRepliesChangeNothing) {
  const struct {
    TestHttpReply reply;
    ApiError::Kind kind;
    ::testing::Matcher<const std::string&> text;
  } cases[] = {
      {TestHttpReply::with(200, R"({"status":"fail","msg":"Bad password","data":{"token":"t"}})"),
       ApiError::Kind::Request, "Bad password"},
      {TestHttpReply::with(200, R"({"status":"SUCCESS","data":{"token":"t"}})"),
       ApiError::Kind::Request, "Login failed"},
      {TestHttpReply::with(200, R"({"status":"error","msg":null})"), ApiError::Kind::Request,
       "Login failed"},
      {TestHttpReply::with(200, R"({"status":"success"})"), ApiError::Kind::Parse,
       "No data in response"},
      {TestHttpReply::with(200, R"({"status":"success","data":null})"), ApiError::Kind::Parse,
       "No data in response"},
      {TestHttpReply::with(200, R"({"status":"success","data":{"user_addr":"a"}})"),
       ApiError::Kind::Parse, "No token in response"},
      {TestHttpReply::with(200, R"({"status":"success","data":{"token":1}})"),
       ApiError::Kind::Parse, "No token in response"},
      {TestHttpReply::with(200, R"({"status":"success","data":["token"]})"), ApiError::Kind::Parse,
       "No token in response"},
      {TestHttpReply::with(200, "{"), ApiError::Kind::Parse,
       "EOF while parsing an object at line 1 column 1"},
      {TestHttpReply::cut_short(R"({"status":"success","data":{"token":"t"}})", 500),
       ApiError::Kind::Parse, "transfer closed with 459 bytes remaining to read"},
      {TestHttpReply::never(), ApiError::Kind::Request,
       MatchesRegex("Operation timed out after [0-9]+ milliseconds with 0 bytes received")},
  };
  for (const auto& c : cases) {
    // Each case gets its own fixture and server. That way the checks that no row, token or
    // credential file exists are not affected by earlier cases.
    Fixture f;
    TestHttpServer server([&](const TestHttpRequest&) { return c.reply; });
    // A one-second timeout makes the never-replying server fail quickly with a timeout error.
    const ApiContext context = f.context_for(server.base_url(), 1);
    ApiService service = ApiService::create(context, f.database, f.credential_path);

    const auto row = service.login("alice", "pw");

    ASSERT_FALSE(row.has_value()) << c.reply.body;
    EXPECT_EQ(row.error().kind, c.kind) << row.error().to_string();
    EXPECT_THAT(row.error().text, c.text) << c.reply.body;
    // The token is nullopt rather than an empty string, because none was ever set.
    EXPECT_EQ(context.client.current_token(), std::nullopt);
    EXPECT_TRUE(f.stored_rows().empty());
    EXPECT_FALSE(std::filesystem::exists(f.credential_path));
  }
}

TEST(ApiServiceLogin, RefusedDatabaseWriteFailsWithoutACredential) {
  Fixture f;
  // A trigger that aborts every insert makes upsert_user fail after the token is already set.
  ASSERT_TRUE(
      f.database.execute("CREATE TRIGGER refuse BEFORE INSERT ON users_talmek "
                         "BEGIN SELECT RAISE(ABORT, 'users are read-only'); END",
                         {}));
  TestHttpServer server(reply_with(200, R"({"status":"success","data":{"token":"t"}})"));
  const ApiContext context = f.context_for(server.base_url());
  ApiService service = ApiService::create(context, f.database, f.credential_path);

  const auto row = service.login("alice", "pw");

  ASSERT_FALSE(row.has_value());
  EXPECT_EQ(row.error().kind, ApiError::Kind::Parse);
  // The store failure is reported as a Parse error wrapping the database's Query error text.
  EXPECT_EQ(row.error().to_string(),
            "Parse error: Failed to store user: Query Error: error returned from database: "
            "(code: 1811) users are read-only");
  // The token set before the failed write stays on the client, but no credential is saved.
  EXPECT_EQ(context.client.current_token(), "t");
  EXPECT_FALSE(std::filesystem::exists(f.credential_path));
}

}  // namespace
}  // namespace welk_core::api::services
