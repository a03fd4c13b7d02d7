// The cost of a quick add (store the item and record its change for sync, together) while 10,000
// changes wait in the outbox for a broker that is away, against storing the item alone, in the
// same run.

#include <fmt/core.h>

#include <chrono>
#include <string>

#include "bench/bench_result.hpp"
#include "bench/sync_bench_support.hpp"
#include "welk_core/core/db_core.hpp"
#include "welk_core/core/transaction.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/im_core/connection_error_report.hpp"
#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace {

using namespace welk_core;
using Clock = std::chrono::steady_clock;
using services::board_data_services::BoardDataInput;

constexpr int waiting = 10'000;
constexpr int adds = 300;

using bench::fail;
using bench::open_in;

BoardDataInput quick_add(int n) {
  BoardDataInput input;
  input.title = fmt::format("quick add {}", n);
  return input;
}

// Milliseconds per add: the store alone, or the store and the change recorded for `service`.
double per_add(const core::DatabaseHandle& db, domain::ImService* service) {
  const auto start = Clock::now();
  domain::ChangeWriter writer(db, service);
  for (int n = 0; n < adds; ++n) bench::written(writer.create(quick_add(n)));
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / adds;
}

double store_alone() {
  const util::TempDir dir;
  return per_add(open_in(dir), nullptr);
}

double with_full_outbox() {
  const util::TempDir dir;
  auto db = open_in(dir);
  im_core::transport::MosquittoBroker broker;
  auto service = domain::new_im_service(db, "127.0.0.1", broker.port(), "alice", "secret", "b");
  if (!service->start_im_service("addr1", dir.path() / "connection.lock")) fail("start");
  broker.kill();
  bench::written(domain::ChangeWriter(db, service.get()).create(quick_add(-1)));
  {
    // The backlog of a long absence, written at once.
    auto transaction = core::Transaction::begin(db);
    if (!transaction) fail(transaction.error().to_string());
    for (int n = 1; n < waiting; ++n) {
      if (!db.execute(
              "INSERT INTO vesk_outbox (topic, message, item_id) SELECT topic, message, "
              "item_id || ? FROM vesk_outbox WHERE seq = (SELECT min(seq) FROM vesk_outbox)",
              {core::SqlValue{std::to_string(n)}})) {
        fail("backlog");
      }
    }
    if (!transaction->commit()) fail("backlog commit");
  }
  const double cost = per_add(db, service.get());
  service->stop_im_service();
  return cost;
}

}  // namespace

int main() {
  im_core::set_connection_errors_to_log(true);
  const double alone = store_alone();
  const double full = with_full_outbox();
  fmt::print("quick add with {} changes waiting in the outbox, {} adds:\n", waiting, adds);
  fmt::print("  store alone          {:8.3f} ms\n", alone);
  fmt::print("  store and outbox     {:8.3f} ms\n", full);
  fmt::print("  ratio = {:.2f} (target <= 3)\n", full / alone);
  bench_result("quick add with 10,000 changes in the outbox / store alone",
               fmt::format("{:.2f}x ({:.2f} ms)", full / alone, full), "<= 3x", full / alone <= 3);
  return 0;
}
