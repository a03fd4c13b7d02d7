/*
 * Drives start_board_sync and stop_board_sync with a scratch HOME, an opened test database, a
 * capture of the "vesk::tui" log and a real event channel of the production capacity. The cases
 * cover a missing user name, a missing or unreadable credential, a start rejected for its address,
 * a start with no broker listening, an unreadable device id, and a full start and stop against a
 * local Mosquitto broker. Each case checks the returned value, the log lines, the events sent and
 * the files that appear in the configuration folder.
 */
#include "vesk/tui/board_sync_setup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "welk_core/api/credential_manager.hpp"
#include "welk_core/core/files_test_support.hpp"
#include "welk_core/domain/im_service_test_support.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/services/user_services.hpp"
#include "welk_core/util/eventually_test_support.hpp"
#include "welk_core/util/log_capture_test_support.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace vesk::tui {
namespace {

using namespace std::chrono_literals;
using welk_core::im_core::ImEventChannel;
using welk_core::im_core::transport::free_port;
using welk_core::im_core::transport::MosquittoBroker;
using Lines = std::vector<std::string>;

// A scratch HOME with a configuration for "alice" on a broker at `port`.
class BoardSyncSetup : public welk_core::core::testing::OpenedDatabase {
 protected:
  // A `username` of nullopt gives the not-logged-in case; the broker host is fixed to loopback.
  config::Config configured(std::uint16_t port, std::optional<std::string> username = "alice") {
    config::Config config = config::Config::defaults();
    config.im_broker_url = "127.0.0.1";
    config.mqtt_port = port;
    config.username = std::move(username);
    return config;
  }

  // The folder start_board_sync reads under the scratch HOME: the credential written here is the
  // one it loads.
  std::filesystem::path folder() const { return home_.path() / ".config" / "vesk"; }

  // The stored user name differs from the configured one, yet the log says "alice", since the run
  // takes the name from the configuration.
  void store_credential() {
    std::filesystem::create_directories(folder());
    // Long expired: the run uses it all the same.
    ASSERT_TRUE(welk_core::api::CredentialManager((folder() / "credential").string())
                    .save({.username = "someone else",
                           .password = "secret",
                           .token = "t",
                           .created_at = 1,
                           .expires_at = 2}));
  }

  // The stored address "addr1" is what the started service subscribes to, seen as the "subscribed
  // addr1" event.
  void store_user_row() {
    welk_core::entity::UserRow user;
    user.user_nick_name = "Alice";
    user.user_addr = "addr1";
    user.user_acc = "alice";
    ASSERT_TRUE(welk_core::services::upsert_user(db(), user));
  }

  // The events waiting on the channel, as short texts.
  Lines taken(welk_core::im_core::ImEventReceiver& events) {
    Lines texts;
    while (auto event = events.try_receive())
      texts.push_back(welk_core::domain::testing::describe(*event));
    return texts;
  }

  // Takes events as they come until `count` have arrived; the connection's reports last.
  Lines wait_for_events(std::size_t count) {
    Lines seen;
    welk_core::util::eventually([&] {
      for (auto& text : taken(channel_.second)) seen.push_back(std::move(text));
      return seen.size() >= count;
    });
    return welk_core::domain::testing::connection_last(std::move(seen));
  }

  welk_core::util::TempDir home_;
  // Declared after home_, so the folder exists before HOME points at it; members are initialized
  // in declaration order.
  welk_core::util::ScopedEnv home_env_{"HOME", home_.path().string()};
  welk_core::util::LogCapture log_{"vesk::tui"};
  // Opened with the production capacity, so the last test can fill it exactly.
  std::pair<ImEventChannel::Sender, ImEventChannel::Receiver> channel_ =
      ImEventChannel::open(welk_core::im_core::im_event_channel_capacity);
};

TEST_F(BoardSyncSetup, RunsWithoutSyncWhenTheUserIsNotSetUp) {
  auto without_user = start_board_sync(configured(free_port(), std::nullopt), db(), channel_.first);
  ASSERT_TRUE(without_user);
  EXPECT_EQ(*without_user, nullptr);

  auto without_credential = start_board_sync(configured(free_port()), db(), channel_.first);
  ASSERT_TRUE(without_credential);
  EXPECT_EQ(*without_credential, nullptr);

  // A file that holds no readable credential is treated like a missing one, as the third log line
  // shows.
  std::ofstream(folder() / "credential") << "not encrypted at all";
  auto unreadable = start_board_sync(configured(free_port()), db(), channel_.first);
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(*unreadable, nullptr);

  EXPECT_EQ(log_.lines(), (Lines{"INFO Not logged in, running TUI without IM sync",
                                 "INFO No credentials found, running TUI without IM sync",
                                 "INFO No credentials found, running TUI without IM sync"}));
  // All three calls return before the device id step, so no device id file is made and no event is
  // sent.
  EXPECT_FALSE(std::filesystem::exists(folder() / "device_id"));
  EXPECT_EQ(taken(channel_.second), Lines{});
}

TEST_F(BoardSyncSetup, AFailedStartIsLoggedAndTheRunGoesOnWithoutSync) {
  store_credential();
  welk_core::entity::UserRow user;
  // A '/' is not allowed in an address, so the start fails. The device id file still exists
  // because it is made before the start.
  user.user_addr = "a/b";
  user.user_acc = "alice";
  ASSERT_TRUE(welk_core::services::upsert_user(db(), user));
  auto service = start_board_sync(configured(free_port()), db(), channel_.first);
  ASSERT_TRUE(service);
  EXPECT_EQ(*service, nullptr);
  EXPECT_EQ(log_.lines(),
            (Lines{"INFO Logged in as alice, starting IM service...",
                   "ERROR Failed to start IM service: Invalid user address 'a/b': it must "
                   "not contain '+', '#', '/' or NUL"}));
  EXPECT_EQ(taken(channel_.second), Lines{});
  EXPECT_TRUE(std::filesystem::exists(folder() / "device_id"));
}

TEST_F(BoardSyncSetup, WithoutABrokerTheServiceIsKeptAndTheStatusSaysWhy) {
  store_credential();
  // A free port with nothing listening: the service is still returned, and the refused handshake
  // shows only as a status event.
  auto service = start_board_sync(configured(free_port()), db(), channel_.first);
  ASSERT_TRUE(service);
  ASSERT_NE(*service, nullptr);
  EXPECT_EQ(wait_for_events(3), (Lines{"status Connecting...", "logged_in alice",
                                       "status Error: MQTT handshake failed: Connection refused"}));
  stop_board_sync(**service, channel_.second);
}

TEST_F(BoardSyncSetup, AnUnreadableDeviceIdEndsTheRun) {
  store_credential();
  // A directory where the device id file belongs makes reading it fail, and that error is returned
  // rather than logged.
  std::filesystem::create_directories(folder() / "device_id");
  auto service = start_board_sync(configured(free_port()), db(), channel_.first);
  ASSERT_FALSE(service);
  EXPECT_EQ(service.error(), "Failed to get device ID: Failed to read device ID file " +
                                 (folder() / "device_id").string() + ": Is a directory");
}

TEST_F(BoardSyncSetup, StartsWithTheUsersRoomAndStopsThoughNobodyDrainsTheChannel) {
  MosquittoBroker broker;
  store_credential();
  store_user_row();
  auto service = start_board_sync(configured(broker.port()), db(), channel_.first);
  ASSERT_TRUE(service);
  ASSERT_NE(*service, nullptr);
  EXPECT_EQ(wait_for_events(4), (Lines{"status Connecting...", "subscribed addr1",
                                       "logged_in alice", "status Online"}));

  // A full channel at the end of a run: the stop must not wait for room.
  for (std::size_t i = 0; i < welk_core::im_core::im_event_channel_capacity; ++i) {
    channel_.first.send(welk_core::im_core::im_event::LoggedOut{});
  }
  // Runs on another thread with a 20-second limit, so a stop that blocks fails the test instead of
  // hanging it.
  auto stopped =
      std::async(std::launch::async, [&] { stop_board_sync(**service, channel_.second); });
  ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(log_.lines(),
            (Lines{"INFO Logged in as alice, starting IM service...",
                   "INFO IM service started successfully", "INFO Stopping IM service..."}));
}

}  // namespace
}  // namespace vesk::tui
