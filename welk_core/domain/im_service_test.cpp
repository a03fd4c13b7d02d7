#include "welk_core/domain/im_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "welk_core/core/files_test_support.hpp"
#include "welk_core/domain/im_service_test_support.hpp"
#include "welk_core/domain/incoming_spill.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/im_core/transport/mqtt_proxy_test_support.hpp"
#include "welk_core/services/user_services.hpp"
#include "welk_core/util/eventually_test_support.hpp"
#include "welk_core/util/log_capture_test_support.hpp"

namespace welk_core::domain {
namespace {

using namespace std::chrono_literals;
using im_core::transport::free_port;
using im_core::transport::MosquittoBroker;
using im_core::transport::run_program;
using testing::EventLog;
using Texts = std::vector<std::string>;

// Online comes from the connection, once the broker has granted the room's subscriptions.
const Texts start_events_with_address = {"status Connecting...", "subscribed addr1",
                                         "logged_in alice", "status Online"};
const Texts stop_events = {"status Stopping...", "status Offline", "logged_out"};

// The lines of `all` that are in `wanted`, in their order.
Texts only(const Texts& all, const Texts& wanted) {
  Texts out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const std::string& line) {
    return std::find(wanted.begin(), wanted.end(), line) != wanted.end();
  });
  return out;
}

class ImServiceTest : public core::testing::OpenedDatabase {
 protected:
  void SetUp() override {
    OpenedDatabase::SetUp();
    entity::UserRow user;
    user.user_nick_name = "Alice";
    user.user_addr = "addr1";
    user.user_acc = "alice";
    ASSERT_TRUE(services::upsert_user(db(), user));
  }

  std::unique_ptr<ImService> service(std::uint16_t port, std::string user = "alice",
                                     std::string client_id = "vesk_a") {
    // A connection of its own, as a run gives it: the stop ends the waits on it.
    return new_im_service(*db().connect_again(), "127.0.0.1", port, std::move(user), "secret",
                          std::move(client_id));
  }

  void publish_plain(const std::string& topic, const std::string& payload) {
    run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker_->port()), "-q",
                 "1", "-t", topic, "-m", payload});
  }

  // Publishes one board-sync edit per item "{prefix}{i}" to the room, in one plain client run.
  void publish_edits(const std::string& prefix, int count) {
    const util::TempDir dir;
    const auto lines = dir.path() / "edits";
    {
      std::ofstream out(lines);
      for (int i = 0; i < count; ++i) {
        const std::string id = prefix + std::to_string(i);
        out << testing::peer_sync_payload("addr1", id, "Edit " + id, "内容更新") << "\n";
      }
    }
    run_program(
        {"sh", "-c",
         fmt::format("mosquitto_pub -h 127.0.0.1 -p {} -q 1 -t messages/zavik_addr1 -l < {}",
                     broker_->port(), lines.string())});
  }

  // Items stored under ids beginning with `prefix`, read through a connection of its own;
  // none while the service commits.
  std::size_t stored(const std::string& prefix) const {
    try {
      return core::testing::raw_rows(path_,
                                     "SELECT id FROM board_data WHERE id LIKE '" + prefix + "%'")
          .size();
    } catch (const std::runtime_error&) {
      return 0;
    }
  }

  // Starts once with the room and stops, so the broker keeps the session's messages.
  void make_session() {
    auto first = service(broker_->port());
    ASSERT_TRUE(first->start_im_service("addr1", claim_file()));
    ASSERT_TRUE(broker_->wait_for_subscription("vesk_a 1 messages/zavik_addr1"));
    ASSERT_TRUE(first->stop_im_service());
  }

  // Whether every recorded message was acknowledged; not while they are written down.
  bool outbox_empty() const { return outbox_items() == Texts{}; }
  // The items whose changes wait in the outbox; none while another connection writes it.
  std::optional<Texts> outbox_items() const {
    try {
      Texts items;
      for (const auto& row :
           core::testing::raw_rows(path_, "SELECT item_id FROM vesk_outbox ORDER BY seq"))
        items.push_back(row[0]);
      return items;
    } catch (const std::runtime_error&) {
      return std::nullopt;
    }
  }

  // The device's connection claim, as a run on this test's home makes it.
  std::filesystem::path claim_file() const { return dir_.path() / "connection.lock"; }

  // The item titles of the board sync messages a subscriber printed, one a line.
  static Texts titles_in(const std::string& received) {
    std::istringstream lines(received);
    Texts titles;
    for (std::string line; std::getline(lines, line);) {
      const auto envelope =
          nlohmann::json::parse(nlohmann::json::parse(line)["text"].get<std::string>());
      titles.push_back(envelope["package"]["title"]);
    }
    return titles;
  }

  std::optional<MosquittoBroker> broker_{std::in_place};
};

TEST_F(ImServiceTest, StartAndStopAnnounceTheirStepsAndAppliedSyncArrivesBetween) {
  util::LogCapture log("welk_core::domain::im_service");
  EventLog events;
  {
    auto im = service(broker_->port());
    im->set_event_sender(events.sender());
    const auto addr = im->get_user_address();
    ASSERT_TRUE(addr);
    EXPECT_EQ(*addr, "addr1");
    ASSERT_TRUE(im->start_im_service(*addr, claim_file()));
    EXPECT_EQ(im->started_user_address(), "addr1");
    EXPECT_EQ(testing::connection_last(events.wait_for(4)), start_events_with_address);
    EXPECT_TRUE(broker_->took("vesk_a 1 messages/zavik_addr1"));
    EXPECT_TRUE(broker_->took("vesk_a 1 events/zavik_addr1"));
    events.clear();
    publish_plain("messages/zavik_addr1",
                  testing::peer_sync_payload("addr1", "b1", "Milk", "内容更新"));
    EXPECT_EQ(events.wait_for(2),
              (Texts{"new_message peer 内容更新", "board_changed b1 Milk created"}));
    events.clear();
    ASSERT_TRUE(im->stop_im_service());
    EXPECT_EQ(events.take(), stop_events);
  }
  EXPECT_EQ(only(log.lines(), {"INFO Starting IM service...", "INFO IM Core started successfully",
                               "INFO Subscribed to zavik topics for user: addr1",
                               "INFO IM service started and listening for messages",
                               "INFO Stopping IM service...", "INFO IM service stopped"}),
            (Texts{"INFO Starting IM service...", "INFO IM Core started successfully",
                   "INFO Subscribed to zavik topics for user: addr1",
                   "INFO IM service started and listening for messages",
                   "INFO Stopping IM service...", "INFO IM service stopped"}));
}

TEST_F(ImServiceTest, WhatTheBrokerKeptForTheSessionIsAppliedAsSoonAsItStarts) {
  make_session();
  // Kept for the session, and delivered right after the broker accepts the next connection.
  for (int i = 0; i < 30; ++i) {
    publish_plain("messages/zavik_addr1",
                  testing::peer_sync_payload("addr1", "k" + std::to_string(i), "Kept", "内容更新"));
  }
  EventLog events(1000);
  auto again = service(broker_->port());
  again->set_event_sender(events.sender());
  ASSERT_TRUE(again->start_im_service("addr1", claim_file()));
  const auto seen = events.wait_for(4 + 2 * 30);
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                          [](const std::string& e) { return e.starts_with("board_changed k"); }),
            30);
}

TEST_F(ImServiceTest, EditsArrivingWhileAnotherProgramWritesTheBoardWaitAndAreAllStored) {
  EventLog events(1000);
  auto im = service(broker_->port());
  im->set_event_sender(events.sender());
  ASSERT_TRUE(im->start_im_service("addr1", claim_file()));
  ASSERT_TRUE(broker_->wait_for_subscription("vesk_a 1 messages/zavik_addr1"));

  // Another program (a script, a backup) holds a write transaction for 2 seconds.
  core::testing::OtherProgram other(path_);
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
  publish_edits("w", 40);
  ASSERT_TRUE(broker_->wait_for_acknowledgement_from("vesk_a"));
  std::this_thread::sleep_for(2s);
  ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);

  ASSERT_TRUE(util::eventually([&] { return stored("w") == 40; })) << stored("w");
  const auto seen = events.wait_for(40);
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                          [](const std::string& e) { return e.starts_with("board_changed w"); }),
            40);
}

TEST_F(ImServiceTest, EveryMessageReadBeforeAStopIsStoredAndTheBrokerKeepsTheRest) {
  make_session();
  publish_edits("m", 800);
  // Stops while the kept messages pour in.
  for (const auto delay : {5ms, 7ms, 10ms}) {
    auto im = service(broker_->port());
    ASSERT_TRUE(im->start_im_service("addr1", claim_file()));
    std::this_thread::sleep_for(delay);
    ASSERT_TRUE(im->stop_im_service());
    // What the client acknowledged, the broker will not send again: it is stored already.
    EXPECT_GE(stored("m"), broker_->acknowledgements_from("vesk_a")) << delay.count();
  }
  auto again = service(broker_->port());
  ASSERT_TRUE(again->start_im_service("addr1", claim_file()));
  EXPECT_TRUE(util::eventually([&] { return stored("m") == 800; })) << stored("m");
}

TEST_F(ImServiceTest, WithoutAnAddressNoRoomIsSubscribedAndStartingAgainWorks) {
  EventLog events;
  auto im = service(broker_->port());
  im->set_event_sender(events.sender());
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(im->start_im_service(std::nullopt, claim_file()));
    EXPECT_EQ(testing::connection_last(events.wait_for(3)),
              (Texts{"status Connecting...", "logged_in alice", "status Online"}));
    // Nowhere to publish, though the store knows the address.
    EXPECT_TRUE(im->get_user_address());
    EXPECT_EQ(im->started_user_address().error().to_string(),
              "Failed to get user address from database");
    events.clear();
    ASSERT_TRUE(im->stop_im_service());
    EXPECT_EQ(events.take(), stop_events);
    events.clear();
  }
}

TEST_F(ImServiceTest, ABrokerAwayAtTheStartIsTheErrorStatusUntilItComesAndThenSyncs) {
  EventLog events;
  broker_->stop();
  auto im = service(broker_->port());
  im->set_event_sender(events.sender());
  ASSERT_TRUE(im->start_im_service("addr1", claim_file()));
  const Texts failing = {"status Connecting...", "subscribed addr1", "logged_in alice",
                         "status Error: MQTT handshake failed: Connection refused"};
  EXPECT_EQ(testing::connection_last(events.wait_for(4)), failing);

  broker_->start();
  ASSERT_TRUE(util::eventually([&] {
    const auto seen = events.take();
    return std::find(seen.begin(), seen.end(), "status Online") != seen.end();
  }));
  publish_plain("messages/zavik_addr1",
                testing::peer_sync_payload("addr1", "b1", "Milk", "内容更新"));
  ASSERT_TRUE(util::eventually([&] {
    const auto seen = events.take();
    return std::find(seen.begin(), seen.end(), "board_changed b1 Milk created") != seen.end();
  }));
  ASSERT_TRUE(im->stop_im_service());
}

TEST_F(ImServiceTest, AStopWithoutStartFails) {
  EventLog events;
  auto never_started = service(free_port());
  never_started->set_event_sender(events.sender());
  const auto stopped = never_started->stop_im_service();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().chain(), "Failed to stop IM core: Client not connected");
  EXPECT_EQ(events.take(), Texts{"status Stopping..."});
}

TEST_F(ImServiceTest, StoppingNeverHangsOnAFullChannelThatNobodyDrains) {
  auto [sender, receiver] = im_core::ImEventChannel::open(im_core::im_event_channel_capacity);
  for (std::size_t i = 0; i < im_core::im_event_channel_capacity; ++i) {
    ASSERT_TRUE(sender.send(im_core::im_event::LoggedOut{}));
  }
  auto im = service(free_port());
  im->set_event_sender(sender);
  auto stopped = std::async(std::launch::async, [&] { return im->stop_im_service(); });
  const bool finished = stopped.wait_for(10s) == std::future_status::ready;
  if (!finished) receiver.close();  // let the test fail instead of hanging
  EXPECT_TRUE(finished);
  EXPECT_EQ(stopped.get().error().chain(), "Failed to stop IM core: Client not connected");
}

TEST_F(ImServiceTest, EventsGoToTheLatestSenderAndAreDroppedWithoutOne) {
  auto im = service(free_port());
  im->set_im_status(im_core::ConnectionStatus::online());  // no sender yet: dropped
  EventLog first;
  EventLog second;
  im->set_event_sender(first.sender());
  im->set_im_status(im_core::ConnectionStatus::online());
  im->set_im_status(im_core::ConnectionStatus::online());
  im->set_event_sender(second.sender());
  im->send_im_event(im_core::im_event::LoggedOut{});
  EXPECT_EQ(first.take(), (Texts{"status Online", "status Online"}));
  EXPECT_EQ(second.take(), Texts{"logged_out"});

  // With the receiving end gone every operation still completes.
  second.drop_receiver();
  EXPECT_FALSE(im->stop_im_service());
}

TEST_F(ImServiceTest, AUserAddressThatWouldWidenTheRoomFilterIsRefused) {
  EventLog events;
  auto im = service(broker_->port());
  im->set_event_sender(events.sender());
  for (const std::string& addr : Texts{"a/b", "+", "#", std::string("a\0b", 3)}) {
    const auto started = im->start_im_service(addr, claim_file());
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().to_string().starts_with("Invalid user address '"));
    // A change made all the same is stored, and says that it is not sent.
    entity::BoardData board;
    board.id = "b1";
    board.title = "kept";
    const auto saved = testing::save_change(*im, db(), board);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->not_sent, "no user address to send to");
  }
  // Refused before anything touched the network.
  EXPECT_EQ(events.take(), Texts{});
  EXPECT_EQ(broker_->subscriptions(), Texts{});
  EXPECT_EQ(im->stop_im_service().error().chain(), "Failed to stop IM core: Client not connected");
}

TEST_F(ImServiceTest, TheUserAddressNeedsAUserNameAndItsRow) {
  EXPECT_EQ(service(free_port(), "")->get_user_address().error().to_string(),
            "Failed to get user address from database");
  EXPECT_EQ(service(free_port(), "bob")->get_user_address().error().to_string(),
            "Failed to get user address from database");
}

TEST_F(ImServiceTest, ChangesMadeWhileTheBrokerIsAwayReachAFreshBrokerFromTheNextRunInOrder) {
  const int count = 1200;  // past the thousand requests the connection queues
  {
    auto im = service(broker_->port());
    ASSERT_TRUE(im->start_im_service("addr1", claim_file()));
    broker_->kill();
    entity::BoardData board;
    for (int i = 0; i < count; ++i) {
      board.id = "item" + std::to_string(i);
      board.title = "edit " + std::to_string(i);
      ASSERT_TRUE(testing::save_change(*im, db(), board)) << i;
    }
    ASSERT_TRUE(im->stop_im_service());  // the quit
  }
  // A broker that lost every session, and a device that listens to the room from now on.
  broker_.emplace();
  auto listener = std::async(std::launch::async, [&] {
    return run_program({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker_->port()),
                        "-q", "1", "-i", "listener", "-t", "messages/zavik_addr1", "-C",
                        std::to_string(count), "-W", "60"});
  });
  ASSERT_TRUE(broker_->wait_for_subscription("listener 1 messages/zavik_addr1"));

  auto next_run = service(broker_->port());
  ASSERT_TRUE(next_run->start_im_service("addr1", claim_file()));
  const Texts titles = titles_in(listener.get());
  Texts expected;
  for (int i = 0; i < count; ++i) expected.push_back("edit " + std::to_string(i));
  EXPECT_EQ(titles, expected);
  // Acknowledged, so no later run sends them again.
  EXPECT_TRUE(util::eventually([&] { return outbox_empty(); }));
}

TEST_F(ImServiceTest, AChangeTheBrokerDropsTheConnectionAtIsSetAsideKeptAndTheRestGoesOn) {
  // The broker's own packet limit is below one item's message: it drops the connection at it,
  // each time the client sends it again.
  broker_.emplace(std::nullopt, "max_packet_size 20000\n");
  auto listener = std::async(std::launch::async, [&] {
    return run_program({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker_->port()),
                        "-q", "1", "-i", "listener", "-t", "messages/zavik_addr1", "-C", "1", "-W",
                        "60"});
  });
  ASSERT_TRUE(broker_->wait_for_subscription("listener 1 messages/zavik_addr1"));
  EventLog events(10'000);
  auto im = service(broker_->port());
  im->set_event_sender(events.sender());
  util::LogCapture log("welk_core::domain::im_service");
  ASSERT_TRUE(im->start_im_service("addr1", claim_file()));

  entity::BoardData board;
  board.id = "big";
  board.title = "big";
  board.content = std::string(30'000, 'x');
  ASSERT_TRUE(testing::save_change(*im, db(), board));
  board.id = "small";
  board.title = "after it";
  board.content = "x";
  ASSERT_TRUE(testing::save_change(*im, db(), board));

  const Texts titles = titles_in(listener.get());
  EXPECT_EQ(titles, Texts{"after it"});
  ASSERT_TRUE(util::eventually([&] {
    const auto seen = events.take();
    return std::find(seen.begin(), seen.end(),
                     "not_sent big not sent yet: the connection was lost 3 times in a row while "
                     "sending it; kept, and sent again later") != seen.end();
  }));
  // Kept for a later try, the rest gone.
  EXPECT_TRUE(util::eventually([&] { return outbox_items() == Texts{"big"}; }));
  // Lost again after its pause, on a link that held meanwhile: its size is named.
  ASSERT_TRUE(util::eventually([&] {
    const auto seen = events.take();
    return std::find_if(seen.begin(), seen.end(), [](const std::string& e) {
             return e.starts_with(
                        "not_sent big not sent yet: the connection was lost each time "
                        "it was sent (") &&
                    e.find(
                        " KB) while the link held otherwise: the broker may refuse messages "
                        "this large (its max_packet_size)") != std::string::npos;
           }) != seen.end();
  }));
  const auto lines_logged = log.lines();
  EXPECT_NE(std::find_if(lines_logged.begin(), lines_logged.end(),
                         [](const std::string& line) {
                           return line.find("of item big set aside") != std::string::npos;
                         }),
            lines_logged.end());
  ASSERT_TRUE(im->stop_im_service());
}

TEST_F(ImServiceTest, AChangeTheLinkIsCutAtAgainAndAgainReachesTheOtherDeviceOnceItHolds) {
  for (const int cuts : {3, 5, 10}) {
    SCOPED_TRACE(cuts);
    const std::string listener_id = fmt::format("listener{}", cuts);
    auto listener = std::async(std::launch::async, [&] {
      return run_program({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker_->port()),
                          "-q", "1", "-i", listener_id, "-t", "messages/zavik_addr1", "-C", "2",
                          "-W", "120"});
    });
    ASSERT_TRUE(broker_->wait_for_subscription(listener_id + " 1 messages/zavik_addr1"));
    im_core::transport::MqttProxy proxy(broker_->port());
    auto im = service(proxy.port());
    ASSERT_TRUE(im->start_im_service("addr1", claim_file()));
    proxy.cut_publishes(cuts, 50'000);

    entity::BoardData board;
    board.id = fmt::format("large{}", cuts);
    board.title = "large";
    board.content = std::string(100'000, 'x');
    ASSERT_TRUE(testing::save_change(*im, db(), board));
    board.id = fmt::format("small{}", cuts);
    board.title = "after it";
    board.content = "x";
    ASSERT_TRUE(testing::save_change(*im, db(), board));

    // The rest went on while the large one was set aside; it came once the link held.
    EXPECT_EQ(titles_in(listener.get()), (Texts{"after it", "large"}));
    EXPECT_EQ(proxy.cuts_left(), 0);
    EXPECT_TRUE(util::eventually([&] { return outbox_empty(); }));
    ASSERT_TRUE(im->stop_im_service());
  }
}

TEST_F(ImServiceTest, AChangeMadeRightAfterThePathDiesWithoutAWordArrivesAndTheBarLeavesOnline) {
  auto listener = std::async(std::launch::async, [&] {
    return run_program({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker_->port()),
                        "-q", "1", "-i", "listener", "-t", "messages/zavik_addr1", "-C", "1", "-W",
                        "90"});
  });
  ASSERT_TRUE(broker_->wait_for_subscription("listener 1 messages/zavik_addr1"));
  im_core::transport::MqttProxy proxy(broker_->port());
  EventLog events;
  auto im = service(proxy.port());
  im->set_event_sender(events.sender());
  ASSERT_TRUE(im->start_im_service("addr1", claim_file()));
  ASSERT_TRUE(util::eventually([&] {
    const auto seen = events.take();
    return std::find(seen.begin(), seen.end(), "status Online") != seen.end();
  }));
  events.clear();
  // As a network switched under it: no FIN, no RST, nothing more arrives either way.
  proxy.silence_links();
  entity::BoardData board;
  board.id = "right-after";
  board.title = "made right after";
  ASSERT_TRUE(testing::save_change(*im, db(), board));

  // Long before the keep-alive would have found out (two minutes).
  EXPECT_EQ(titles_in(listener.get()), Texts{"made right after"});
  EXPECT_TRUE(util::eventually([&] {
    return only(events.take(), {"status Connecting...", "status Online"}) ==
           Texts{"status Connecting...", "status Online"};
  }));
  EXPECT_TRUE(util::eventually([&] { return outbox_empty(); }));
  ASSERT_TRUE(im->stop_im_service());
}

TEST_F(ImServiceTest, ASecondRunOnTheHomeLeavesTheConnectionToTheFirstAndTakesItOverAfter) {
  // A peer device with a kept session: the broker holds the room's messages for it.
  const auto peer = [&](std::vector<std::string> args) {
    std::vector<std::string> argv{"mosquitto_sub",
                                  "-h",
                                  "127.0.0.1",
                                  "-p",
                                  std::to_string(broker_->port()),
                                  "-q",
                                  "1",
                                  "-c",
                                  "-i",
                                  "peer",
                                  "-t",
                                  "messages/zavik_addr1"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
  };
  peer({"-E"});
  const auto change = [](const std::string& id) {
    entity::BoardData board;
    board.id = id;
    board.title = id;
    return board;
  };

  EventLog first_events;
  auto first = service(broker_->port());
  first->set_event_sender(first_events.sender());
  ASSERT_TRUE(first->start_im_service("addr1", claim_file()));
  ASSERT_TRUE(broker_->wait_for_subscription("vesk_a 1 messages/zavik_addr1"));

  // The second run: its own handle on the same board, the same device.
  auto second_db = core::open_database("sqlite:" + path_);
  ASSERT_TRUE(second_db);
  EventLog second_events;
  auto second =
      new_im_service(*second_db, "127.0.0.1", broker_->port(), "alice", "secret", "vesk_a");
  second->set_event_sender(second_events.sender());
  ASSERT_TRUE(second->start_im_service("addr1", claim_file()));
  EXPECT_EQ(second_events.take(), (Texts{"status Synced by another vesk run", "logged_in alice"}));

  // Its change goes out through the first run's connection.
  ASSERT_TRUE(testing::save_change(*second, *second_db, change("from second")));
  ASSERT_TRUE(util::eventually([&] { return outbox_empty(); }));
  EXPECT_EQ(broker_->connections_of("vesk_a"), 1u);

  // The first run quits: the second connects in its place and sends its own changes.
  ASSERT_TRUE(first->stop_im_service());
  const Texts takeover = {"status Connecting...", "subscribed addr1", "status Online"};
  ASSERT_TRUE(util::eventually([&] {
    const auto seen = second_events.take();
    return std::find(seen.begin(), seen.end(), "status Online") != seen.end();
  }));
  ASSERT_TRUE(testing::save_change(*second, *second_db, change("after")));

  EXPECT_EQ(titles_in(peer({"-C", "2", "-W", "30"})), (Texts{"from second", "after"}));
  ASSERT_TRUE(second->stop_im_service());
  // One connection at a time, and no status back and forth.
  EXPECT_EQ(broker_->connections_of("vesk_a"), 2u);
  Texts expected = {"status Synced by another vesk run", "logged_in alice"};
  expected.insert(expected.end(), takeover.begin(), takeover.end());
  expected.insert(expected.end(), stop_events.begin(), stop_events.end());
  // The run applies its own changes as they come back; only its own steps count here.
  const auto steps = second_events.take();
  Texts seen;
  std::copy_if(steps.begin(), steps.end(), std::back_inserter(seen), [](const std::string& e) {
    return !e.starts_with("new_message") && !e.starts_with("board_changed");
  });
  EXPECT_EQ(seen, expected);
}

TEST_F(ImServiceTest, AChangeTooLargeForTheBrokerIsStoredNotRecordedAndSaysWhy) {
  auto im = service(broker_->port());
  ASSERT_TRUE(im->start_im_service("addr1", claim_file()));
  entity::BoardData board;
  board.id = "big";
  board.title = "big";
  // Quotes grow on the way: the message nests the item's text as a string twice.
  board.content = std::string(3 * 1024 * 1024, '"');
  const auto saved = testing::save_change(*im, db(), board);
  ASSERT_TRUE(saved) << saved.error().text;
  ASSERT_TRUE(saved->not_sent);
  EXPECT_THAT(*saved->not_sent,
              ::testing::MatchesRegex("too large \\([0-9]+\\.[0-9] MB, the limit is 10\\.0 MB\\)"));
  EXPECT_EQ(core::testing::raw_rows(path_, "SELECT title FROM board_data WHERE id = 'big'"),
            std::vector<std::vector<std::string>>{{"big"}});
  EXPECT_TRUE(outbox_empty());
  ASSERT_TRUE(im->stop_im_service());
}

TEST_F(ImServiceTest, ARefusedLoginIsAnnouncedAsTheErrorStatus) {
  broker_.emplace(im_core::transport::BrokerLogin{"alice", "not the secret"});
  EventLog events;
  auto im = service(broker_->port());
  im->set_event_sender(events.sender());
  ASSERT_TRUE(im->start_im_service("addr1", claim_file()));
  EXPECT_EQ(testing::connection_last(events.wait_for(4)),
            (Texts{"status Connecting...", "subscribed addr1", "logged_in alice",
                   "status Error: MQTT connect rejected: NotAuthorized"}));
  ASSERT_TRUE(im->stop_im_service());
}

TEST_F(ImServiceTest, AfterABrokerCrashMidBurstTheRoomIsSubscribedAgain) {
  EventLog events(10'000);
  auto im = service(broker_->port());
  im->set_event_sender(events.sender());
  ASSERT_TRUE(im->start_im_service("addr1", claim_file()));
  const auto room_taken = [this] {
    const auto taken = broker_->subscriptions();
    return std::find(taken.begin(), taken.end(), "vesk_a 1 messages/zavik_addr1") != taken.end();
  };
  ASSERT_TRUE(util::eventually(room_taken));

  const util::TempDir dir;
  const auto lines = dir.path() / "burst";
  {
    std::ofstream out(lines);
    for (int i = 0; i < 400; ++i) {
      out << testing::peer_sync_payload("addr1", "burst", "edit " + std::to_string(i), "内容更新")
          << "\n";
    }
  }
  auto burst = std::async(std::launch::async, [&] {
    return run_program({"sh", "-c",
                        fmt::format("mosquitto_pub -h 127.0.0.1 -p {} -q 1 -t messages/zavik_addr1 "
                                    "-l < {}",
                                    broker_->port(), lines.string())});
  });
  ASSERT_TRUE(util::eventually([&] {
    const auto seen = events.take();
    return std::any_of(seen.begin(), seen.end(),
                       [](const std::string& e) { return e.starts_with("board_changed burst"); });
  }));
  broker_->kill();
  broker_->start();
  burst.wait();

  // Retained, so that it arrives whenever the room is subscribed again.
  run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker_->port()), "-q", "1",
               "-r", "-t", "messages/zavik_addr1", "-m",
               testing::peer_sync_payload("addr1", "after", "After", "内容更新")});
  EXPECT_TRUE(util::eventually([&] {
    const auto seen = events.take();
    return std::find(seen.begin(), seen.end(), "board_changed after After created") != seen.end();
  }));
}

TEST_F(ImServiceTest, WhileAnotherProgramHoldsTheBoardTheStopComesAtOnceAndTheNextRunStoresAll) {
  EventLog events(1000);
  auto im = service(broker_->port());
  im->set_event_sender(events.sender());
  ASSERT_TRUE(im->start_im_service("addr1", claim_file()));
  ASSERT_TRUE(broker_->wait_for_subscription("vesk_a 1 messages/zavik_addr1"));
  core::testing::OtherProgram other(path_);
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  publish_edits("h", 30);
  ASSERT_TRUE(util::eventually([&] { return broker_->acknowledgements_from("vesk_a") >= 30; }));
  ASSERT_TRUE(util::eventually([&] {
    const auto seen = events.take();
    return std::find(seen.begin(), seen.end(), "backlog 30") != seen.end();
  }));

  // Read and acknowledged, not stored: the stop keeps them beside the board instead of waiting.
  auto stopped = std::async(std::launch::async, [&] { return im->stop_im_service(); });
  ASSERT_EQ(stopped.wait_for(3s), std::future_status::ready);
  EXPECT_TRUE(stopped.get());
  im.reset();
  ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
  EXPECT_EQ(stored("h"), 0u);

  // The next run stores them before it even connects.
  auto next = service(broker_->port());
  EXPECT_TRUE(util::eventually([&] { return stored("h") == 30; })) << stored("h");
}

TEST_F(ImServiceTest, AStartWhileAnotherProgramHoldsTheBoardSyncsOnceItLetsGo) {
  auto listener = std::async(std::launch::async, [&] {
    return run_program({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker_->port()),
                        "-q", "1", "-i", "listener", "-t", "messages/zavik_addr1", "-C", "1", "-W",
                        "30"});
  });
  ASSERT_TRUE(broker_->wait_for_subscription("listener 1 messages/zavik_addr1"));
  auto im = service(broker_->port());
  core::testing::OtherProgram other(path_);
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  // The outbox's table cannot be made now; the run syncs all the same, without waiting for it.
  auto started =
      std::async(std::launch::async, [&] { return im->start_im_service("addr1", claim_file()); });
  ASSERT_EQ(started.wait_for(3s), std::future_status::ready);
  ASSERT_TRUE(started.get());
  ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);

  entity::BoardData board;
  board.id = "late";
  board.title = "After the lock";
  ASSERT_TRUE(util::eventually([&] { return testing::save_change(*im, db(), board).has_value(); }));
  EXPECT_EQ(titles_in(listener.get()), Texts{"After the lock"});
}

TEST_F(ImServiceTest, AStartNeverWaitsForTheChannelThatKeptChangesFilled) {
  // An earlier run kept more changes than the channel has room for the events of.
  const IncomingSpill spill(incoming_spill_path(path_));
  constexpr std::size_t kept = im_core::im_event_channel_capacity + 50;
  for (std::size_t i = 0; i < kept; ++i) {
    const std::string id = "k" + std::to_string(i);
    const auto chat =
        im_core::parse_chat_message(testing::peer_sync_payload("addr1", id, id, "内容更新"));
    ASSERT_TRUE(spill.add(*im_core::parse_zavik_message(*chat)));
  }
  auto [sender, receiver] = im_core::ImEventChannel::open(im_core::im_event_channel_capacity);
  core::testing::OtherProgram other(path_);
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);  // the worker stores once it can tell
  auto im = service(broker_->port());
  im->set_event_sender(sender);
  ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
  // Stored, and the worker waits for room: the thread that drains the channel is starting. Each
  // message stored announces two events, so half the channel's size fills it, whichever batches
  // the worker took them in (it stores no more once it waits).
  ASSERT_TRUE(
      util::eventually([&] { return stored("k") >= im_core::im_event_channel_capacity / 2; }));
  auto started =
      std::async(std::launch::async, [&] { return im->start_im_service("addr1", claim_file()); });
  const bool in_time = started.wait_for(5s) == std::future_status::ready;
  receiver.close();  // lets a start that waits go on, so that the test ends
  EXPECT_TRUE(in_time);
  EXPECT_TRUE(started.get());
  ASSERT_TRUE(im->stop_im_service());
}

TEST_F(ImServiceTest, WhileTheBoardIsHeldEveryMessageIsReadIntoTheSpillFileAndStoredOnceFree) {
  auto im = service(broker_->port());
  ASSERT_TRUE(im->start_im_service("addr1", claim_file()));
  ASSERT_TRUE(broker_->wait_for_subscription("vesk_a 1 messages/zavik_addr1"));
  core::testing::OtherProgram other(path_);
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  constexpr std::size_t count = 1500;
  publish_edits("f", count);
  // The reading never waits for the board, so neither do the keep-alive and the device's own
  // publishes on the same thread: every message is read, kept beside the board, acknowledged.
  ASSERT_TRUE(
      util::eventually([&] { return broker_->acknowledgements_from("vesk_a") >= count; }, 60s))
      << broker_->acknowledgements_from("vesk_a");
  EXPECT_EQ(stored("f"), 0u);
  ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
  EXPECT_TRUE(util::eventually([&] { return stored("f") == count; })) << stored("f");
  ASSERT_TRUE(im->stop_im_service());
}

}  // namespace
}  // namespace welk_core::domain
