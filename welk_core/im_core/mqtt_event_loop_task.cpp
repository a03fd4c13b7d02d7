/*
 * Polls the MQTT connection one event at a time until a stop is requested or the shared running
 * flag turns false. A failed poll or a refused CONNACK is reported and followed by a one-second
 * pause that a stop request cuts short. Each publish is classified by its topic and dispatched on
 * this thread, with its payload made valid UTF-8.
 */
#include "welk_core/im_core/mqtt_event_loop_task.hpp"

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "welk_core/im_core/connection_error_report.hpp"
#include "welk_core/im_core/dispatch.hpp"
#include "welk_core/im_core/topic_kind.hpp"
#include "welk_core/im_core/transport/connack.hpp"
#include "welk_core/util/utf8.hpp"

namespace welk_core::im_core {

namespace {

constexpr std::chrono::seconds pause_after_error{1};

void pause_unless_stopped(const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The predicate is always false, so the wait ends only on the timeout or on a stop request. The
  // local mutex and condition variable exist just to make that wait possible.
  wake.wait_for(lock, stop, pause_after_error, [] { return false; });
}

}  // namespace

void mqtt_event_loop(std::stop_token stop, transport::MqttEventLoop loop,
                     std::shared_ptr<std::atomic<bool>> running,
                     std::shared_ptr<const HandlerTable> handlers) {
  while (!stop.stop_requested() && running->load()) {
    auto event = loop.poll(stop);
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
    // Any other event, an accepted CONNACK included, passes without action.
    if (auto* publish = std::get_if<transport::mqtt_event::Publish>(&*event)) {
      const TopicKind kind = classify_topic(publish->topic);
      dispatch_incoming_message(*handlers, kind, publish->topic,
                                util::to_valid_utf8(publish->payload));
    }
  }
}

}  // namespace welk_core::im_core
