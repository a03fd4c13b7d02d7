// Random schedules over three devices on one real broker: edits, deletes and status changes made
// online and offline, devices that quit and start again with what their outbox kept, and old
// messages delivered again. Whatever the order, every device must end with the same board, each
// item on its newest version. The seeds are fixed, so a failing schedule can be run again.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "welk_core/core/db_core.hpp"
#include "welk_core/core/files_test_support.hpp"
#include "welk_core/core/transaction.hpp"
#include "welk_core/domain/board_sync_chat_message.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/domain/im_service_test_support.hpp"
#include "welk_core/domain/sync_versions.hpp"
#include "welk_core/entity/board_data_rows.hpp"
#include "welk_core/im_core/board_sync_message.hpp"
#include "welk_core/im_core/board_sync_package.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/services/user_services.hpp"
#include "welk_core/util/eventually_test_support.hpp"

namespace welk_core::domain {
namespace {

using entity::BoardData;
using im_core::transport::MosquittoBroker;
using services::board_data_services::BoardDataInput;
namespace store = services::board_data_services;

constexpr const char* user_addr = "addr1";
// Items of every device, however many a schedule makes.
constexpr std::uint64_t whole_board = 10'000;

// Every version of the board as the devices made it, and what must come of it: an item ends on
// its newest version unless a delete of a version at least as new removed it.
struct History {
  std::map<std::string, std::vector<BoardData>> written;
  std::map<std::string, std::int64_t> deleted;
  // What each change was published as, to be delivered again: the row and whether it was a
  // delete.
  std::vector<std::pair<BoardData, bool>> sent;

  std::map<std::string, ItemVersion> expected_board() const {
    std::map<std::string, ItemVersion> board;
    for (const auto& [id, rows] : written) {
      ItemVersion newest = version_of(rows.front());
      for (const auto& row : rows) newest = std::max(newest, version_of(row));
      const auto gone = deleted.find(id);
      if (gone == deleted.end() || gone->second < newest.updated_at) board[id] = newest;
    }
    return board;
  }
};

// One device: its own board file, clock and client id; its service is stopped and started again
// as the schedule says, its outbox kept in the board between runs.
class Device {
 public:
  Device(const MosquittoBroker& broker, std::string client_id, const std::int64_t& time,
         std::int64_t clock_offset)
      : broker_(broker), client_id_(std::move(client_id)), time_(time), offset_(clock_offset) {
    auto opened = core::open_database("sqlite:" + core::testing::file_in(dir_, "vesk.db"));
    if (!opened) throw std::runtime_error(opened.error().to_string());
    db_.emplace(std::move(*opened));
    entity::UserRow user;
    user.user_nick_name = "Alice";
    user.user_addr = user_addr;
    user.user_acc = "alice";
    if (!services::upsert_user(*db_, user)) throw std::runtime_error("user row");
    start();
  }

  bool online() const { return online_; }

  // The broker is out of reach: changes stay in the outbox.
  void go_offline() {
    EXPECT_TRUE(service_->stop_im_service());
    online_ = false;
  }

  // Quits (whatever was not acknowledged stays in the outbox) and starts again.
  void restart() {
    if (online_) go_offline();
    service_.reset();
    start();
  }

  void create(std::string title, History& history) {
    note(history, writer().create(change_of(std::move(title), "Todo")), false);
  }

  // Changes a random item of this device's board, or makes one on an empty board.
  void edit(std::mt19937& random, std::string title, History& history) {
    static constexpr const char* statuses[] = {"Todo", "Doing", "Done"};
    BoardDataInput input = change_of(std::move(title), statuses[random() % 3]);
    input.pin = random() % 2;
    const auto picked = pick(random);
    if (!picked) {
      note(history, writer().create(std::move(input)), false);
      return;
    }
    note(history,
         writer().update(picked->id,
                         [&](const BoardData&) { return std::optional(std::move(input)); }),
         false);
  }

  // Deletes a random item of this device's board, if it has any.
  void remove(std::mt19937& random, History& history) {
    if (const auto picked = pick(random)) note(history, writer().remove(picked->id), true);
  }

  std::map<std::string, ItemVersion> board() const {
    auto rows = store::list_board_data(*db_, 0, whole_board, std::nullopt, std::nullopt);
    EXPECT_TRUE(rows);
    std::map<std::string, ItemVersion> board;
    for (const auto& row : rows.value_or(std::vector<BoardData>{})) board[row.id] = version_of(row);
    return board;
  }

 private:
  void start() {
    auto own = db_->connect_again();
    ASSERT_TRUE(own) << own.error().to_string();
    service_ =
        new_im_service(std::move(*own), "127.0.0.1", broker_.port(), "alice", "secret", client_id_);
    service_->set_event_sender(events_.sender());
    ASSERT_TRUE(service_->start_im_service(user_addr, dir_.path() / "connection.lock"));
    // The broker keeps the session from here on, with what is sent while the device is away.
    ASSERT_TRUE(broker_.wait_for_subscription(client_id_ + " 1 messages/zavik_addr1"));
    online_ = true;
  }

  // Every local change as the terminal makes it: the item and its outbox record written in one
  // transaction, so no received change slips in between the read of the item and its write;
  // sent once committed.
  ChangeWriter writer() { return ChangeWriter(*db_, service_.get(), clock()); }

  void note(History& history, const ChangeResult& written, bool deleted) {
    // Deleted since it was picked, by a change from another device.
    if (!written && written.error().not_found) return;
    ASSERT_TRUE(written) << written.error().text;
    if (!written->row) return;
    EXPECT_FALSE(written->not_sent);
    const BoardData& row = *written->row;
    if (deleted) {
      auto& newest = history.deleted.try_emplace(row.id, row.updated_at).first->second;
      newest = std::max(newest, row.updated_at);
    } else {
      history.written[row.id].push_back(row);
    }
    history.sent.emplace_back(row, deleted);
  }

  util::Clock clock() const {
    return [this] { return time_ + offset_; };
  }

  BoardDataInput change_of(std::string title, std::string status) const {
    BoardDataInput input;
    input.content = "content of " + title;
    input.title = std::move(title);
    input.board_type = entity::BoardDataType::Note;
    input.status = std::move(status);
    return input;
  }

  std::optional<BoardData> pick(std::mt19937& random) const {
    auto rows = store::list_board_data(*db_, 0, whole_board, std::nullopt, std::nullopt);
    if (!rows || rows->empty()) return std::nullopt;
    return (*rows)[random() % rows->size()];
  }

  util::TempDir dir_;
  const MosquittoBroker& broker_;
  std::string client_id_;
  const std::int64_t& time_;
  std::int64_t offset_;
  std::optional<core::DatabaseHandle> db_;
  // Room for every event of a schedule: nobody drains it.
  testing::EventLog events_{100'000};
  std::unique_ptr<ImService> service_;
  bool online_ = false;
};

// A message of the past delivered once more, as a broker resend or an outbox that sends again.
void deliver_again(const MosquittoBroker& broker, const BoardData& row, bool deleted) {
  const std::string room = im_core::board_sync_room(user_addr);
  const std::string text =
      deleted ? im_core::delete_sync_text(row.title) : std::string(im_core::update_sync_text);
  const std::string message = im_core::serialize_chat_message(build_chat_message(
      im_core::serialize_board_sync_envelope({im_core::board_row_to_package(row), text}), room,
      room, "alice"));
  im_core::transport::run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                                   std::to_string(broker.port()), "-q", "1", "-t",
                                   im_core::board_sync_topic(room), "-m", message});
}

std::string describe(const std::map<std::string, ItemVersion>& board) {
  std::string out;
  for (const auto& [id, version] : board) {
    out += id + " " + std::to_string(version.updated_at) + " " + version.form + "\n";
  }
  return out;
}

// Brings every device back and waits until each holds the board the history makes.
void expect_converged(std::vector<std::unique_ptr<Device>>& devices, const History& history) {
  for (auto& device : devices) {
    if (!device->online()) device->restart();
  }
  const auto expected = history.expected_board();
  const bool converged = util::eventually([&] {
    return std::ranges::all_of(devices,
                               [&](const auto& device) { return device->board() == expected; });
  });
  EXPECT_TRUE(converged);
  for (std::size_t d = 0; !converged && d < devices.size(); ++d) {
    ADD_FAILURE() << "device " << d << " has\n"
                  << describe(devices[d]->board()) << "expected\n"
                  << describe(expected);
  }
}

TEST(SyncConvergence, EveryDeviceEndsOnTheNewestVersionOfEachItem) {
  // Checked in rounds: a later edit would hide a round's wrong outcome.
  constexpr int rounds = 4;
  constexpr int steps = 20;
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    MosquittoBroker broker;
    // The shared "now", which one device's clock runs ahead of. It seldom advances, so that
    // changes of the same second meet often: on the two devices that agree on the time, and
    // where both edit what the device from ahead wrote.
    std::int64_t time = 1'750'000'000;
    std::vector<std::unique_ptr<Device>> devices;
    devices.push_back(std::make_unique<Device>(broker, "vesk_a", time, 0));
    devices.push_back(std::make_unique<Device>(broker, "vesk_b", time, 0));
    devices.push_back(std::make_unique<Device>(broker, "vesk_c", time, 30));
    History history;

    for (int round = 0; round < rounds; ++round) {
      for (int step = 0; step < steps; ++step) {
        time += random() % 8 == 0;
        Device& device = *devices[random() % devices.size()];
        const std::string title = fmt::format("s{} r{} step {}", seed, round, step);
        switch (random() % 10) {
          case 0: device.create(title, history); break;
          case 1:
          case 2:
          case 3: device.edit(random, title, history); break;
          case 4:
          case 5: device.remove(random, history); break;
          case 6:
            if (!history.sent.empty()) {
              const auto& [row, deleted] = history.sent[random() % history.sent.size()];
              deliver_again(broker, row, deleted);
            }
            break;
          case 7:
          case 8:
            if (device.online()) device.go_offline();
            break;
          case 9: device.restart(); break;
        }
        if (::testing::Test::HasFatalFailure()) return;
      }
      SCOPED_TRACE("round " + std::to_string(round));
      expect_converged(devices, history);
    }
  }
}

}  // namespace
}  // namespace welk_core::domain
