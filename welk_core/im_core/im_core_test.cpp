/*
 * Exercises ImCore against a FakeBroker that answers CONNECT with a chosen return code or not at
 * all, a real mosquitto process that can be stopped, killed and restarted, and an MqttProxy that
 * can drop acknowledgements and hold traffic. Tests watch the core through callbacks that append
 * to mutex-guarded logs, through ImCoreInternals, through the event-loop log and through captured
 * standard error. Most follow one order: build a core with core_for, install the recorders before
 * connect_mqtt_transport, wait with util::eventually for an effect, then disconnect. Disconnecting
 * joins the event-loop thread before the recorders, declared after the core, are destroyed.
 */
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
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "welk_core/im_core/connection_error_report.hpp"
#include "welk_core/im_core/im_core_test_support.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/im_core/transport/mqtt_proxy_test_support.hpp"
#include "welk_core/util/eventually_test_support.hpp"
#include "welk_core/util/log_capture_test_support.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::im_core {
namespace {

using namespace std::chrono_literals;
using transport::FakeBroker;
using transport::free_port;
using transport::MosquittoBroker;
using transport::MqttProxy;
using transport::run_program;

std::unique_ptr<ImCore> core_for(std::uint16_t port, std::string client_id = "vesk_t1",
                                 transport::ResolveHost resolve = transport::resolve_host) {
  auto config = im_config_with_host(im_config_default(), "127.0.0.1");
  config.port = port;
  config = im_config_with_client_id(std::move(config), std::move(client_id));
  config.clean_session = false;
  return std::make_unique<ImCore>(std::move(config), std::move(resolve));
}

// Every status the connection callback heard, as its display text.
struct StatusLog {
  std::mutex mutex;
  std::vector<std::string> heard;

  void install(ImCore& core) {
    core.set_connection_handler([this](ConnectionStatus status) {
      std::lock_guard lock(mutex);
      // Statuses are kept as their display text, such as "Online" or "Connecting...", so tests
      // compare plain strings.
      heard.push_back(status.to_string());
    });
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    // A copy is returned so callers inspect it while callbacks keep appending under the lock.
    return heard;
  }
  std::size_t count(const std::string& text) {
    const auto seen = all();
    return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), text));
  }
  // Waits until `text` has been heard `times` times in all.
  bool wait_for(const std::string& text, std::size_t times = 1) {
    // Counting occurrences lets a test wait for a second "Online" by passing 2.
    return util::eventually([&] { return count(text) >= times; });
  }
};

// What the raw and archive callbacks saw, as "slot topic payload".
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> seen;

  void install(ImCore& core, MessageHandlers handlers = {}) {
    // Each slot gets its own closure with the slot name captured by value, so every recorded line
    // says which callback saw it.
    auto record = [this](std::string slot) {
      return [this, slot](std::string topic, std::string payload) {
        std::lock_guard lock(mutex);
        seen.push_back(slot + " " + topic + " " + payload);
      };
    };
    handlers.raw = record("raw");
    handlers.archive_rooms = record("rooms");
    handlers.archive_myid = record("myid");
    // Set through ImCoreInternals because the public setters cover only board_sync and connection;
    // any other slots in `handlers` are kept.
    ImCoreInternals::set_handlers(core, std::move(handlers));
  }

  std::vector<std::string> wait_for(std::size_t count) {
    // The result is ignored: on timeout it returns what arrived, so the caller's EXPECT_EQ shows
    // what was missing.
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
  // Retained publishes reach a subscriber whenever its subscription is in place.
  if (retain) argv.push_back("-r");
  run_program(argv);
}

// Standard error goes to a file while this lives, so a test can read it as it grows.
class StderrCapture {
 public:
  // Members are initialized in declaration order, so dir_ and file_ are ready before the body
  // opens the file, though saved_ is named first here; the duplicate of descriptor 2 is what the
  // destructor restores.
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

  // Reopened on each call so the text includes whatever was written since.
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
    // The first byte of each fixed header holds the packet type and flags.
    const auto type = static_cast<unsigned char>(bytes[at++]);
    std::size_t length = 0;
    // MQTT's remaining length: seven bits per byte, least significant first, the high bit meaning
    // another byte follows; bytes 0x96 0x01 give 0x16 + (1 << 7) = 22 + 128 = 150.
    for (int shift = 0;; shift += 7) {
      const auto b = static_cast<unsigned char>(bytes[at++]);
      length |= static_cast<std::size_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) break;
    }
    // 0x82 is a SUBSCRIBE with its required flags; every other packet is skipped whole by `at +=
    // length`.
    if (type == 0x82) {
      // After the two-byte packet id the payload is a run of entries: a two-byte big-endian
      // length, the filter, one QoS byte.
      std::size_t p = at + 2;  // packet id
      while (p < at + length) {
        const std::size_t n =
            (static_cast<unsigned char>(bytes[p]) << 8) | static_cast<unsigned char>(bytes[p + 1]);
        // Bytes 00 03 't' '/' '#' 01 give "t/# qos1" and move p on by 6.
        filters.push_back(bytes.substr(p + 2, n) + " qos" + std::to_string(bytes[p + 2 + n]));
        p += 2 + n + 1;
      }
    }
    at += length;
  }
  return filters;
}

TEST(ImCore, StartsWithAnEmptyTableAndNoClient) {
  ImCore core(im_config_with_host(im_config_default(), "h"));
  EXPECT_EQ(core.config().host, "h");
  EXPECT_FALSE(ImCoreInternals::has_client(core));
  EXPECT_FALSE(ImCoreInternals::thread_runs(core));
  const MessageHandlers& h = ImCoreInternals::handlers(core);
  // None of the listed slots holds a callback.
  EXPECT_FALSE(h.chat || h.presence || h.typing || h.invitation || h.revoke || h.group ||
               h.membership || h.news || h.archive_rooms || h.archive_myid || h.board_sync ||
               h.marker || h.raw || h.connection);
}

TEST(ImCore, ALaterBoardSyncHandlerReplacesTheEarlierOne) {
  ImCore core(im_config_default());
  std::vector<std::string> calls;
  core.set_board_sync_handler([&](ZavikMessage m) { calls.push_back("first " + m.id); });
  core.set_board_sync_handler([&](ZavikMessage m) { calls.push_back("second " + m.id); });
  // Called straight through the internals, no broker needed: only the second callback runs.
  ImCoreInternals::handlers(core).board_sync(ZavikMessage{"m1", "", "", ""});
  EXPECT_EQ(calls, std::vector<std::string>{"second m1"});
}

TEST(ConnectMqttTransport, SubscribesTheFourArchiveTopicsOfTheClientIdInOrder) {
  FakeBroker fake(0);
  auto core = core_for(fake.port(), "vesk_dev");
  // Return code 0 accepts the connection, so the client goes on to send its SUBSCRIBE packets,
  // which the fake keeps as raw bytes.
  ASSERT_TRUE(core->connect_mqtt_transport());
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
  StatusLog status;
  status.install(*core);
  ASSERT_TRUE(core->connect_mqtt_transport());
  ASSERT_TRUE(status.wait_for("Online"));
  // Online comes once the broker has granted every subscription.
  EXPECT_TRUE(broker.took("vesk_dev 1 archivesmyid/vesk_dev"));
  publish_plain(broker, "archivesrooms/vesk_dev", "1");
  publish_plain(broker, "archivesrooms/new/vesk_dev", "2");
  publish_plain(broker, "archivesmessages/vesk_dev", "3");
  publish_plain(broker, "archivesmyid/vesk_dev", "4");
  // No subscription matches another client's id, so exactly four messages are expected.
  publish_plain(broker, "archivesmyid/someone_else", "5");
  // The two archive topics without a slot set by Recorder arrive at the raw callback.
  EXPECT_EQ(recorder.wait_for(4), (std::vector<std::string>{
                                      "rooms archivesrooms/vesk_dev 1",
                                      "raw archivesrooms/new/vesk_dev 2",
                                      "raw archivesmessages/vesk_dev 3",
                                      "myid archivesmyid/vesk_dev 4",
                                  }));

  ASSERT_TRUE(core->disconnect_mqtt_transport());
  EXPECT_FALSE(ImCoreInternals::thread_runs(*core));
  // Disconnecting adds no status after "Online".
  EXPECT_EQ(status.all(), std::vector<std::string>{"Online"});
  // The event loop has ended with its thread: the client refuses further requests.
  const auto late = core->publish_message("messages/x", ChatMessage{}, 1);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().to_string(), "MQTT request refused: the event loop has ended");
}

TEST(ConnectMqttTransport, AFailedOrRefusedAttemptIsTheErrorStatusWithItsReason) {
  // Codes 1 to 5 map to names[code - 1]; code 4, for example, must read "BadUserNamePassword".
  const char* names[] = {"RefusedProtocolVersion", "BadClientId", "ServiceUnavailable",
                         "BadUserNamePassword", "NotAuthorized"};
  for (int code = 1; code <= 5; ++code) {
    FakeBroker fake(code);
    auto core = core_for(fake.port());
    StatusLog status;
    status.install(*core);
    ASSERT_TRUE(core->connect_mqtt_transport());
    EXPECT_TRUE(status.wait_for(std::string("Error: MQTT connect rejected: ") + names[code - 1]));
    ASSERT_TRUE(core->disconnect_mqtt_transport());
  }
  // Nothing listens on this port, so each attempt ends with "Connection refused".
  const std::uint16_t closed = free_port();
  const struct {
    std::string host;
    std::uint16_t port;
    std::string error;
  } failures[] = {
      {"127.0.0.1", closed, "Error: MQTT handshake failed: Connection refused"},
      {"no-such-host.invalid", closed,
       "Error: MQTT handshake failed: cannot resolve "
       "'no-such-host.invalid': Name or service not known"},
  };
  for (const auto& failure : failures) {
    auto config = im_config_with_host(im_config_default(), failure.host);
    config.port = failure.port;
    // Built from the defaults, with clean_session true, rather than through core_for.
    ImCore core(config);
    StatusLog status;
    status.install(core);
    ASSERT_TRUE(core.connect_mqtt_transport());
    EXPECT_TRUE(status.wait_for(failure.error)) << testing::PrintToString(status.all());
    ASSERT_TRUE(core.disconnect_mqtt_transport());
  }
}

TEST(ConnectMqttTransport, ABrokerThatNeverAnswersFailsAfterFiveSeconds) {
  // -1 makes the fake accept TCP and never answer CONNECT, so only the 5000 ms deadline ends the
  // attempt.
  FakeBroker silent(-1);
  auto core = core_for(silent.port());
  StatusLog status;
  status.install(*core);
  ASSERT_TRUE(core->connect_mqtt_transport());
  EXPECT_TRUE(status.wait_for("Error: MQTT handshake failed: connection timed out after 5000 ms"));
  ASSERT_TRUE(core->disconnect_mqtt_transport());
}

TEST(ConnectMqttTransport, RefusesAClientIdThatWouldWidenTheArchiveFilters) {
  // Each id holds '/', '+', '#' or NUL; the three-argument constructor keeps the NUL, which a
  // C-string one would cut off.
  for (const std::string& id :
       {std::string("a/b"), std::string("+"), std::string("dev#"), std::string("a\0b", 3)}) {
    auto core = core_for(free_port(), id);
    const auto result = core->connect_mqtt_transport();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().to_string().starts_with("Invalid client id '")) << id;
    // The check comes before a client is created, so the slot stays empty.
    EXPECT_FALSE(ImCoreInternals::has_client(*core));
  }
}

TEST(MqttTransport, OperationsOnACoreNeverConnectedFailWithClientNotConnected) {
  auto core = core_for(free_port());
  // All three fail alike because no connect ever filled the client slot.
  EXPECT_EQ(core->subscribe_topic("a", 1).error().to_string(), "Client not connected");
  EXPECT_EQ(core->publish_message("a", ChatMessage{}, 1).error().to_string(),
            "Client not connected");
  EXPECT_EQ(core->disconnect_mqtt_transport().error().to_string(), "Client not connected");
}

TEST(EventLoopTask, ABrokerThatComesLaterIsUsedAndALostOneIsConnectingUntilItIsBack) {
  MosquittoBroker broker;
  // Stopped before the core connects, so the first attempts are refused.
  broker.stop();
  auto core = core_for(broker.port());
  Recorder recorder;
  recorder.install(*core);
  StatusLog status;
  status.install(*core);
  ASSERT_TRUE(core->connect_mqtt_transport());
  // Queued before any connection exists; `took` below shows it was sent once the broker was up.
  ASSERT_TRUE(core->subscribe_topic("t/#", 1));
  ASSERT_TRUE(status.wait_for("Error: MQTT handshake failed: Connection refused"));

  broker.start();
  ASSERT_TRUE(status.wait_for("Online"));
  EXPECT_TRUE(broker.took("vesk_t1 1 t/#"));
  publish_plain(broker, "t/1", "first");
  EXPECT_EQ(recorder.wait_for(1), std::vector<std::string>{"raw t/1 first"});

  broker.stop();
  // Losing an accepted connection reports "Connecting...", not an error.
  ASSERT_TRUE(status.wait_for("Connecting..."));
  broker.start();
  ASSERT_TRUE(status.wait_for("Online", 2));
  publish_plain(broker, "t/1", "again");
  EXPECT_EQ(recorder.wait_for(2), (std::vector<std::string>{"raw t/1 first", "raw t/1 again"}));
  ASSERT_TRUE(core->disconnect_mqtt_transport());
  auto heard = status.all();
  // A lost connection tried again while the broker is away fails like a first attempt.
  heard.erase(
      std::remove(heard.begin(), heard.end(), "Error: MQTT handshake failed: Connection refused"),
      heard.end());
  // The order must be "Online", "Connecting...", "Online", with any refusals between them removed.
  EXPECT_EQ(heard, (std::vector<std::string>{"Online", "Connecting...", "Online"}));
}

TEST(EventLoopTask, FailedAttemptsComeAfterPausesThatDouble) {
  const std::uint16_t closed = free_port();
  auto core = core_for(closed);
  StatusLog status;
  status.install(*core);
  // Taken before connecting, so the time covers the first attempt, made at once, and the three
  // pauses before the fourth refusal.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(core->connect_mqtt_transport());
  const std::string refused = "Error: MQTT handshake failed: Connection refused";
  ASSERT_TRUE(status.wait_for(refused, 4));
  // Pauses of 1, 2 and 4 seconds; a fixed pause of 1 second would have taken 3.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 7s);
  ASSERT_TRUE(core->disconnect_mqtt_transport());
}

TEST(EventLoopTask, AnAcceptedConnectionSetsThePauseBeforeTheNextAttemptBackToTheFirst) {
  util::LogCapture log("welk_core::im_core::event_loop");
  const auto pauses = [&] {
    std::vector<std::string> found;
    for (const auto& line : log.lines()) {
      // "DEBUG MQTT connects again in " is 29 characters, so the substring is the pause, such as
      // "1000 ms".
      if (line.starts_with("DEBUG MQTT connects again in ")) found.push_back(line.substr(29));
    }
    return found;
  };
  MosquittoBroker broker;
  broker.stop();
  auto core = core_for(broker.port());
  StatusLog status;
  status.install(*core);
  ASSERT_TRUE(core->connect_mqtt_transport());
  ASSERT_TRUE(status.wait_for("Error: MQTT handshake failed: Connection refused", 2));
  broker.start();
  ASSERT_TRUE(status.wait_for("Online"));
  const std::size_t before = pauses().size();
  // Two refusals log at least two pauses; the last before "Online" must already have doubled past
  // 1000 ms.
  ASSERT_GE(before, 2u);
  EXPECT_NE(pauses()[before - 1], "1000 ms");

  broker.stop();
  ASSERT_TRUE(util::eventually([&] { return pauses().size() > before; }));
  // The first pause after an accepted connection is lost starts again at 1000 ms.
  EXPECT_EQ(pauses()[before], "1000 ms");
  ASSERT_TRUE(core->disconnect_mqtt_transport());
}

TEST(EventLoopTask, ARefusedSubscriptionIsTheErrorStatusNeverOnline) {
  util::LogCapture log("welk_core::im_core::event_loop");
  FakeBroker fake(0, true);
  auto core = core_for(fake.port(), "vesk_dev");
  StatusLog status;
  status.install(*core);
  ASSERT_TRUE(core->connect_mqtt_transport());
  ASSERT_TRUE(util::eventually([&] { return log.lines().size() >= 4; }));
  ASSERT_TRUE(core->disconnect_mqtt_transport());
  const std::string refused = " refused by the broker";
  // One error per archive subscription, in the order they were queued, and never "Online".
  EXPECT_EQ(status.all(), (std::vector<std::string>{
                              "Error: MQTT subscription to 'archivesrooms/vesk_dev'" + refused,
                              "Error: MQTT subscription to 'archivesrooms/new/vesk_dev'" + refused,
                              "Error: MQTT subscription to 'archivesmessages/vesk_dev'" + refused,
                              "Error: MQTT subscription to 'archivesmyid/vesk_dev'" + refused,
                          }));
}

TEST(EventLoopTask, ReportsEachConnectionErrorOnce) {
  // Attached before any thread logs: a logger's sinks are not guarded.
  util::LogCapture log("welk_core::im_core::event_loop");
  const auto errors = [&] {
    auto lines = log.lines();
    std::erase_if(lines, [](const std::string& line) { return !line.starts_with("ERROR"); });
    return lines;
  };
  MosquittoBroker broker;
  auto core = core_for(broker.port());
  StatusLog status;
  status.install(*core);
  ASSERT_TRUE(core->connect_mqtt_transport());
  ASSERT_TRUE(status.wait_for("Online"));

  // With false, connection errors go to standard error.
  set_connection_errors_to_log(false);
  {
    StderrCapture stderr_text;
    broker.stop();
    // A trailing newline means the first error line has been fully written.
    ASSERT_TRUE(util::eventually([&] { return stderr_text.text().ends_with('\n'); }));
    // While a terminal run holds the screen the lines go to the log instead. Switched within
    // the pause that follows the first error, so the next one goes there.
    set_connection_errors_to_log(true);
    ASSERT_TRUE(util::eventually([&] { return !errors().empty(); }));
    // Only the lost connection reached standard error; the refusal that followed went to the log.
    EXPECT_EQ(stderr_text.text(), "MQTT Error: The connection was lost.\n");
  }
  EXPECT_EQ(errors().front(), "ERROR MQTT Error: Connection refused");
  // Set back so standard error is the mode again for later tests in the process.
  set_connection_errors_to_log(false);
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
      // A kill leaves the broker without its store, so it forgets the session; stop saves it.
      broker.kill();
    } else {
      broker.stop();
    }
    broker.start();
    // Retained, so it arrives whenever the subscription is in place.
    publish_plain(broker, "t/1", "back", true);
    EXPECT_EQ(recorder.wait_for(1), std::vector<std::string>{"raw t/1 back"});
    ASSERT_TRUE(core->disconnect_mqtt_transport());
    // Stopping flushes the broker's log, so `subscriptions` holds every SUBSCRIBE it took.
    broker.stop();  // the broker has logged all it took
    auto seen = broker.subscriptions();
    ASSERT_GE(seen.size(), all.size());
    // The first five entries are the subscriptions from the connect; the rest come after the
    // restart.
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + all.size()), all);
    EXPECT_EQ(std::vector<std::string>(seen.begin() + all.size(), seen.end()), c.after_restart);
  }
}

TEST(EventLoopTask, APublishRefusedAfterItWasQueuedIsLoggedAndItsSenderTold) {
  util::LogCapture log("welk_core::im_core::event_loop");
  // The library refuses a topic that is not UTF-8 only when it sends it.
  MosquittoBroker broker;
  auto core = core_for(broker.port(), "vesk_dev");
  ASSERT_TRUE(core->connect_mqtt_transport());
  std::promise<transport::PublishOutcome> outcome;
  // 0xff never appears in valid UTF-8; queueing still succeeds, and the refusal arrives later
  // through `done`.
  ASSERT_TRUE(core->publish_text("messages/\xff", "{}", 1,
                                 [&](transport::PublishOutcome o) { outcome.set_value(o); }));
  auto told = outcome.get_future();
  ASSERT_EQ(told.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(told.get(), transport::PublishOutcome::Refused);
  ASSERT_TRUE(core->disconnect_mqtt_transport());
  // The refusal is logged once, with the library's reason.
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "ERROR MQTT publish to 'messages/\xff' refused: Malformed UTF-8"});
}

TEST(EventLoopTask, EachMessageReachesItsCallbackBeforeTheNextIsReadWhilePublishesAwaitTheirAck) {
  // The client library reads as many packets at once as it has publishes in flight, and
  // acknowledges each as it reads it: a message not handed on before the next is read would be
  // lost to a crash, though the broker counts it delivered.
  MosquittoBroker broker;
  MqttProxy proxy(broker.port());
  auto core = core_for(proxy.port(), "vesk_dev");
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<std::size_t> handled{0};
  MessageHandlers handlers;
  handlers.raw = [&](std::string, std::string) {
    // Only the first call blocks until the release; the later ones just count.
    if (handled++ == 0) released.wait();
  };
  ImCoreInternals::set_handlers(*core, std::move(handlers));
  ASSERT_TRUE(core->connect_mqtt_transport());
  ASSERT_TRUE(core->subscribe_topic("in/#", 1));
  ASSERT_TRUE(broker.wait_for_subscription("vesk_dev 1 in/#"));

  constexpr std::size_t ours = 50;
  constexpr std::size_t theirs = 50;
  // Our 50 publishes get no acknowledgements, so they stay in flight, and per the note above the
  // library then reads up to 50 packets at once.
  proxy.drop_acknowledgements(true);
  for (std::size_t i = 0; i < ours; ++i) ASSERT_TRUE(core->publish_text("out/t", "x", 1, {}));
  ASSERT_TRUE(util::eventually([&] { return broker.publishes_from("vesk_dev") == ours; }));
  // What the broker sends comes in one burst.
  proxy.hold_to_client(true);
  util::TempDir dir;
  const auto lines = dir.path() / "lines";
  {
    std::ofstream out(lines);
    for (std::size_t i = 0; i < theirs; ++i) out << "m" << i << "\n";
  }
  // With -l each line is published as its own QoS 1 message, so m0 to m49 go to in/1.
  run_program({"sh", "-c",
               "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.port()) +
                   " -q 1 -t in/1 -l < " + lines.string()});
  // At least 20 are held back so the release delivers them as one large burst.
  ASSERT_TRUE(util::eventually([&] { return proxy.publishes_held() >= 20; }));
  proxy.hold_to_client(false);
  ASSERT_TRUE(util::eventually([&] { return handled.load() == 1; }));
  // What the library would still read with the first comes at once; nothing more may come.
  util::eventually([&] { return false; }, 500ms);
  // While the first handler blocks, at most its own message may have been acknowledged.
  EXPECT_LE(broker.acknowledgements_from("vesk_dev"), 1u);
  release.set_value();
  // After the release all 50 reach the handler; none was lost by being read early.
  ASSERT_TRUE(util::eventually([&] { return handled.load() == theirs; })) << handled.load();
  ASSERT_TRUE(core->disconnect_mqtt_transport());
}

TEST(EventLoopTask, WhileTheHandlersLagTheSocketIsLeftForTheBrokerToHold) {
  const struct {
    std::size_t messages;
    std::size_t bytes;
  } cases[] = {{100, 1}, {8, 4u << 20}};
  // The one being dispatched, and at most one read with it.
  constexpr std::size_t most_read = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    MosquittoBroker broker;
    auto core = core_for(broker.port(), "vesk_dev");
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<std::size_t> handled{0};
    MessageHandlers handlers;
    handlers.raw = [&](std::string, std::string) {
      // Every call blocks until the release, so the event loop stops at the first message.
      released.wait();
      ++handled;
    };
    ImCoreInternals::set_handlers(*core, std::move(handlers));
    ASSERT_TRUE(core->connect_mqtt_transport());
    ASSERT_TRUE(core->subscribe_topic("in/#", 1));
    ASSERT_TRUE(broker.wait_for_subscription("vesk_dev 1 in/#"));

    util::TempDir dir;
    const auto payload = dir.path() / "payload";
    std::ofstream(payload) << std::string(c.bytes, 'x');
    // One mosquitto_pub per message, each sending the payload file at QoS 1.
    run_program({"sh", "-c",
                 "for i in $(seq " + std::to_string(c.messages) + "); do mosquitto_pub -h " +
                     "127.0.0.1 -p " + std::to_string(broker.port()) + " -q 1 -t in/1 -f " +
                     payload.string() + "; done"});
    // The first message has been read and acknowledged, so the handler is now blocked on it.
    ASSERT_TRUE(util::eventually([&] { return broker.acknowledgements_from("vesk_dev") >= 1; }))
        << broker.acknowledgements_from("vesk_dev");
    // What the event loop would still read comes at once; nothing more may come.
    util::eventually([&] { return false; }, 500ms);
    // At most the message being dispatched and one read with it are acknowledged; the broker holds
    // the rest.
    EXPECT_LE(broker.acknowledgements_from("vesk_dev"), most_read);
    release.set_value();
    ASSERT_TRUE(util::eventually([&] { return handled.load() == c.messages; }));
    ASSERT_TRUE(core->disconnect_mqtt_transport());
  }
}

TEST(EventLoopTask, HandlersMayRegisterAndPublishWhileADisconnectWaitsForThem) {
  MosquittoBroker broker;
  auto core = core_for(broker.port(), "vesk_dev");
  std::promise<void> disconnecting;
  const std::shared_future<void> disconnect_started = disconnecting.get_future().share();
  std::atomic<bool> published{false};
  MessageHandlers handlers;
  handlers.raw = [&](std::string, std::string) {
    // Called without the table's lock held: registering from here does not deadlock.
    core->set_board_sync_handler([](ZavikMessage) {});
    // Waits until the disconnect call has started, so the publish below overlaps it.
    disconnect_started.wait();
    // Long enough for the disconnect to take whatever locks it takes before it waits.
    std::this_thread::sleep_for(200ms);
    (void)core->publish_message("out/t", ChatMessage{}, 1);
    published = true;
  };
  ImCoreInternals::set_handlers(*core, std::move(handlers));
  ASSERT_TRUE(core->connect_mqtt_transport());
  ASSERT_TRUE(core->subscribe_topic("in/#", 1));
  ASSERT_TRUE(broker.wait_for_subscription("vesk_dev 1 in/#"));
  publish_plain(broker, "in/1", "x");
  // The acknowledgement means the message was read, so the handler is running or about to run.
  ASSERT_TRUE(broker.wait_for_acknowledgement_from("vesk_dev"));

  auto disconnected = std::async(std::launch::async, [&] {
    disconnecting.set_value();
    return core->disconnect_mqtt_transport();
  });
  // The disconnect must finish although the handler is still running when it starts.
  ASSERT_EQ(disconnected.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(disconnected.get());
  EXPECT_TRUE(published.load());
}

// A lookup that hangs until the test is over, as a resolver without an answer does.
struct StalledResolver {
  // Shared with every lookup it hands out, so a lookup still running after the resolver is gone
  // can read the flag.
  std::shared_ptr<std::atomic<bool>> over = std::make_shared<std::atomic<bool>>(false);

  // Lets any hanging lookup return once the test is over.
  ~StalledResolver() { over->store(true); }
  transport::ResolveHost resolve() const {
    return [over = over](const std::string&) -> std::expected<std::string, ImError> {
      while (!over->load()) std::this_thread::sleep_for(10ms);
      return std::unexpected(ImError("gave up"));
    };
  }
};

TEST(ImCore, QuittingNeverWaitsOnAStalledResolver) {
  StalledResolver resolver;
  auto core = core_for(free_port(), "vesk_dev", resolver.resolve());
  StatusLog status;
  status.install(*core);
  ASSERT_TRUE(core->connect_mqtt_transport());
  // Queued while the attempt is stuck in the lookup.
  ASSERT_TRUE(core->publish_message("out/t", ChatMessage{}, 1));
  const auto quitting = std::chrono::steady_clock::now();
  ASSERT_TRUE(core->disconnect_mqtt_transport());
  // The hung lookup thread is not waited for, so quitting stays within 1 second.
  EXPECT_LE(std::chrono::steady_clock::now() - quitting, 1s);
  EXPECT_FALSE(ImCoreInternals::thread_runs(*core));
  // The attempt never finished before the disconnect, so no status was reported.
  EXPECT_EQ(status.all(), std::vector<std::string>{});
}

TEST(ImCore, AStalledLookupEndsTheAttemptAtTheConnectDeadline) {
  StalledResolver resolver;
  auto core = core_for(free_port(), "vesk_dev", resolver.resolve());
  StatusLog status;
  status.install(*core);
  ASSERT_TRUE(core->connect_mqtt_transport());
  EXPECT_TRUE(status.wait_for(
      "Error: MQTT handshake failed: looking up '127.0.0.1' took longer than 5000 ms"));
  ASSERT_TRUE(core->disconnect_mqtt_transport());
}

}  // namespace
}  // namespace welk_core::im_core
