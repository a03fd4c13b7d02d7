/*
 * Tests MqttConnection and MqttClient against a real mosquitto broker, a fake broker with a fixed
 * CONNACK answer, and a proxy that cuts, resets or silences links. Each test builds a client and
 * connection pair with create_mqtt_client. The client queues requests, and nothing is sent or
 * received until the test drives the connection's poll, mostly through poll_until. Incoming
 * publishes are collected through the Receive callback. Publish outcomes arrive through
 * per-publish callbacks, which run during the polls. clean_session is false, so the broker keeps a
 * session across reconnects and across connections with the same client id.
 */
#include "welk_core/im_core/transport/mqtt_connection.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "welk_core/im_core/transport/connack.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/im_core/transport/mqtt_client.hpp"
#include "welk_core/im_core/transport/mqtt_proxy_test_support.hpp"
#include "welk_core/im_core/transport/packet_size.hpp"
#include "welk_core/util/eventually_test_support.hpp"
#include "welk_core/util/log_capture_test_support.hpp"

namespace welk_core::im_core::transport {
namespace {

using namespace std::chrono_literals;
using Result = std::expected<MqttEvent, ImError>;

// The client id is also the text that broker.took is matched with (as in "t-restart 1 r/#"), so
// tests that check the broker's side pass their own id.
ImConfig config_for(std::uint16_t port, std::string client_id = "t-client") {
  auto config = im_config_with_host(im_config_default(), "127.0.0.1");
  config.port = port;
  config = im_config_with_credentials(std::move(config), "user", "secret");
  config = im_config_with_client_id(std::move(config), std::move(client_id));
  config.clean_session = false;
  return config;
}

struct Received {
  std::string topic;
  std::string payload;
};

// Polls until `done` accepts a result, what arrives meanwhile added to `received`; fails the test
// after `limit`.
Result poll_until(MqttConnection& connection, const std::function<bool(const Result&)>& done,
                  std::vector<Received>* received = nullptr, std::chrono::seconds limit = 10s) {
  // A null `received` discards publishes, so callers that only wait for outcomes pass nothing.
  const MqttConnection::Receive receive = [received](std::string topic, std::string payload) {
    if (received != nullptr) received->push_back({std::move(topic), std::move(payload)});
  };
  // The deadline is checked only between polls, and one poll can block up to the connect timeout,
  // so the loop can run past `limit` by one poll.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    auto result = connection.poll({}, receive);
    // `done` sees errors as well as events, so a predicate can wait for a loss with `!r`.
    if (done(result)) return result;
  }
  ADD_FAILURE() << "no such event";
  return std::unexpected(ImError("none"));
}

// The next publish received.
Received receive_one(MqttConnection& connection) {
  std::vector<Received> received;
  // The predicate ignores the result and checks the vector, which the callback fills during the
  // poll itself, so the loop stops right after the poll that delivered the first publish.
  poll_until(connection, [&](const Result&) { return !received.empty(); }, &received);
  // On timeout this returns an empty Received instead of indexing an empty vector, so the test
  // fails on the comparison that follows.
  return received.empty() ? Received{} : received.front();
}

// A refused connect (code 1 to 5) is still a ConnAck event and yields its code; only errors and
// other events give nullopt.
std::optional<int> connack_of(const Result& r) {
  if (!r) return std::nullopt;
  if (const auto* ack = std::get_if<mqtt_event::ConnAck>(&*r)) return ack->code;
  return std::nullopt;
}

bool is_connack(const Result& r) { return connack_of(r).has_value(); }

TEST(MqttConnection, ConnectsSubscribesPublishesAndReceivesFromARealBroker) {
  MosquittoBroker broker;
  auto [client, connection] = *create_mqtt_client(config_for(broker.port()));
  EXPECT_EQ(connack_of(poll_until(connection, is_connack)), 0);
  ASSERT_TRUE(client.subscribe("t/#", 1));
  // The payload carries a non-text byte to show that payloads pass through as raw bytes.
  ASSERT_TRUE(client.publish("t/1", 1, false, "hello \xff"));
  const auto got = receive_one(connection);
  EXPECT_EQ(got.topic, "t/1");
  EXPECT_EQ(got.payload, "hello \xff");

  // A plain client's publish arrives as well.
  run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q", "1",
               "-t", "t/plain", "-m", "from outside"});
  EXPECT_EQ(receive_one(connection).payload, "from outside");
}

TEST(MqttConnection, EachPublishIsReportedOnceWhenTheBrokerAcknowledgesIt) {
  MosquittoBroker broker;
  auto [client, connection] = *create_mqtt_client(config_for(broker.port()));
  ASSERT_EQ(connack_of(poll_until(connection, is_connack)), 0);
  // Publishes queued while the broker is away are acknowledged once it is back.
  broker.stop();
  // Waits for the loss, so the publishes below are queued while there is no connection.
  poll_until(connection, [](const Result& r) { return !r.has_value(); });
  std::vector<int> acknowledged;
  // QoS 0 has no acknowledgement to wait for.
  ASSERT_TRUE(client.publish("t/ack", 0, false, "qos 0",
                             [&](PublishOutcome) { acknowledged.push_back(-1); }));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(client.publish("t/ack", 1, false, "x", [&, i](PublishOutcome outcome) {
      // -2 marks any outcome other than Delivered. The expected {0, 1, 2} holds no -1 or -2: each
      // QoS 1 publish is reported once and in queue order, and the QoS 0 callback adds nothing.
      acknowledged.push_back(outcome == PublishOutcome::Delivered ? i : -2);
    }));
  }
  broker.start();
  // The 20 s limit leaves room for the reconnect pause, the connect and the acknowledgements.
  poll_until(connection, [&](const Result&) { return acknowledged.size() >= 3; }, nullptr, 20s);
  EXPECT_EQ(acknowledged, (std::vector<int>{0, 1, 2}));
}

TEST(MqttConnection, EachRefusalCodeOfTheBrokerIsItsConnAck) {
  // A fresh fake broker and client for each code: a refusal is a ConnAck event carrying the code,
  // not an error.
  for (int code = 1; code <= 5; ++code) {
    FakeBroker fake(code);
    auto [client, connection] = *create_mqtt_client(config_for(fake.port()));
    EXPECT_EQ(connack_of(poll_until(connection, is_connack)), code);
  }
  EXPECT_EQ(connack_code_name(1), "RefusedProtocolVersion");
  EXPECT_EQ(connack_code_name(2), "BadClientId");
  EXPECT_EQ(connack_code_name(3), "ServiceUnavailable");
  EXPECT_EQ(connack_code_name(4), "BadUserNamePassword");
  EXPECT_EQ(connack_code_name(5), "NotAuthorized");
}

TEST(MqttConnection, ABrokerThatNeverAnswersFailsAtTheConnectDeadline) {
  FakeBroker silent(-1);
  auto [client, connection] = *create_mqtt_client(config_for(silent.port()));
  const auto started = std::chrono::steady_clock::now();
  // A single poll covers the lookup, TCP and the CONNACK wait, so it blocks for at least
  // connect_timeout before failing.
  const auto result = connection.poll();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "connection timed out after 5000 ms");
  EXPECT_GE(std::chrono::steady_clock::now() - started, connect_timeout);
}

TEST(MqttConnection, ANoBrokerPortFailsAndTheNextPollTriesAgain) {
  auto [client, connection] = *create_mqtt_client(config_for(free_port()));
  // The second poll fails the same way after the reconnect pause, so a failed connection does not
  // stay failed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto result = connection.poll();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "Connection refused");
  }
}

TEST(MqttConnection, ReconnectsAfterTheBrokerRestartsAndKeepsTheSession) {
  MosquittoBroker broker;
  auto [client, connection] = *create_mqtt_client(config_for(broker.port(), "t-restart"));
  ASSERT_EQ(connack_of(poll_until(connection, is_connack)), 0);
  ASSERT_TRUE(client.subscribe("r/#", 1));
  // Polls until broker.took reports the subscription, so it is part of the session before the
  // broker stops.
  poll_until(connection, [&](const Result&) { return broker.took("t-restart 1 r/#"); });

  broker.stop();
  const auto lost = poll_until(connection, [](const Result& r) { return !r.has_value(); });
  EXPECT_EQ(lost.error().to_string(), "The connection was lost.");
  broker.start();
  // Published while this client was away: the kept session holds it for the client.
  run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q", "1",
               "-t", "r/1", "-m", "while away"});
  // The reconnect's ConnAck comes first; the message held by the kept session follows it.
  EXPECT_EQ(connack_of(poll_until(connection, [](const Result& r) { return r && is_connack(r); })),
            0);
  EXPECT_EQ(receive_one(connection).payload, "while away");
}

TEST(MqttConnection, ARequestedDisconnectEndsThePollAtOnceWhileTheBrokerIsAway) {
  auto [client, connection] = *create_mqtt_client(config_for(free_port()));
  // The first poll fails against the free port, leaving the connection without a link. The publish
  // is still queued, and the disconnect makes the next poll end with Disconnected instead of
  // waiting out the pause and failing again.
  ASSERT_FALSE(connection.poll());
  ASSERT_TRUE(client.publish("t", 1, false, "x"));
  ASSERT_TRUE(client.disconnect());
  const auto ended = connection.poll();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(std::holds_alternative<mqtt_event::Disconnected>(*ended));
}

TEST(MqttConnection, AnOversizeIncomingPublishIsAcknowledgedAndDroppedWithALogLine) {
  util::LogCapture log("welk_core::im_core::event_loop");
  MosquittoBroker broker;
  auto config = config_for(broker.port(), "t-small");
  // The limit of 100 bytes is crossed by the 200-byte payload, while "small" fits.
  config.max_packet_size = 100;
  {
    auto [client, connection] = *create_mqtt_client(config);
    ASSERT_EQ(connack_of(poll_until(connection, is_connack)), 0);
    ASSERT_TRUE(client.subscribe("big/#", 1));
    poll_until(connection, [&](const Result&) { return broker.took("t-small 1 big/#"); });
    // The oversize publish goes first, so receiving "small" shows that it was skipped, not handed
    // to `receive`.
    for (const auto& payload : {std::string(200, 'x'), std::string("small")}) {
      run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q",
                   "1", "-t", "big/1", "-m", payload});
    }
    EXPECT_EQ(receive_one(connection).payload, "small");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{fmt::format(
                  "ERROR MQTT message on 'big/1' dropped: {} bytes exceed the limit of 100 bytes",
                  publish_packet_size(5, 200, 1))});
    ASSERT_TRUE(client.disconnect());
    // Polls until the Disconnected event, so the first connection has ended before the same client
    // id connects again.
    poll_until(connection, [](const Result& r) { return r.has_value(); });
  }
  // The same session again: nothing was left unacknowledged, so nothing comes back.
  auto [client, connection] = *create_mqtt_client(config);
  ASSERT_EQ(connack_of(poll_until(connection, is_connack)), 0);
  run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q", "1",
               "-t", "big/1", "-m", "after"});
  EXPECT_EQ(receive_one(connection).payload, "after");
}

TEST(MqttConnection, APublishTheLinkIsCutAtGoesAgainUntilItHoldsOrIsSetAsideAfterThreeCuts) {
  // One or two cuts stay below losses_before_set_aside, and the publish is delivered on a later
  // attempt; the third consecutive cut sets it aside.
  const struct {
    int cuts;
    PublishOutcome outcome;
  } cases[] = {
      {1, PublishOutcome::Delivered},
      {2, PublishOutcome::Delivered},
      {losses_before_set_aside, PublishOutcome::SetAside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cuts);
    MosquittoBroker broker;
    MqttProxy proxy(broker.port());
    auto [client, connection] = *create_mqtt_client(config_for(proxy.port(), "t-cut"));
    ASSERT_EQ(connack_of(poll_until(connection, is_connack)), 0);
    // Only packets of 10 000 bytes or more are cut, so the 100 000-byte publish is cut and "after
    // it" passes untouched.
    proxy.cut_publishes(c.cuts, 10'000);
    std::vector<std::pair<std::string, PublishOutcome>> outcomes;
    for (const std::string name : {"large", "after it"}) {
      const std::string payload = name == "large" ? std::string(100'000, 'x') : name;
      ASSERT_TRUE(client.publish("t/1", 1, false, payload, [&, name](PublishOutcome outcome) {
        outcomes.emplace_back(name, outcome);
      }));
    }
    // The 60 s limit allows a reconnect pause after each cut, doubling from 1 s.
    poll_until(connection, [&](const Result&) { return outcomes.size() == 2; }, nullptr, 60s);
    // The rest goes on either way.
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::string, PublishOutcome>>{
                            {"large", c.outcome}, {"after it", PublishOutcome::Delivered}}));
    // No cuts are left, so the large publish was sent again after each cut, up to the count.
    EXPECT_EQ(proxy.cuts_left(), 0);
  }
}

TEST(MqttConnection, APublishMetByAConnectionJustLostWaitsForTheNextOne) {
  MosquittoBroker broker;
  MqttProxy proxy(broker.port());
  auto [client, connection] = *create_mqtt_client(config_for(proxy.port(), "t-lost"));
  ASSERT_TRUE(poll_until(connection, [](const Result& r) {
    return r && std::holds_alternative<mqtt_event::Ready>(*r);
  }));
  // Lost before the poll has read of it: the publish is the first to find out.
  proxy.reset_links();
  std::optional<PublishOutcome> outcome;
  ASSERT_TRUE(client.publish("t/1", 1, false, "x", [&](PublishOutcome o) { outcome = o; }));
  poll_until(connection, [&](const Result&) { return outcome.has_value(); }, nullptr, 30s);
  EXPECT_EQ(outcome, PublishOutcome::Delivered);
}

TEST(MqttConnection, APathThatDiesWithoutAWordIsLostWhenThePublishGoesUnansweredAndItGoesAgain) {
  MosquittoBroker broker;
  MqttProxy proxy(broker.port());
  auto [client, connection] = *create_mqtt_client(config_for(proxy.port(), "t-silent"));
  ASSERT_TRUE(poll_until(connection, [](const Result& r) {
    return r && std::holds_alternative<mqtt_event::Ready>(*r);
  }));
  // Only the links open now go silent. The reconnect after the loss makes a new link that passes
  // normally, which is why the publish is delivered in the end.
  proxy.silence_links();
  std::optional<PublishOutcome> outcome;
  ASSERT_TRUE(client.publish("t/1", 1, false, "x", [&](PublishOutcome o) { outcome = o; }));
  // Well before the keep-alive (60 s) would find out.
  const auto lost = poll_until(connection, [](const Result& r) { return !r; }, nullptr, 45s);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().to_string(),
            fmt::format("no answer from the broker in {} s", answer_timeout.count()));
  poll_until(connection, [&](const Result&) { return outcome.has_value(); }, nullptr, 30s);
  EXPECT_EQ(outcome, PublishOutcome::Delivered);
}

TEST(MqttClient, RefusesBadRequestsAtOnceAndQueuesNothing) {
  auto config = config_for(free_port());
  // A 60-byte payload on topic "t" at QoS 1 has remaining length 2 + 1 + 2 + 60 = 65, so 1 + 1 +
  // 65 = 67 bytes, above 64.
  config.max_packet_size = 64;
  auto [client, connection] = *create_mqtt_client(config);
  const struct {
    std::expected<void, ImError> result;
    const char* text;
  } cases[] = {
      {client.subscribe("a/#/b", 1), "Invalid MQTT topic filter: 'a/#/b'"},
      {client.subscribe("", 1), "Invalid MQTT topic filter: ''"},
      {client.subscribe("a+", 1), "Invalid MQTT topic filter: 'a+'"},
      {client.publish("messages/#", 1, false, "x"), "Invalid MQTT publish topic: 'messages/#'"},
      {client.publish("messages/a+b", 1, false, "x"), "Invalid MQTT publish topic: 'messages/a+b'"},
      {client.publish("t", 1, false, std::string(60, 'x')),
       "MQTT packet of 67 bytes exceeds the limit of 64 bytes"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error().to_string(), c.text);
  }
  // Every place is still free.
  for (std::size_t i = 0; i < RequestQueue::capacity; ++i) {
    ASSERT_TRUE(client.publish("t", 1, false, "x")) << i;
  }
  EXPECT_FALSE(client.publish("t", 1, false, "x"));
}

TEST(MqttClient, AFullQueueRefusesAtOnceAndTakesRequestsAgainOnceTheLoopSends) {
  MosquittoBroker broker;
  auto [client, connection] = *create_mqtt_client(config_for(broker.port()));
  // Nobody polls yet, as while the broker is away: a thousand requests wait, in order.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(client.publish("t", 1, false, "x")) << i;
  const auto refused = client.publish("t", 1, false, "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            "MQTT request queue full: 1000 requests wait for the broker");

  // The stop token reaches poll, so a waiting poll ends when the jthread is stopped. Declared
  // after `connection`, the thread is stopped and joined before the connection it uses is
  // destroyed.
  std::jthread poller([&connection](std::stop_token stop) {
    while (!stop.stop_requested()) connection.poll(stop);
  });
  EXPECT_TRUE(util::eventually([&] { return client.publish("t", 1, false, "next").has_value(); }));
}

TEST(MqttClient, CreatingReturnsTheReasonWhenTheSystemRefusesTheQueuesWakeUpSignal) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitized build also checks virtual calls, through a pipe it opens: without a free file
  // descriptor every such call is reported as a fault.
  GTEST_SKIP() << "needs free file descriptors under the sanitizers";
#endif
  const auto config = config_for(free_port());
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  // With a descriptor limit of 0, opening the queue's wake-up signal fails inside
  // create_mqtt_client.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  const auto created = create_mqtt_client(config);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().to_string(),
            "Failed to open the MQTT request queue: Too many open files");
}

TEST(MqttClient, RequestsFailOnceTheConnectionIsGone) {
  auto [client, connection] = *create_mqtt_client(config_for(free_port()));
  { auto gone = std::move(connection); }
  const auto result = client.disconnect();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "MQTT request refused: the event loop has ended");
}

TEST(PublishPacketSize, CountsTheRemainingLengthBytes) {
  EXPECT_EQ(publish_packet_size(1, 0, 0), 5u);
  EXPECT_EQ(publish_packet_size(1, 0, 1), 7u);
  // Remaining length 2 + 1 + 2 + 122 = 127 still fits in one length byte, while 123 gives 128,
  // which needs two.
  EXPECT_EQ(publish_packet_size(1, 122, 1), 1 + 1 + 127u);
  EXPECT_EQ(publish_packet_size(1, 123, 1), 1 + 2 + 128u);
  // Remaining length 2 + 10 + 2 + 10 MiB is at least 2 097 152, so it takes four length bytes.
  EXPECT_EQ(publish_packet_size(10, 10 * 1024 * 1024, 1), 1 + 4 + 14 + 10 * 1024 * 1024u);
}

}  // namespace
}  // namespace welk_core::im_core::transport
