// Board sync between two services with their own database files on one real broker.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "welk_core/core/db_core.hpp"
#include "welk_core/core/files_test_support.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/domain/im_service_test_support.hpp"
#include "welk_core/entity/board_data_rows.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/services/user_services.hpp"
#include "welk_core/util/eventually_test_support.hpp"
#include "welk_core/util/log_capture_test_support.hpp"

namespace welk_core::domain {
namespace {

using im_core::transport::MosquittoBroker;
using im_core::transport::run_program;
using services::board_data_services::BoardDataInput;
using testing::EventLog;
using Texts = std::vector<std::string>;

// One device: its own database file, service and event channel.
struct Device {
  Device(const MosquittoBroker& broker, std::string client_id) : client_id(std::move(client_id)) {
    auto opened = core::open_database("sqlite:" + core::testing::file_in(dir, "vesk.db"));
    if (!opened) throw std::runtime_error(opened.error().to_string());
    db.emplace(std::move(*opened));
    entity::UserRow user;
    user.user_nick_name = "Alice";
    user.user_addr = "addr1";
    user.user_acc = "alice";
    if (!services::upsert_user(*db, user)) throw std::runtime_error("user row");
    start(broker);
  }

  void start(const MosquittoBroker& broker) {
    service = new_im_service(*db, "127.0.0.1", broker.port(), "alice", "secret", client_id);
    service->set_event_sender(events.sender());
    auto addr = service->get_user_address();
    if (!addr || !service->start_im_service(*addr, dir.path() / "connection.lock"))
      throw std::runtime_error("start");
    events.wait_for(4);
    events.clear();
    // Start queues the room subscriptions without waiting for the broker to take them.
    if (!broker.wait_for_subscription(client_id + " 1 messages/zavik_addr1")) {
      throw std::runtime_error("room subscription");
    }
  }

  // Stores the change and publishes it, as the terminal application does.
  entity::BoardData save(BoardDataInput input) {
    ChangeWriter writer(*db, service.get());
    const std::optional<std::string> id = input.id;
    auto written =
        id ? writer.update(
                 *id, [&](const entity::BoardData&) { return std::optional(std::move(input)); })
           : writer.create(std::move(input));
    EXPECT_TRUE(written && written->row && !written->not_sent);
    return *written->row;
  }

  std::optional<entity::BoardData> row(const std::string& id) const {
    return *entity::find_board_data_by_id(*db, id);
  }

  util::TempDir dir;
  std::string client_id;
  std::optional<core::DatabaseHandle> db;
  // Room for every event of a test, as a terminal that drains each frame would give.
  EventLog events{100'000};
  std::unique_ptr<ImService> service;
};

BoardDataInput titled(std::optional<std::string> id, std::string title) {
  BoardDataInput input;
  input.id = std::move(id);
  input.title = std::move(title);
  input.content = "body of " + input.title;
  input.board_type = entity::BoardDataType::Note;
  return input;
}

class BoardSyncEndToEnd : public ::testing::Test {
 protected:
  MosquittoBroker broker;
  Device a{broker, "vesk_a"};
  Device b{broker, "vesk_b"};
};

TEST_F(BoardSyncEndToEnd, CreateEditAndDeleteOnOneDeviceAppearOnTheOther) {
  util::LogCapture log("welk_core::domain::im_service");
  const auto created = a.save(titled(std::nullopt, "Milk"));
  EXPECT_EQ(b.events.wait_for(2),
            (Texts{"new_message alice 内容更新", "board_changed " + created.id + " Milk created"}));
  // The sender's own echo is the version it holds: announced, and skipped.
  ASSERT_TRUE(util::eventually([&] {
    const auto lines = log.lines();
    return std::ranges::count(lines, "INFO Skipped board update " + created.id +
                                         ": the same as the stored version") == 1;
  }));
  EXPECT_EQ(a.events.take(), (Texts{"new_message alice 内容更新"}));
  auto on_b = b.row(created.id);
  ASSERT_TRUE(on_b);
  EXPECT_EQ(on_b->title, "Milk");
  EXPECT_EQ(on_b->content, "body of Milk");
  EXPECT_EQ(on_b->type_name, "Note");
  EXPECT_EQ(on_b->created_at, created.created_at);
  EXPECT_EQ(on_b->updated_at, created.updated_at);
  EXPECT_EQ(a.row(created.id), created);
  a.events.clear();
  b.events.clear();

  a.save(titled(created.id, "Oat milk"));
  EXPECT_EQ(b.events.wait_for(2), (Texts{"new_message alice 内容更新",
                                         "board_changed " + created.id + " Oat milk updated"}));
  EXPECT_EQ(b.row(created.id)->title, "Oat milk");
  b.events.clear();

  ASSERT_TRUE(ChangeWriter(*a.db, a.service.get()).remove(created.id));
  EXPECT_EQ(b.events.wait_for(2), (Texts{"new_message alice 删除：Oat milk",
                                         "board_changed " + created.id + "  deleted"}));
  EXPECT_FALSE(b.row(created.id));
  // On the sender, the echoes of the edit and the delete are announced and change nothing.
  ASSERT_TRUE(util::eventually([&] {
    const auto lines = log.lines();
    return std::ranges::count(lines, "WARN Board " + created.id + " not found for deletion") == 1;
  }));
  a.events.clear();
  EXPECT_EQ(a.events.wait_for(2),
            (Texts{"new_message alice 内容更新", "new_message alice 删除：Oat milk"}));
}

TEST_F(BoardSyncEndToEnd, TwoHundredRapidEditsEndWithTheLastOne) {
  const auto item = a.save(titled(std::nullopt, "edit start"));
  for (int i = 0; i < 200; ++i) a.save(titled(item.id, "edit " + std::to_string(i)));
  // Edits that wait together go as the latest one; those sent arrive in order. When the create
  // itself waited with them, the latest one creates the item on the other device.
  const std::string last = "board_changed " + item.id + " edit 199 ";
  ASSERT_TRUE(util::eventually([&] {
    const auto seen = b.events.take();
    return !seen.empty() && seen.back().starts_with(last);
  }));
  EXPECT_EQ(b.row(item.id)->title, "edit 199");
  int previous = -1;
  for (const auto& e : b.events.take()) {
    const std::string prefix = "board_changed " + item.id + " edit ";
    if (!e.starts_with(prefix) || e.find("start") != std::string::npos) continue;
    const int n = std::stoi(e.substr(prefix.size()));
    EXPECT_GT(n, previous) << e;
    previous = n;
  }
}

TEST_F(BoardSyncEndToEnd, ADeviceThatWasStoppedReceivesWhatItMissedWhenItStartsAgain) {
  const auto item = a.save(titled(std::nullopt, "before"));
  ASSERT_TRUE(util::eventually([&] { return b.row(item.id).has_value(); }));
  ASSERT_TRUE(b.service->stop_im_service());
  b.service.reset();

  for (int i = 0; i < 5; ++i) a.save(titled(item.id, "while away " + std::to_string(i)));
  b.events.clear();
  b.start(broker);  // the same client id: the broker kept its session and the missed edits
  ASSERT_TRUE(util::eventually([&] { return b.row(item.id)->title == "while away 4"; }));
  b.events.wait_for(10);
  Texts changes;
  for (const auto& e : b.events.take()) {
    if (e.starts_with("board_changed")) changes.push_back(e);
  }
  // Each edit sent while it was away once; edits that waited together went as the latest.
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(std::set<std::string>(changes.begin(), changes.end()).size(), changes.size());
  EXPECT_EQ(changes.back(), "board_changed " + item.id + " while away 4 updated");
}

TEST_F(BoardSyncEndToEnd, PlainMqttClientsReadAndWriteTheWireFormat) {
  // What a peer publishes with a plain client is applied.
  run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q", "1",
               "-t", "messages/zavik_addr1", "-m",
               testing::peer_sync_payload("addr1", "p1", "From peer", "内容更新")});
  EXPECT_EQ(b.events.wait_for(2),
            (Texts{"new_message peer 内容更新", "board_changed p1 From peer created"}));

  // What we publish reads, for a plain subscriber, as a chat message carrying the envelope.
  auto received = std::async(std::launch::async, [&] {
    return run_program({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()),
                        "-i", "plain_sub", "-q", "1", "-t", "messages/zavik_addr1", "-C", "1", "-W",
                        "20"});
  });
  ASSERT_TRUE(broker.wait_for_subscription("plain_sub 1 messages/zavik_addr1"));
  const auto row = a.save(titled(std::nullopt, "Seen outside"));
  const auto message = nlohmann::json::parse(received.get());
  EXPECT_EQ(message["type"], "ChatText");
  EXPECT_EQ(message["fromId"], "zavik_addr1");
  EXPECT_EQ(message["roomId"], "zavik_addr1");
  EXPECT_EQ(message["fromName"], "alice");
  EXPECT_EQ(message["text"].get<std::string>(),
            im_core::serialize_board_sync_envelope(
                {im_core::board_row_to_package(row), std::string(im_core::update_sync_text)}));
}

TEST_F(BoardSyncEndToEnd, PackagesOfOtherClientsThatWouldSplitTheDevicesAreRefusedAndSaySo) {
  const std::string megabyte_id(1 << 20, 'i');
  const struct {
    const char* what;
    nlohmann::json patch;  // over a whole package of id "r"; a null removes the member
    std::string warning;   // the start of the line that names the item and the field
  } refused[] = {
      {"no id", {{"id", nullptr}}, "WARN Refused board update of None: `id`: it has no id"},
      {"an empty id",
       {{"id", ""}},
       "WARN Refused board update of Some(\"\"): `id`: its id is empty"},
      {"a megabyte id",
       {{"id", megabyte_id}},
       "WARN Refused board update of Some(\"" + std::string(200, 'i') +
           "… (1048576 bytes)\"): `id`: its id of 1048576 bytes is longer than 128"},
      {"a time past the year 9999",
       {{"updatedAt", 253'402'300'800'000}},
       "WARN Refused board update of Some(\"r\"): `updatedAt`: its time 253402300800 is past the "
       "year 9999"},
      {"a required member missing",
       {{"typeName", nullptr}},
       "WARN Refused board sync message m4 of item Some(\"r\"): `typeName`: missing field "
       "`typeName`"},
      {"a member of the wrong kind",
       {{"createdAt", "soon"}},
       "WARN Refused board sync message m5 of item Some(\"r\"): `createdAt`: invalid type: string "
       "\"soon\", expected i64"},
  };
  util::LogCapture log("welk_core::domain::im_service");
  const util::TempDir dir;
  const auto publish = [&](const std::string& id, const nlohmann::json& patch) {
    nlohmann::json package = {{"id", "r"},
                              {"typeName", "Note"},
                              {"title", "Refused"},
                              {"content", "body"},
                              {"createdAt", 1'700'000'000'000},
                              {"updatedAt", 1'700'000'100'000},
                              {"status", "Todo"},
                              {"pin", false},
                              {"favo", false},
                              {"share", false}};
    package.merge_patch(patch);
    const nlohmann::json envelope = {{"package", package}, {"text", "内容更新"}};
    const nlohmann::json message = {
        {"id", id},           {"type", "ChatText"},      {"fromId", "zavik_addr1"},
        {"fromName", "peer"}, {"text", envelope.dump()}, {"roomId", "zavik_addr1"}};
    // Too long for a command line.
    const auto file = dir.path() / id;
    std::ofstream(file) << message.dump();
    run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q", "1",
                 "-t", "messages/zavik_addr1", "-f", file.string()});
  };
  for (std::size_t i = 0; i < std::size(refused); ++i)
    publish("m" + std::to_string(i), refused[i].patch);
  // Applied in the order of arrival: once this one is stored, every refusal before it is done.
  publish("last", {{"id", "kept"}, {"title", "Kept"}});
  ASSERT_TRUE(util::eventually([&] { return b.row("kept").has_value(); }));

  const auto rows = core::testing::raw_rows(core::testing::file_in(b.dir, "vesk.db"),
                                            "SELECT id FROM board_data");
  EXPECT_EQ(rows, std::vector<std::vector<std::string>>{{"kept"}});
  const auto lines = log.lines();
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.starts_with(c.warning); }),
              lines.end());
  }
  for (const auto& line : lines) EXPECT_LT(line.size(), 1000u) << line.substr(0, 100);
}

}  // namespace
}  // namespace welk_core::domain
