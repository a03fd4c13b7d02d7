// Board sync throughput on a real broker.
// Two devices: device A stores and publishes one edit of each of 2,000 items, as the terminal
// application does (the update and its outbox row in one transaction); the time until device B
// has applied them all, against two floors measured in the same run: the broker alone (2,000
// QoS 1 payloads of the same size from a plain publisher to a plain subscriber) and the store
// alone (the same 2,000 updates). Every edit is of its own item: edits of one item that wait
// together would leave the outbox as one message.
// Three devices: a plain publisher (`mosquitto_pub -l`) sends 2,000 edits of 20 items as another
// device writes them; the time until all three devices have applied them, against the same
// publisher handing the same messages to three plain subscribers.
// Catch-up: 10,000 changes of as many items wait at the broker for a device that was away; the
// time from its start until it has stored them all, against a plain subscriber that takes the
// same messages and stores the same rows in batches, keeping nothing beside the board.

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_result.hpp"
#include "bench/sync_bench_support.hpp"
#include "welk_core/core/db_core.hpp"
#include "welk_core/core/transaction.hpp"
#include "welk_core/domain/board_sync_chat_message.hpp"
#include "welk_core/domain/board_sync_task.hpp"
#include "welk_core/domain/board_sync_worker.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/domain/im_service_test_support.hpp"
#include "welk_core/entity/board_data_rows.hpp"
#include "welk_core/im_core/connection_error_report.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/util/eventually_test_support.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace {

using namespace welk_core;
using Clock = std::chrono::steady_clock;
using services::board_data_services::BoardDataInput;

constexpr int edits = 2000;
// Past this, a device that has not applied everything has lost messages.
constexpr std::chrono::minutes give_up{5};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

using bench::fail;
using bench::open_in;

BoardDataInput edit(std::optional<std::string> id, int n) {
  BoardDataInput input;
  input.id = std::move(id);
  input.title = fmt::format("edit {}", n);
  input.content = std::string(400, 'x');
  input.board_type = entity::BoardDataType::Note;
  return input;
}

std::string edited_id(int n) { return fmt::format("edited{}", n); }

// The items the edits change, stored an hour ago on a board, as sync left them on each device.
void store_edited_items(const core::DatabaseHandle& db) {
  auto transaction = core::Transaction::begin(db);
  if (!transaction) fail(transaction.error().to_string());
  const std::int64_t hour_ago = util::unix_now() - 3600;
  for (int n = 0; n < edits; ++n) {
    BoardDataInput input = edit(edited_id(n), -1);
    input.created_at = input.updated_at = hour_ago;
    if (!services::board_data_services::create_board_data(db, input)) fail("setup create");
  }
  if (!transaction->commit()) fail("setup commit");
}

struct Device {
  Device(const im_core::transport::MosquittoBroker& broker, const std::string& client_id)
      : db(open_in(dir)) {
    start(broker, client_id);
    if (!util::eventually([&] { return broker.took(client_id + " 1 messages/zavik_addr1"); })) {
      fail("the room subscription of " + client_id + " never reached the broker");
    }
  }

  void start(const im_core::transport::MosquittoBroker& broker, const std::string& client_id) {
    auto [sender, receiver] = im_core::ImEventChannel::open(1'000'000);
    events.emplace(std::move(receiver));
    service = domain::new_im_service(db, "127.0.0.1", broker.port(), "alice", "secret", client_id);
    service->set_event_sender(sender);
    if (!service->start_im_service("addr1", dir.path() / "connection.lock")) fail("start");
  }

  // The broker keeps the device's session while it is away.
  void go_away() {
    service->stop_im_service();
    service.reset();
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
  store_edited_items(a.db);
  store_edited_items(b.db);

  const auto start = Clock::now();
  std::size_t message_size = 0;
  int applied = 0;
  for (int i = 0; i < edits; ++i) {
    const auto row = bench::written(domain::ChangeWriter(a.db, a.service.get())
                                        .update(edited_id(i), [&](const entity::BoardData&) {
                                          return std::optional(edit(edited_id(i), i));
                                        }));
    if (i == 0) {
      const std::string envelope = im_core::serialize_board_sync_envelope(
          {im_core::board_row_to_package(row), std::string(im_core::update_sync_text)});
      message_size =
          im_core::serialize_chat_message(
              domain::build_chat_message(envelope, "zavik_addr1", "zavik_addr1", "alice"))
              .size();
    }
    applied += b.take_changes();
    a.take_changes();
  }
  const bool all = util::eventually(
      [&] {
        applied += b.take_changes();
        a.take_changes();
        return applied >= edits;
      },
      give_up);
  if (!all) fail(fmt::format("B applied {} of {} edits", applied, edits));
  const double elapsed = seconds_since(start);
  a.service->stop_im_service();
  b.service->stop_im_service();
  return {elapsed, message_size};
}

// Publishes every line of the file `lines` on `topic` with a plain client, QoS 1.
void publish_lines(const im_core::transport::MosquittoBroker& broker, const std::string& topic,
                   const std::string& lines) {
  const std::string command = fmt::format("mosquitto_pub -h 127.0.0.1 -p {} -q 1 -t {} -l < {}",
                                          broker.port(), topic, lines);
  if (std::system(command.c_str()) != 0) fail("mosquitto_pub");
}

// The seconds from the start of a plain publisher of `lines` until `subscribers` plain
// subscribers of `topic` have each received all `count` of them.
double measure_plain_subscribers(const im_core::transport::MosquittoBroker& broker,
                                 const std::string& topic, const std::string& lines, int count,
                                 int subscribers) {
  const std::string port = std::to_string(broker.port());
  std::vector<std::future<std::string>> received;
  for (int i = 0; i < subscribers; ++i) {
    received.push_back(std::async(std::launch::async, [&] {
      return im_core::transport::run_program({"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-q",
                                              "1", "-t", topic, "-C", std::to_string(count),
                                              // a lost message fails the bench, never holds it
                                              "-W", "120"});
    }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto start = Clock::now();
  publish_lines(broker, topic, lines);
  for (auto& output : received) {
    const std::string text = output.get();
    if (std::count(text.begin(), text.end(), '\n') < count) fail("mosquitto_sub");
  }
  return seconds_since(start);
}

double measure_broker(const im_core::transport::MosquittoBroker& broker, std::size_t size) {
  const util::TempDir dir;
  const std::string lines = (dir.path() / "lines").string();
  {
    std::FILE* out = std::fopen(lines.c_str(), "w");
    const std::string line = std::string(size, 'x') + "\n";
    for (int i = 0; i < edits; ++i) std::fputs(line.c_str(), out);
    std::fclose(out);
  }
  return measure_plain_subscribers(broker, "floor/t", lines, edits, 1);
}

constexpr int items = 20;
constexpr int devices = 3;

std::string item_id(int item) { return fmt::format("item{}", item); }
std::string edit_title(int item, int n) { return fmt::format("item {} edit {}", item, n); }

// Three devices taking 2,000 edits of 20 items from a plain publisher, and three plain
// subscribers taking the same messages: the seconds of each.
std::pair<double, double> measure_three_devices(const im_core::transport::MosquittoBroker& broker) {
  const util::TempDir dir;
  const std::string lines = (dir.path() / "edits").string();
  {
    std::FILE* out = std::fopen(lines.c_str(), "w");
    for (int n = 0; n < edits / items; ++n) {
      for (int item = 0; item < items; ++item) {
        // Each edit a second newer than the one before it.
        const std::string line =
            domain::testing::peer_sync_payload("addr1", item_id(item), edit_title(item, n),
                                               std::string(im_core::update_sync_text),
                                               1700000100000 + n * 1000) +
            "\n";
        std::fputs(line.c_str(), out);
      }
    }
    std::fclose(out);
  }
  std::vector<std::unique_ptr<Device>> receivers;
  for (int i = 0; i < devices; ++i) {
    receivers.push_back(std::make_unique<Device>(broker, fmt::format("bench_d{}", i)));
  }
  const auto start = Clock::now();
  publish_lines(broker, "messages/zavik_addr1", lines);
  std::vector<int> applied(devices, 0);
  for (int i = 0; i < devices; ++i) {
    const bool all = util::eventually(
        [&] {
          applied[i] += receivers[i]->take_changes();
          return applied[i] >= edits;
        },
        give_up);
    if (!all) fail(fmt::format("device {} applied {} of {} edits", i, applied[i], edits));
  }
  const double sync = seconds_since(start);
  for (auto& device : receivers) {
    for (int item = 0; item < items; ++item) {
      auto row = entity::find_board_data_by_id(device->db, item_id(item));
      if (!row || !*row || (*row)->title != edit_title(item, edits / items - 1)) {
        fail("a store does not end on the last edit of " + item_id(item));
      }
    }
    device->service->stop_im_service();
  }
  const double plain = measure_plain_subscribers(broker, "floor/three", lines, edits, devices);
  return {sync, plain};
}

constexpr int catch_up_changes = 10000;

// One change of each of `catch_up_changes` items, a line each.
void write_catch_up_lines(const std::string& lines) {
  std::FILE* out = std::fopen(lines.c_str(), "w");
  for (int n = 0; n < catch_up_changes; ++n) {
    const std::string id = fmt::format("caught{}", n);
    const std::string line = domain::testing::peer_sync_payload(
                                 "addr1", id, id, std::string(im_core::update_sync_text)) +
                             "\n";
    std::fputs(line.c_str(), out);
  }
  std::fclose(out);
}

// The seconds from the start of a device that was away until it has stored every change that
// waited for it at the broker.
double measure_catch_up(const im_core::transport::MosquittoBroker& broker,
                        const std::string& lines) {
  const std::string client_id = "bench_catch_up";
  Device device(broker, client_id);
  device.go_away();
  publish_lines(broker, "messages/zavik_addr1", lines);
  const auto start = Clock::now();
  device.start(broker, client_id);
  int applied = 0;
  const bool all = util::eventually(
      [&] {
        applied += device.take_changes();
        return applied >= catch_up_changes;
      },
      give_up);
  if (!all) fail(fmt::format("the device applied {} of {} changes", applied, catch_up_changes));
  const double elapsed = seconds_since(start);
  device.service->stop_im_service();
  return elapsed;
}

// The same for a plain subscriber that stores each batch of what it has read, as it reads it.
double measure_plain_catch_up(const im_core::transport::MosquittoBroker& broker,
                              const std::string& lines) {
  const util::TempDir dir;
  auto db = open_in(dir);
  const std::string topic = "floor/catch_up";
  const std::string subscriber = fmt::format(
      "mosquitto_sub -h 127.0.0.1 -p {} -q 1 -c -i plain_catch_up -t {}", broker.port(), topic);
  if (std::system((subscriber + " -E").c_str()) != 0) fail("mosquitto_sub -E");
  publish_lines(broker, topic, lines);
  const auto start = Clock::now();
  std::FILE* in =
      ::popen(fmt::format("{} -C {} -W 120", subscriber, catch_up_changes).c_str(), "r");
  if (in == nullptr) fail("popen");
  std::vector<im_core::ZavikMessage> batch;
  std::vector<im_core::ImEvent> events;
  int stored = 0;
  auto store = [&] {
    if (!domain::store_board_sync_batch(batch, db, events)) fail("plain store");
    stored += static_cast<int>(batch.size());
    batch.clear();
  };
  char* line = nullptr;
  std::size_t capacity = 0;
  for (ssize_t n; (n = ::getline(&line, &capacity, in)) > 0;) {
    const auto chat = im_core::parse_chat_message(std::string(line, static_cast<std::size_t>(n)));
    if (!chat) fail("a line the plain subscriber read is no chat message");
    batch.push_back(*im_core::parse_zavik_message(*chat));
    // What has arrived so far, at most a batch of the device's size.
    if (batch.size() == domain::BoardSyncWorker::batch_limit) store();
  }
  if (!batch.empty()) store();
  std::free(line);
  ::pclose(in);
  if (stored != catch_up_changes) fail(fmt::format("the plain subscriber stored {}", stored));
  return seconds_since(start);
}

double measure_store() {
  const util::TempDir dir;
  auto db = open_in(dir);
  store_edited_items(db);
  const auto start = Clock::now();
  for (int i = 0; i < edits; ++i) {
    if (!services::board_data_services::update_board_data(db, edit(edited_id(i), i)))
      fail("update");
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
  fmt::print("board sync, one edit of each of {} items ({} bytes per message):\n", edits, size);
  fmt::print("  sync A -> B         {:8.3f} s\n", sync);
  fmt::print("  broker alone        {:8.3f} s\n", floor_broker);
  fmt::print("  store alone         {:8.3f} s\n", floor_store);
  fmt::print("  sync / (broker + store) = {:.2f} (target <= 1.5)\n",
             sync / (floor_broker + floor_store));
  fmt::print("  sync / broker alone     = {:.2f}\n", sync / floor_broker);
  const double one = sync / (floor_broker + floor_store);
  bench_result("board sync: A -> B / (broker + store)", fmt::format("{:.2f}x", one), "<= 1.5x",
               one <= 1.5);
  const auto [three, plain_three] = measure_three_devices(broker);
  fmt::print("board sync, {} edits of {} items from a plain publisher to {} devices:\n", edits,
             items, devices);
  fmt::print("  three devices       {:8.3f} s\n", three);
  fmt::print("  three plain subscribers {:8.3f} s\n", plain_three);
  fmt::print("  devices / plain subscribers = {:.2f} (target <= 3)\n", three / plain_three);
  bench_result("board sync: three devices / three plain subscribers",
               fmt::format("{:.2f}x", three / plain_three), "<= 3x", three / plain_three <= 3);
  const util::TempDir dir;
  const std::string lines = (dir.path() / "catch_up").string();
  write_catch_up_lines(lines);
  const double catch_up = measure_catch_up(broker, lines);
  const double plain_catch_up = measure_plain_catch_up(broker, lines);
  fmt::print("board sync, catch-up of {} changes waiting at the broker:\n", catch_up_changes);
  fmt::print("  device              {:8.3f} s\n", catch_up);
  fmt::print("  plain subscriber storing in batches {:8.3f} s\n", plain_catch_up);
  fmt::print("  device / plain subscriber = {:.2f} (target <= 2.5)\n", catch_up / plain_catch_up);
  bench_result("board sync: catch-up of 10,000 / plain subscriber storing in batches",
               fmt::format("{:.2f}x", catch_up / plain_catch_up), "<= 2.5x",
               catch_up / plain_catch_up <= 2.5);
  return 0;
}
