#include "welk_core/im_core/im_core.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "welk_core/im_core/connection_error_report.hpp"
#include "welk_core/im_core/im_core_test_support.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/util/eventually_test_support.hpp"
#include "welk_core/util/log_capture_test_support.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::im_core {
namespace {

using namespace std::chrono_literals;
using transport::FakeBroker;
using transport::free_port;
using transport::MosquittoBroker;
using transport::run_program;

std::shared_ptr<ImCore> core_for(std::uint16_t port, std::string client_id = "vesk_t1") {
  auto config = im_config_with_host(im_config_default(), "127.0.0.1");
  config.port = port;
  config = im_config_with_client_id(std::move(config), std::move(client_id));
  config.clean_session = false;
  return build_im_core(std::move(config));
}

bool running(ImCore& core) { return ImCoreInternals::running(core).load(); }

// What the raw and archive callbacks saw, as "slot topic payload".
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> seen;

  void install(ImCore& core) {
    auto& handlers = ImCoreInternals::handlers(core);
    auto record = [this](std::string slot) {
      return [this, slot](std::string topic, std::string payload) {
        std::lock_guard lock(mutex);
        seen.push_back(slot + " " + topic + " " + payload);
      };
    };
    handlers.raw = record("raw");
    handlers.archive_rooms = record("rooms");
    handlers.archive_myid = record("myid");
  }

  std::vector<std::string> wait_for(std::size_t count) {
    util::eventually([&] {
      std::lock_guard lock(mutex);
      return seen.size() >= count;
    });
    std::lock_guard lock(mutex);
    return seen;
  }
};

void publish_plain(const MosquittoBroker& broker, const std::string& topic,
                   const std::string& payload, bool retain = false) {
  std::vector<std::string> argv{
      "mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q", "1", "-t",
      topic,           "-m", payload};
  if (retain) argv.push_back("-r");
  run_program(argv);
}

// Standard error goes to a file while this lives, so a test can read it as it grows.
class StderrCapture {
 public:
  StderrCapture() : saved_(::dup(STDERR_FILENO)) {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

  std::string text() const {
    std::ifstream in(file_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  util::TempDir dir_;
  std::filesystem::path file_ = dir_.path() / "stderr";
  int saved_;
};

// The topic filters of the SUBSCRIBE packets in `bytes`, in order, each with its QoS.
std::vector<std::string> subscribed_filters(const std::string& bytes) {
  std::vector<std::string> filters;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto type = static_cast<unsigned char>(bytes[at++]);
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const auto b = static_cast<unsigned char>(bytes[at++]);
      length |= static_cast<std::size_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) break;
    }
    if (type == 0x82) {
      std::size_t p = at + 2;  // packet id
      while (p < at + length) {
        const std::size_t n =
            (static_cast<unsigned char>(bytes[p]) << 8) | static_cast<unsigned char>(bytes[p + 1]);
        filters.push_back(bytes.substr(p + 2, n) + " qos" + std::to_string(bytes[p + 2 + n]));
        p += 2 + n + 1;
      }
    }
    at += length;
  }
  return filters;
}

TEST(ImCore, StartsWithAnEmptyTableNoClientAndNotRunning) {
  auto core = build_im_core(im_config_with_host(im_config_default(), "h"));
  EXPECT_EQ(core->config().host, "h");
  EXPECT_FALSE(ImCoreInternals::has_client(*core));
  EXPECT_FALSE(ImCoreInternals::thread_runs(*core));
  EXPECT_FALSE(running(*core));
  const MessageHandlers& h = ImCoreInternals::handlers(*core);
  EXPECT_FALSE(h.chat || h.presence || h.typing || h.invitation || h.revoke || h.group ||
               h.membership || h.news || h.archive_rooms || h.archive_myid || h.board_sync ||
               h.marker || h.raw);
}

TEST(ImCore, ALaterBoardSyncHandlerReplacesTheEarlierOne) {
  auto core = build_im_core(im_config_default());
  std::vector<std::string> calls;
  core->set_board_sync_handler([&](ZavikMessage m) { calls.push_back("first " + m.id); });
  core->set_board_sync_handler([&](ZavikMessage m) { calls.push_back("second " + m.id); });
  ImCoreInternals::handlers(*core).board_sync(ZavikMessage{"m1", "", "", ""});
  EXPECT_EQ(calls, std::vector<std::string>{"second m1"});
}

TEST(ConnectMqttTransport, SubscribesTheFourArchiveTopicsOfTheClientIdInOrder) {
  FakeBroker fake(0);
  auto core = core_for(fake.port(), "vesk_dev");
  ASSERT_TRUE(core->connect_mqtt_transport());
  EXPECT_TRUE(running(*core));
  util::eventually([&] { return subscribed_filters(fake.received()).size() >= 4; });
  EXPECT_EQ(
      subscribed_filters(fake.received()),
      (std::vector<std::string>{"archivesrooms/vesk_dev qos1", "archivesrooms/new/vesk_dev qos1",
                                "archivesmessages/vesk_dev qos1", "archivesmyid/vesk_dev qos1"}));
  ASSERT_TRUE(core->disconnect_mqtt_transport());
}

TEST(ConnectMqttTransport, ReceivesOnTheArchiveTopicsOfARealBrokerAndStopsOnDisconnect) {
  MosquittoBroker broker;
  auto core = core_for(broker.port(), "vesk_dev");
  Recorder recorder;
  recorder.install(*core);
  ASSERT_TRUE(core->connect_mqtt_transport());
  // Sent in order on one connection: once the last is taken, all are.
  ASSERT_TRUE(broker.wait_for_subscription("vesk_dev 1 archivesmyid/vesk_dev"));
  publish_plain(broker, "archivesrooms/vesk_dev", "1");
  publish_plain(broker, "archivesrooms/new/vesk_dev", "2");
  publish_plain(broker, "archivesmessages/vesk_dev", "3");
  publish_plain(broker, "archivesmyid/vesk_dev", "4");
  publish_plain(broker, "archivesmyid/someone_else", "5");
  EXPECT_EQ(recorder.wait_for(4), (std::vector<std::string>{
                                      "rooms archivesrooms/vesk_dev 1",
                                      "raw archivesrooms/new/vesk_dev 2",
                                      "raw archivesmessages/vesk_dev 3",
                                      "myid archivesmyid/vesk_dev 4",
                                  }));

  ASSERT_TRUE(core->disconnect_mqtt_transport());
  EXPECT_FALSE(running(*core));
  EXPECT_FALSE(ImCoreInternals::thread_runs(*core));
  // The event loop has ended with its thread: the client refuses further requests.
  const auto late = core->publish_message("messages/x", ChatMessage{}, 1);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().to_string(), "MQTT request refused: the event loop has ended");
}

TEST(ConnectMqttTransport, EachRefusalOfTheBrokerFailsTheConnectWithItsName) {
  const char* names[] = {"RefusedProtocolVersion", "BadClientId", "ServiceUnavailable",
                         "BadUserNamePassword", "NotAuthorized"};
  for (int code = 1; code <= 5; ++code) {
    FakeBroker fake(code);
    auto core = core_for(fake.port());
    const auto result = core->connect_mqtt_transport();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), std::string("MQTT connect rejected: ") + names[code - 1]);
    EXPECT_FALSE(running(*core));
    EXPECT_FALSE(ImCoreInternals::thread_runs(*core));
    EXPECT_FALSE(ImCoreInternals::has_client(*core));
  }
}

TEST(ConnectMqttTransport, ABrokerThatNeverAnswersFailsAfterFiveSeconds) {
  FakeBroker silent(-1);
  auto core = core_for(silent.port());
  const auto started = std::chrono::steady_clock::now();
  const auto result = core->connect_mqtt_transport();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(),
            "MQTT handshake failed: connection timed out after 5000 ms");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(running(*core));
}

TEST(ConnectMqttTransport, RefusesAClientIdThatWouldWidenTheArchiveFilters) {
  for (const std::string& id :
       {std::string("a/b"), std::string("+"), std::string("dev#"), std::string("a\0b", 3)}) {
    auto core = core_for(free_port(), id);
    const auto result = core->connect_mqtt_transport();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().to_string().starts_with("Invalid client id '")) << id;
    EXPECT_FALSE(ImCoreInternals::has_client(*core));
  }
}

TEST(MqttTransport, OperationsOnACoreNeverConnectedFailWithClientNotConnected) {
  auto core = core_for(free_port());
  ImCoreInternals::running(*core).store(true);
  EXPECT_EQ(core->subscribe_topic("a", 1).error().to_string(), "Client not connected");
  EXPECT_EQ(core->publish_message("a", ChatMessage{}, 1).error().to_string(),
            "Client not connected");
  EXPECT_EQ(core->disconnect_mqtt_transport().error().to_string(), "Client not connected");
  EXPECT_FALSE(running(*core));
}

TEST(EventLoopTask, ReportsEachConnectionErrorOnceAndReconnects) {
  // Attached before any thread logs: a logger's sinks are not guarded.
  util::LogCapture log("welk_core::im_core::event_loop");
  MosquittoBroker broker;
  auto core = core_for(broker.port());
  Recorder recorder;
  recorder.install(*core);
  ASSERT_TRUE(core->connect_mqtt_transport());
  ASSERT_TRUE(core->subscribe_topic("t/#", 1));
  ASSERT_TRUE(broker.wait_for_subscription("vesk_t1 1 t/#"));

  set_connection_errors_to_log(false);
  {
    StderrCapture stderr_text;
    broker.stop();
    ASSERT_TRUE(util::eventually([&] { return stderr_text.text().ends_with('\n'); }));
    // While a terminal run holds the screen the lines go to the log instead. Switched within
    // the pause that follows the first error, so the next one goes there.
    set_connection_errors_to_log(true);
    ASSERT_TRUE(util::eventually([&] { return !log.lines().empty(); }));
    EXPECT_EQ(stderr_text.text(), "MQTT Error: The connection was lost.\n");
  }
  EXPECT_EQ(log.lines().front(), "ERROR MQTT Error: Connection refused");
  set_connection_errors_to_log(false);

  broker.start();
  publish_plain(broker, "t/1", "back");  // kept for the session while it reconnects
  EXPECT_EQ(recorder.wait_for(1), std::vector<std::string>{"raw t/1 back"});
  ASSERT_TRUE(core->disconnect_mqtt_transport());
}

TEST(EventLoopTask, SubscribesAgainInTheSameOrderOnlyWhenTheBrokerLostTheSession) {
  const std::vector<std::string> all = {
      "vesk_dev 1 archivesrooms/vesk_dev", "vesk_dev 1 archivesrooms/new/vesk_dev",
      "vesk_dev 1 archivesmessages/vesk_dev", "vesk_dev 1 archivesmyid/vesk_dev", "vesk_dev 1 t/#"};
  const struct {
    bool crash;
    std::vector<std::string> after_restart;
  } cases[] = {{false, {}}, {true, all}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crash ? "restarted without its store" : "restarted with its store");
    MosquittoBroker broker;
    auto core = core_for(broker.port(), "vesk_dev");
    Recorder recorder;
    recorder.install(*core);
    ASSERT_TRUE(core->connect_mqtt_transport());
    ASSERT_TRUE(core->subscribe_topic("t/#", 1));
    ASSERT_TRUE(util::eventually([&] { return broker.subscriptions().size() == all.size(); }));

    if (c.crash) {
      broker.kill();
    } else {
      broker.stop();
    }
    broker.start();
    // Retained, so it arrives whenever the subscription is in place.
    publish_plain(broker, "t/1", "back", true);
    EXPECT_EQ(recorder.wait_for(1), std::vector<std::string>{"raw t/1 back"});
    ASSERT_TRUE(core->disconnect_mqtt_transport());
    broker.stop();  // the broker has logged all it took
    auto seen = broker.subscriptions();
    ASSERT_GE(seen.size(), all.size());
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + all.size()), all);
    EXPECT_EQ(std::vector<std::string>(seen.begin() + all.size(), seen.end()), c.after_restart);
  }
}

TEST(EventLoopTask, LogsRequestsRefusedAfterTheyWereQueued) {
  util::LogCapture log("welk_core::im_core::event_loop");
  {
    // The broker refuses every subscription.
    FakeBroker fake(0, true);
    auto core = core_for(fake.port(), "vesk_dev");
    ASSERT_TRUE(core->connect_mqtt_transport());
    ASSERT_TRUE(util::eventually([&] { return log.lines().size() >= 4; }));
    ASSERT_TRUE(core->disconnect_mqtt_transport());
  }
  {
    // The library refuses a topic that is not UTF-8 only when it sends it.
    MosquittoBroker broker;
    auto core = core_for(broker.port(), "vesk_dev");
    ASSERT_TRUE(core->connect_mqtt_transport());
    ASSERT_TRUE(core->publish_message("messages/\xff", ChatMessage{}, 1));
    ASSERT_TRUE(util::eventually([&] { return log.lines().size() >= 5; }));
    ASSERT_TRUE(core->disconnect_mqtt_transport());
  }
  const std::string refused = " refused by the broker: Unspecified error";
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "ERROR MQTT subscription to 'archivesrooms/vesk_dev'" + refused,
                             "ERROR MQTT subscription to 'archivesrooms/new/vesk_dev'" + refused,
                             "ERROR MQTT subscription to 'archivesmessages/vesk_dev'" + refused,
                             "ERROR MQTT subscription to 'archivesmyid/vesk_dev'" + refused,
                             "ERROR MQTT publish to 'messages/\xff' refused: Malformed UTF-8",
                         }));
}

TEST(EventLoopTask, AMessageSlowToHandleNeverHoldsUpSending) {
  MosquittoBroker broker;
  auto core = core_for(broker.port(), "vesk_dev");
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> handling{false};
  ImCoreInternals::handlers(*core).raw = [&](std::string, std::string) {
    handling = true;
    released.wait();
  };
  ASSERT_TRUE(core->connect_mqtt_transport());
  ASSERT_TRUE(core->subscribe_topic("in/#", 1));
  const std::string port = std::to_string(broker.port());
  // A peer with a kept session, away for now: the broker holds what we send for it.
  run_program({"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-c", "-i", "peer", "-q", "1", "-t",
               "out/t", "-E"});
  ASSERT_TRUE(util::eventually([&] { return broker.took("vesk_dev 1 in/#"); }));

  publish_plain(broker, "in/1", "slow to handle");
  ASSERT_TRUE(util::eventually([&] { return handling.load(); }));
  ASSERT_TRUE(core->publish_message("out/t", ChatMessage{}, 1));
  const auto sent = run_program({"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-c", "-i", "peer",
                                 "-q", "1", "-t", "out/t", "-C", "1", "-W", "10"});
  release.set_value();
  EXPECT_TRUE(sent.starts_with("{\"id\":")) << sent;
  ASSERT_TRUE(core->disconnect_mqtt_transport());
}

}  // namespace
}  // namespace welk_core::im_core
