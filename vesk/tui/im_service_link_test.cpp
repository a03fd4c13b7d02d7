/*
 * Checks that changes written through the link while the broker is down are queued and delivered
 * once each, in order. The fixture opens a database holding one user whose address is addr1 and
 * runs a local mosquitto broker. The test subscribes a peer with a kept session, stops the broker
 * and writes 15 changes. It then restarts the broker and waits until the service reports 15 new
 * messages. Finally it publishes "end" and reads back what the broker held for the peer.
 */
#include "vesk/tui/im_service_link.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "welk_core/core/files_test_support.hpp"
#include "welk_core/core/transaction.hpp"
#include "welk_core/domain/im_service_test_support.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/services/user_services.hpp"
#include "welk_core/util/eventually_test_support.hpp"

namespace vesk::tui {
namespace {

using welk_core::domain::testing::EventLog;
using welk_core::im_core::transport::MosquittoBroker;
using welk_core::im_core::transport::run_program;

class ImServiceLinkTest : public welk_core::core::testing::OpenedDatabase {
 protected:
  void SetUp() override {
    OpenedDatabase::SetUp();
    welk_core::entity::UserRow user;
    user.user_nick_name = "Alice";
    user.user_addr = "addr1";
    user.user_acc = "alice";
    ASSERT_TRUE(welk_core::services::upsert_user(db(), user));
  }

  // Runs a plain MQTT client program on the room topic; returns its output lines.
  std::vector<std::string> plain_client(std::vector<std::string> argv) {
    // The options go after argv[0] so the program name stays first; QoS 1 with a kept session
    // makes the broker hold room messages for an absent client.
    argv.insert(argv.begin() + 1, {"-h", "127.0.0.1", "-p", std::to_string(broker_.port()), "-q",
                                   "1", "-t", "messages/zavik_addr1"});
    std::istringstream out(run_program(argv));
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
  }

  MosquittoBroker broker_;
};

TEST_F(ImServiceLinkTest, ChangesMadeWhileTheBrokerIsAwayAreQueuedAndArriveOnceInOrder) {
  EventLog events(10'000);
  std::shared_ptr<welk_core::domain::ImService> service = welk_core::domain::new_im_service(
      db(), "127.0.0.1", broker_.port(), "alice", "secret", "vesk_a");
  service->set_event_sender(events.sender());
  ASSERT_TRUE(service->start_im_service("addr1", dir_.path() / "connection.lock"));
  // A peer with a kept session, away for now: the broker holds the room's messages for it.
  plain_client({"mosquitto_sub", "-c", "-i", "peer", "-E"});
  ASSERT_TRUE(broker_.wait_for_subscription("vesk_a 1 messages/zavik_addr1"));

  // Stopped before any change is written, so none of the 15 can be sent at once.
  broker_.stop();
  ImServiceLink link(service);
  for (int i = 0; i < 15; ++i) {
    welk_core::services::board_data_services::BoardDataInput change;
    change.id = "item" + std::to_string(i);
    change.title = "edit " + std::to_string(i);
    // Taken at once, though nothing can be sent yet.
    const auto saved = welk_core::domain::ChangeWriter(db(), &link).create(std::move(change));
    ASSERT_TRUE(saved && !saved->not_sent) << i;
  }
  broker_.start();

  // Our own device hears its 15 changes come back, stored already: the broker has them all.
  ASSERT_TRUE(welk_core::util::eventually([&] {
    const auto seen = events.take();
    return std::count_if(seen.begin(), seen.end(),
                         [](const std::string& e) { return e.starts_with("new_message"); }) == 15;
  }));
  // Published after all 15, so if it arrives last, nothing came after it or was repeated.
  plain_client({"mosquitto_pub", "-m", "end"});
  // Resumes the peer's kept session; -C 16 expects the 15 edits plus "end", and -W 20 caps the
  // wait in seconds.
  const auto received = plain_client({"mosquitto_sub", "-c", "-i", "peer", "-C", "16", "-W", "20"});
  std::vector<std::string> titles;
  for (const auto& line : received) {
    if (line == "end") {
      titles.push_back(line);
      continue;
    }
    // Each line is JSON whose "text" field holds a second JSON document, the envelope.
    const auto envelope =
        nlohmann::json::parse(nlohmann::json::parse(line)["text"].get<std::string>());
    titles.push_back(envelope["package"]["title"]);
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 15; ++i) expected.push_back("edit " + std::to_string(i));
  expected.push_back("end");
  // Any duplicate or reordering changes the list.
  EXPECT_EQ(titles, expected);
  ASSERT_TRUE(service->stop_im_service());
}

}  // namespace
}  // namespace vesk::tui
