#include "welk_core/im_core/event_loop_task.hpp"

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "welk_core/im_core/connection_error_report.hpp"
#include "welk_core/im_core/dispatch.hpp"
#include "welk_core/im_core/ordered_worker.hpp"
#include "welk_core/im_core/topic_kind.hpp"
#include "welk_core/im_core/transport/connack.hpp"
#include "welk_core/util/utf8.hpp"

namespace welk_core::im_core {

namespace {

constexpr std::chrono::seconds pause_after_error{1};

// An incoming publish on its way to the dispatcher.
struct Incoming {
  TopicKind kind;
  std::string topic;
  std::string payload;  // valid UTF-8
};

// Dispatching has nothing to share across a batch; this only spares wake-ups.
constexpr std::size_t dispatch_batch_limit = 64;

void pause_unless_stopped(const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, pause_after_error, [] { return false; });
}

}  // namespace

void event_loop_task(std::stop_token stop, transport::MqttConnection connection,
                     std::shared_ptr<std::atomic<bool>> running,
                     std::shared_ptr<const HandlerTable> handlers) {
  // Reading a message, however large, happens here, never in the way of keep-alive and sending.
  OrderedWorker<Incoming> dispatcher(
      [&handlers](std::vector<Incoming> batch) {
        for (const auto& incoming : batch) {
          dispatch_incoming_message(*handlers, incoming.kind, incoming.topic, incoming.payload);
        }
      },
      dispatch_batch_limit);
  while (!stop.stop_requested() && running->load()) {
    auto event = connection.poll(stop);
    if (!event) {
      report_connection_error(event.error().to_string());
      pause_unless_stopped(stop);
      continue;
    }
    if (const auto* ack = std::get_if<transport::mqtt_event::ConnAck>(&*event);
        ack != nullptr && ack->code != 0) {
      // A refused reconnect waits like any other failure before the next attempt.
      report_connection_error(
          fmt::format("Connection refused: {}", transport::connack_code_name(ack->code)));
      pause_unless_stopped(stop);
      continue;
    }
    if (auto* publish = std::get_if<transport::mqtt_event::Publish>(&*event)) {
      TopicKind kind = classify_topic(publish->topic);
      dispatcher.post(
          {std::move(kind), std::move(publish->topic), util::to_valid_utf8(publish->payload)});
    }
  }
}

}  // namespace welk_core::im_core
