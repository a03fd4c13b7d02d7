#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "welk_core/im_core/im_config.hpp"
#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/transport/mqtt_connection.hpp"
#include "welk_core/im_core/transport/request_queue.hpp"

namespace welk_core::im_core::transport {

// The handle through which requests reach the connection of its client. Copies share the
// queue. Every request is checked here, so a bad one fails at once and queues nothing; so does
// one that finds the queue full. Success means queued: the connection sends it when it is
// connected.
class MqttClient {
 public:
  std::expected<void, ImError> subscribe(std::string_view filter, int qos) const;
  // Fails for a topic with a wildcard, and for a packet larger than the packet limit.
  // `done` (QoS 1 only) runs on the event-loop thread with the publish's outcome.
  std::expected<void, ImError> publish(std::string_view topic, int qos, bool retain,
                                       std::string payload,
                                       std::function<void(PublishOutcome)> done = {}) const;
  // Asks the connection to send DISCONNECT (when connected) and end; a full queue does not
  // refuse it, and what was queued before is sent first.
  std::expected<void, ImError> disconnect() const;

 private:
  friend std::expected<std::pair<MqttClient, MqttConnection>, ImError> create_mqtt_client(
      ImConfig config, ResolveHost resolve);
  MqttClient(std::shared_ptr<RequestQueue> queue, std::uint32_t max_packet_size)
      : queue_(std::move(queue)), max_packet_size_(max_packet_size) {}

  std::shared_ptr<RequestQueue> queue_;
  std::uint32_t max_packet_size_;
};

// What publish checks before queueing: a topic without wildcards, a packet within the limit.
std::expected<void, ImError> check_publish(std::string_view topic, int qos,
                                           std::size_t payload_bytes,
                                           std::uint32_t max_packet_size);

// A client handle and its connection, as `config` describes it (plain TCP, user
// name and password always sent, no will), not connected yet: the first poll connects, looking
// the host up with `resolve` at every connect. Fails for a client id the library refuses, and
// when the request queue cannot be opened.
std::expected<std::pair<MqttClient, MqttConnection>, ImError> create_mqtt_client(
    ImConfig config, ResolveHost resolve = resolve_host);

}  // namespace welk_core::im_core::transport
