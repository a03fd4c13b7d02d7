// Board sync throughput on a real broker: device A stores and publishes 2,000 edits of one item;
// the time until device B has applied them all, against two floors measured in the same run:
// the broker alone (2,000 QoS 1 payloads of the same size from a plain publisher to a plain
// subscriber) and the store alone (2,000 updates of one item).

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "welk_core/core/db_core.hpp"
#include "welk_core/core/files_test_support.hpp"
#include "welk_core/domain/board_sync_chat_message.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/im_core/connection_error_report.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/services/user_services.hpp"

namespace {

using namespace welk_core;
using Clock = std::chrono::steady_clock;
using services::board_data_services::BoardDataInput;

constexpr int edits = 2000;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "board_sync_bench: %s\n", what.c_str());
  std::exit(1);
}

core::DatabaseHandle open_in(const util::TempDir& dir) {
  auto db = core::open_database("sqlite:" + core::testing::file_in(dir, "vesk.db"));
  if (!db) fail(db.error().to_string());
  entity::UserRow user;
  user.user_nick_name = "Alice";
  user.user_addr = "addr1";
  user.user_acc = "alice";
  if (!services::upsert_user(*db, user)) fail("user row");
  return std::move(*db);
}

BoardDataInput edit(std::optional<std::string> id, int n) {
  BoardDataInput input;
  input.id = std::move(id);
  input.title = fmt::format("edit {}", n);
  input.content = std::string(400, 'x');
  input.board_type = entity::BoardDataType::Note;
  return input;
}

struct Device {
  Device(const im_core::transport::MosquittoBroker& broker, const std::string& client_id)
      : db(open_in(dir)) {
    auto [sender, receiver] = im_core::ImEventChannel::open(1'000'000);
    events.emplace(std::move(receiver));
    service = domain::new_im_service(db, "127.0.0.1", broker.port(), "alice", "secret", client_id);
    service->set_event_sender(sender);
    if (!service->start_im_service("addr1")) fail("start");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  // Board changes announced since the last call.
  int take_changes() {
    int n = 0;
    while (auto event = events->try_receive()) {
      n += std::holds_alternative<im_core::im_event::BoardChanged>(*event) ? 1 : 0;
    }
    return n;
  }

  util::TempDir dir;
  core::DatabaseHandle db;
  std::optional<im_core::ImEventReceiver> events;
  std::unique_ptr<domain::ImService> service;
};

// A publishes every edit; returns the seconds until B has announced them all, and the size of
// one published message.
std::pair<double, std::size_t> measure_sync(const im_core::transport::MosquittoBroker& broker) {
  Device a(broker, "bench_a");
  Device b(broker, "bench_b");
  auto item = services::board_data_services::create_board_data(a.db, edit(std::nullopt, -1));
  if (!item || !a.service->send_board_sync("created", *item, "addr1")) fail("create");
  for (int seen = 0; seen < 1;) seen += b.take_changes();

  const auto start = Clock::now();
  std::size_t message_size = 0;
  int applied = 0;
  for (int i = 0; i < edits; ++i) {
    auto row = services::board_data_services::update_board_data(a.db, edit(item->id, i));
    if (!row || !a.service->send_board_sync("updated", *row, "addr1")) fail("edit");
    if (i == 0) {
      const std::string envelope = im_core::serialize_board_sync_envelope(
          {im_core::board_row_to_package(*row), std::string(im_core::update_sync_text)});
      message_size =
          im_core::serialize_chat_message(
              domain::build_chat_message(envelope, "zavik_addr1", "zavik_addr1", "alice"))
              .size();
    }
    applied += b.take_changes();
    a.take_changes();
  }
  while (applied < edits) {
    applied += b.take_changes();
    a.take_changes();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double elapsed = seconds_since(start);
  a.service->stop_im_service();
  b.service->stop_im_service();
  return {elapsed, message_size};
}

double measure_broker(const im_core::transport::MosquittoBroker& broker, std::size_t size) {
  const std::string port = std::to_string(broker.port());
  auto received = std::async(std::launch::async, [&] {
    return im_core::transport::run_program({"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-q",
                                            "1", "-t", "floor/t", "-C", std::to_string(edits)});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const util::TempDir dir;
  const std::string lines = (dir.path() / "lines").string();
  {
    std::FILE* out = std::fopen(lines.c_str(), "w");
    const std::string line = std::string(size, 'x') + "\n";
    for (int i = 0; i < edits; ++i) std::fputs(line.c_str(), out);
    std::fclose(out);
  }
  const auto start = Clock::now();
  const std::string command =
      "mosquitto_pub -h 127.0.0.1 -p " + port + " -q 1 -t floor/t -l < " + lines;
  if (std::system(command.c_str()) != 0) fail("mosquitto_pub");
  if (received.get().size() < static_cast<std::size_t>(edits) * size) fail("mosquitto_sub");
  return seconds_since(start);
}

double measure_store() {
  const util::TempDir dir;
  auto db = open_in(dir);
  auto item = services::board_data_services::create_board_data(db, edit(std::nullopt, -1));
  if (!item) fail("store create");
  const auto start = Clock::now();
  for (int i = 0; i < edits; ++i) {
    if (!services::board_data_services::update_board_data(db, edit(item->id, i))) fail("update");
  }
  return seconds_since(start);
}

}  // namespace

int main() {
  im_core::set_connection_errors_to_log(true);
  const im_core::transport::MosquittoBroker broker;
  const auto [sync, size] = measure_sync(broker);
  const double floor_broker = measure_broker(broker, size);
  const double floor_store = measure_store();
  fmt::print("board sync, {} edits of one item ({} bytes per message):\n", edits, size);
  fmt::print("  sync A -> B         {:8.3f} s\n", sync);
  fmt::print("  broker alone        {:8.3f} s\n", floor_broker);
  fmt::print("  store alone         {:8.3f} s\n", floor_store);
  fmt::print("  sync / (broker + store) = {:.2f} (target <= 1.5)\n",
             sync / (floor_broker + floor_store));
  return 0;
}
