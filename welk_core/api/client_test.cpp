/*
 * Runs ApiClient against a local test HTTP server whose handler chooses each reply, then checks
 * both the parsed result and the requests the server recorded. The tests cover form encoding and
 * member order, token sharing between copies, ignored status codes, UTF-8 repair and the
 * reply-size bound. They also cover which failures become Request errors and which become Parse
 * errors.
 */
#include "welk_core/api/client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "welk_core/api/http_server_test_support.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::api {
namespace {

using ::testing::MatchesRegex;
using testing::TestHttpReply;
using testing::TestHttpRequest;
using testing::TestHttpServer;

// The handler sends the same status and body to every request.
TestHttpServer::Handler reply_with(int status, std::string body) {
  return [=](const TestHttpRequest&) { return TestHttpReply::with(status, body); };
}

ApiClient client_for(const std::string& base, std::uint64_t timeout_secs = 30) {
  return ApiClient::create({base, timeout_secs});
}

// A port nothing listens on: bound once, then released.
std::string closed_port_url() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in the zeroed address lets the system pick a free port; getsockname reads it back
  // before the socket is closed.
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

// In byte order, "Mid" sorts before "alpha" because uppercase letters come first. A space is
// encoded as '+', '&' as %26, and the number and null members are dropped.
TEST(ApiClient, PostsStringMembersAsAFormInNameOrder) {
  TestHttpServer server(reply_with(200, R"({"status":"success","msg":"ok","data":{"n":1}})"));
  const ApiClient client = client_for(server.base_url() + "/base");
  const nlohmann::json body = {
      {"zeta", "last"}, {"alpha", "a b&c"}, {"count", 3}, {"flag", nullptr}, {"Mid", "x"}};

  const auto response = client.post_form("/api/v2/users_login", body);

  ASSERT_TRUE(response.has_value()) << response.error().to_string();
  EXPECT_EQ(response->status, "success");
  EXPECT_EQ(response->msg, "ok");
  EXPECT_EQ(response->data, (nlohmann::json{{"n", 1}}));
  const std::vector<TestHttpRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // The base path "/base" stays in front of the request path.
  EXPECT_EQ(requests[0].target, "/base/api/v2/users_login");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[0].body, "Mid=x&alpha=a+b%26c&zeta=last");
}

// A non-object body still sends a request, with an empty form.
TEST(ApiClient, BodyThatIsNotAnObjectSendsNoFields) {
  TestHttpServer server(reply_with(200, R"({"status":"success"})"));
  ASSERT_TRUE(client_for(server.base_url()).post_form("/p", nlohmann::json::array({"a"})));
  EXPECT_EQ(server.requests().at(0).body, "");
}

TEST(ApiClient, TokenIsSharedByEveryCopyAndSentAsBearer) {
  TestHttpServer server(reply_with(200, R"({"status":"success"})"));
  const ApiClient client = client_for(server.base_url());
  ApiClient copy = client;
  EXPECT_EQ(client.current_token(), std::nullopt);

  // The token is set through the copy but seen by the original, since both point to one token
  // slot.
  copy.set_token("tok-1");

  EXPECT_EQ(client.current_token(), "tok-1");
  ASSERT_TRUE(client.post_form("/p", nlohmann::json::object()));
  EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer tok-1");
}

// A 500 reply with a valid envelope is a success; the extra member is ignored.
TEST(ApiClient, StatusCodeIsIgnoredAndTheBodyDecides) {
  TestHttpServer server(reply_with(500, R"({"status":"error","msg":null,"extra":{"a":[1]}})"));
  const auto response = client_for(server.base_url()).post_form("/p", nlohmann::json::object());
  ASSERT_TRUE(response.has_value()) << response.error().to_string();
  EXPECT_EQ(response->status, "error");
  EXPECT_EQ(response->msg, std::nullopt);
  EXPECT_EQ(response->data, std::nullopt);
}

TEST(ApiClient, InvalidUtf8InTheReplyIsReplaced) {
  TestHttpServer server(reply_with(200, "{\"status\":\"ok\xff\"}"));
  const auto response = client_for(server.base_url()).post_form("/p", nlohmann::json::object());
  ASSERT_TRUE(response.has_value()) << response.error().to_string();
  EXPECT_EQ(response->status, "ok\xEF\xBF\xBD");
}

// A reply body is held whole in memory, so one past the bound fails the request, as a transfer
// that cannot complete does, and its rest is not read: a body announced as 400 MB ends at the
// bound, not with the connection.
TEST(ApiClient, OversizedReplyBodyIsRefused) {
  const std::string reply = R"({"status":"success"})";
  // Spaces pad the body to exactly max_reply_body_bytes and are valid JSON whitespace, so this
  // reply is read in full.
  const std::string at_bound = reply + std::string(max_reply_body_bytes - reply.size(), ' ');
  TestHttpServer fits(reply_with(200, at_bound));
  const auto read = client_for(fits.base_url()).post_form("/p", nlohmann::json::object());
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->status, "success");

  const std::string too_large =
      "Request failed: Reply body larger than " + std::to_string(max_reply_body_bytes) + " bytes";
  // One byte more than the bound fails as a Request error.
  TestHttpServer past(reply_with(200, at_bound + " "));
  const auto refused = client_for(past.base_url()).post_form("/p", nlohmann::json::object());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), too_large);

  TestHttpServer endless([&](const TestHttpRequest&) {
    // The reply announces 400 MiB but sends only the bound plus 1 MiB and then stalls. The client
    // must stop at the bound rather than wait for the connection to end.
    return TestHttpReply::cut_short(at_bound + std::string(1 << 20, ' '), std::size_t{400} << 20);
  });
  const auto cut = client_for(endless.base_url()).post_form("/p", nlohmann::json::object());
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().to_string(), too_large);
}

TEST(ApiClient, FailuresBeforeTheReplyHeadAreRequestErrors) {
  // This server never answers, so the 1-second client below times out with no bytes received.
  TestHttpServer silent([](const TestHttpRequest&) { return TestHttpReply::never(); });
  const struct {
    ApiClient client;
    ::testing::Matcher<const std::string&> expected;  // the client's texts carry port and times
  } cases[] = {
      {client_for(closed_port_url()),
       MatchesRegex("Failed to connect to 127\\.0\\.0\\.1 port [0-9]+ after [0-9]+ ms: "
                    "Couldn't connect to server")},
      {client_for(silent.base_url(), 1),
       MatchesRegex("Operation timed out after [0-9]+ milliseconds with 0 bytes received")},
      {client_for("http://bad host"), "URL using bad/illegal format or missing URL"},
  };
  for (const auto& c : cases) {
    const auto response = c.client.post_form("/p", nlohmann::json::object());
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, ApiError::Kind::Request) << response.error().to_string();
    EXPECT_THAT(response.error().text, c.expected);
  }
}

TEST(ApiClient, ProxyTunnelHeadIsNotTheReplyHead) {
  // An https request through a proxy: the proxy's "200 Connection established" comes first,
  // then the server never answers, so no reply head ever arrives.
  TestHttpServer proxy([](const TestHttpRequest&) { return TestHttpReply::dead_tunnel(); });
  // Routing https through the test proxy, with both no_proxy spellings unset, makes the request go
  // through the proxy.
  const util::ScopedEnv https_proxy("https_proxy", proxy.base_url());
  const util::ScopedEnv no_proxy("no_proxy", std::nullopt);
  const util::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);

  const auto response =
      client_for("https://vesk.example", 1).post_form("/p", nlohmann::json::object());

  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().kind, ApiError::Kind::Request) << response.error().to_string();
  ASSERT_EQ(proxy.requests().size(), 1u);
  // The proxy saw only the tunnel request, so the failure happened before any reply head from the
  // server.
  EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
}

TEST(ApiClient, TokenThatCannotBeAHeaderValueIsARequestError) {
  TestHttpServer server(reply_with(200, R"({"status":"success"})"));
  ApiClient client = client_for(server.base_url());
  client.set_token("tok\r\nX-Injected: 1");
  const auto response = client.post_form("/p", nlohmann::json::object());
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().kind, ApiError::Kind::Request);
  // Nothing reached the server, which shows the check runs before sending.
  EXPECT_TRUE(server.requests().empty());
}

// A 20-byte body announced as 100 bytes leaves 80 unread. Like text that is not JSON, or an
// envelope without status, this fails after the head, so each case is a Parse error.
TEST(ApiClient, FailuresAfterTheReplyHeadAreParseErrors) {
  const struct {
    TestHttpReply reply;
    std::string expected;
  } cases[] = {
      {TestHttpReply::cut_short(R"({"status":"success"})", 100),
       "transfer closed with 80 bytes remaining to read"},
      {TestHttpReply::with(200, "not json"), "expected ident at line 1 column 2"},
      {TestHttpReply::with(200, R"({"msg":"m"})"), "missing field `status` at line 1 column 11"},
  };
  for (const auto& c : cases) {
    TestHttpServer server([&](const TestHttpRequest&) { return c.reply; });
    const auto response = client_for(server.base_url()).post_form("/p", nlohmann::json::object());
    ASSERT_FALSE(response.has_value()) << c.reply.body;
    EXPECT_EQ(response.error().kind, ApiError::Kind::Parse) << response.error().to_string();
    EXPECT_EQ(response.error().text, c.expected);
  }
}

}  // namespace
}  // namespace welk_core::api
