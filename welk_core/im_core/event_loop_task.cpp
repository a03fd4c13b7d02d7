/*
 * Runs the polling loop of one MQTT connection on its own thread. Each poll dispatches incoming
 * publishes through receive, after making the payload valid UTF-8, then returns an event or an
 * error. StatusReport turns these into statuses for the connection callback and decides whether
 * polling goes on. The handler table is fetched anew for every message and status, so replaced
 * handlers take effect from the next one.
 */
#include "welk_core/im_core/event_loop_task.hpp"

#include <fmt/format.h>

#include <functional>
#include <string>
#include <utility>

#include "welk_core/im_core/connection_error_report.hpp"
#include "welk_core/im_core/dispatch.hpp"
#include "welk_core/im_core/im_core.hpp"
#include "welk_core/im_core/topic_kind.hpp"
#include "welk_core/im_core/transport/connack.hpp"
#include "welk_core/util/utf8.hpp"

namespace welk_core::im_core {

namespace {

namespace mqtt_event = transport::mqtt_event;

// Follows the connection's events and tells the `connection` callback what they mean.
struct StatusReport {
  const HandlerTable& handlers;
  bool accepted = false;  // the connection stands (an accepted ConnAck since the last failure)

  void tell(ConnectionStatus status) const {
    if (const auto table = handlers.current(); table->connection)
      table->connection(std::move(status));
  }

  void failed(const ImError& error) {
    const std::string text = error.to_string();
    report_connection_error(text);
    tell(accepted ? ConnectionStatus::connecting()
                  : ConnectionStatus::failed(fmt::format("{}{}", handshake_failed, text)));
    // Cleared after telling, so a second failure with no ConnAck in between reports Error, not
    // Connecting.
    accepted = false;
  }

  // True while polling goes on.
  bool operator()(const mqtt_event::ConnAck& ack) {
    // Any nonzero code is a refusal; its name goes to both the error report and the status.
    accepted = ack.code == 0;
    if (!accepted) {
      const std::string name = transport::connack_code_name(ack.code);
      report_connection_error(fmt::format("Connection refused: {}", name));
      tell(ConnectionStatus::failed(fmt::format("{}{}", connect_rejected, name)));
    }
    return true;
  }
  bool operator()(const mqtt_event::Ready&) const {
    tell(ConnectionStatus::online());
    return true;
  }
  bool operator()(const mqtt_event::SubscriptionRefused& refused) const {
    tell(ConnectionStatus::failed(
        fmt::format("MQTT subscription to '{}' refused by the broker", refused.filter)));
    return true;
  }
  // Publishes are already dispatched inside poll through receive, so the event itself needs
  // nothing.
  bool operator()(const mqtt_event::Received&) const { return true; }
  bool operator()(const mqtt_event::Other&) const { return true; }
  bool operator()(const mqtt_event::Disconnected&) const { return false; }
  bool operator()(const mqtt_event::Interrupted&) const { return false; }
};

}  // namespace

void event_loop_task(std::stop_token stop, transport::MqttConnection connection,
                     std::shared_ptr<const HandlerTable> handlers,
                     std::promise<void> polling_ended) {
  StatusReport status{*handlers};
  // On this thread, within the library's read, one message at a time in the order of arrival.
  const transport::MqttConnection::Receive receive = [&handlers](std::string topic,
                                                                 std::string payload) {
    const TopicKind kind = classify_topic(topic);
    dispatch_incoming_message(*handlers->current(), kind, topic, util::to_valid_utf8(payload));
  };
  while (true) {
    auto event = connection.poll(stop, receive);
    if (!event) {
      status.failed(event.error());
      // A poll error never ends the loop; only a Disconnected or Interrupted event does, through
      // the visit below.
      continue;
    }
    if (!std::visit(status, *event)) break;
  }
  // Set only after the loop, so a waiting caller knows the connection is no longer polled.
  polling_ended.set_value();
}

}  // namespace welk_core::im_core
