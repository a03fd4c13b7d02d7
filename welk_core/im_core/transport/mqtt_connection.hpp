#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <stop_token>
#include <string>
#include <variant>

#include "welk_core/im_core/im_config.hpp"
#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/transport/request_queue.hpp"

namespace welk_core::im_core::transport {

class MqttClient;

// Opening the TCP connection and the CONNECT/CONNACK exchange together.
inline constexpr std::chrono::milliseconds connect_timeout{5000};
// Outgoing QoS 1 publishes waiting for their acknowledgement; no more requests are taken from
// the queue while this many are open.
inline constexpr int max_in_flight = 100;

namespace mqtt_event {

// The broker's answer to CONNECT: 0 accepted, 1 to 5 refused. Without a kept session the
// connection sends every subscription made so far again, before any other request.
struct ConnAck {
  int code = 0;
  bool session_present = false;
};
// An incoming PUBLISH within the packet limit (larger ones are acknowledged and dropped).
struct Publish {
  std::string topic;
  std::string payload;  // raw bytes
};
// An acknowledgement from the broker, or a request sent to it.
struct Other {};
// The poll gave up waiting because a stop was requested.
struct Interrupted {};

}  // namespace mqtt_event

using MqttEvent = std::variant<mqtt_event::ConnAck, mqtt_event::Publish, mqtt_event::Other,
                               mqtt_event::Interrupted>;

// The connection of one client and its protocol state. Polled by one thread at a time; the only
// owner of the libmosquitto handle. Dropping it closes the connection and the request queue.
class MqttConnection {
 public:
  MqttConnection(MqttConnection&&) noexcept;
  MqttConnection& operator=(MqttConnection&&) noexcept;
  ~MqttConnection();

  // Waits for the next event. Without a connection it connects first: TCP and CONNACK within
  // the connect timeout, an accepted or refused ConnAck being the event. While connected it
  // sends queued requests, keeps the connection alive and acknowledges incoming QoS 1 publishes.
  // A request that the library or the broker refuses after it was queued is logged (target
  // "welk_core::im_core::event_loop", ERROR) with its topic: its caller was told "queued".
  // A failure (the connection lost, refused, timed out) is the error; the next poll connects
  // again in the same way.
  std::expected<MqttEvent, ImError> poll(std::stop_token stop = {});

 private:
  friend std::expected<std::pair<MqttClient, MqttConnection>, ImError> create_mqtt_client(
      ImConfig config);
  struct Impl;
  explicit MqttConnection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace welk_core::im_core::transport
