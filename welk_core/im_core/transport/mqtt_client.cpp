/*
 * Checks each subscribe and publish request and then hands it to the queue it shares with the
 * connection, which sends it later. A topic or filter is refused when it is empty, contains a NUL,
 * or fails the library's topic check. A publish is also refused when its whole packet would exceed
 * the size limit.
 */
#include "welk_core/im_core/transport/mqtt_client.hpp"

#include <fmt/format.h>
#include <mosquitto.h>

#include "welk_core/im_core/transport/packet_size.hpp"

namespace welk_core::im_core::transport {

std::expected<void, ImError> MqttClient::subscribe(std::string_view filter, int qos) const {
  const std::string text(filter);
  // The NUL test must come first: c_str() ends the text at the first NUL, so the library would
  // check only the part before it.
  if (filter.empty() || filter.find('\0') != std::string_view::npos ||
      mosquitto_sub_topic_check(text.c_str()) != MOSQ_ERR_SUCCESS) {
    return std::unexpected(ImError{fmt::format("Invalid MQTT topic filter: '{}'", filter)});
  }
  // A subscribe carries no retain flag, payload or callback, so those fields stay empty.
  return queue_->push({MqttRequest::Kind::Subscribe, text, qos, false, {}, {}});
}

std::expected<void, ImError> check_publish(std::string_view topic, int qos,
                                           std::size_t payload_bytes,
                                           std::uint32_t max_packet_size) {
  const std::string text(topic);
  if (topic.empty() || topic.find('\0') != std::string_view::npos ||
      mosquitto_pub_topic_check(text.c_str()) != MOSQ_ERR_SUCCESS) {
    return std::unexpected(ImError{fmt::format("Invalid MQTT publish topic: '{}'", topic)});
  }
  // The size covers the whole PUBLISH packet, with the topic length and QoS, not just the payload.
  const std::size_t size = publish_packet_size(text.size(), payload_bytes, qos);
  if (size > max_packet_size) {
    return std::unexpected(ImError{fmt::format(
        "MQTT packet of {} bytes exceeds the limit of {} bytes", size, max_packet_size)});
  }
  return {};
}

std::expected<void, ImError> MqttClient::publish(std::string_view topic, int qos, bool retain,
                                                 std::string payload,
                                                 std::function<void(PublishOutcome)> done) const {
  // The check runs before the payload is moved, so a refused publish queues nothing.
  if (auto valid = check_publish(topic, qos, payload.size(), max_packet_size_); !valid) {
    return valid;
  }
  return queue_->push({MqttRequest::Kind::Publish, std::string(topic), qos, retain,
                       std::move(payload), std::move(done)});
}

// This uses the queue's own disconnect request rather than push.
std::expected<void, ImError> MqttClient::disconnect() const { return queue_->request_disconnect(); }

}  // namespace welk_core::im_core::transport
