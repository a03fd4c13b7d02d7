#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <variant>

#include "welk_core/im_core/im_config.hpp"
#include "welk_core/im_core/im_error.hpp"
#include "welk_core/im_core/transport/host_lookup.hpp"
#include "welk_core/im_core/transport/request_queue.hpp"

namespace welk_core::im_core::transport {

class MqttClient;

// Looking the host up, opening the TCP connection and the CONNECT/CONNACK exchange together.
inline constexpr std::chrono::milliseconds connect_timeout{5000};
// The pause before connecting again after a failure doubles from the first to the longest; a
// connection the broker accepts sets it back to the first.
inline constexpr std::chrono::milliseconds first_reconnect_pause{1000};
inline constexpr std::chrono::milliseconds longest_reconnect_pause{30000};
// Outgoing QoS 1 publishes waiting for their acknowledgement; no more requests are taken from
// the queue while this many are open.
inline constexpr int max_in_flight = 100;
// A path that dies without a word (a network switched, a NAT that forgot the flow) leaves the
// socket open: the broker must answer a publish of ours, and a ping of the library's keep-alive,
// within this, or the connection counts as lost. Bytes still going out, acknowledged by the peer
// as they go (a large publish on a slow link), are a sign of life.
inline constexpr std::chrono::seconds answer_timeout{15};
// A broker that refuses a packet above its own limit drops the connection at it, every time, and
// would stop every other message for good; a link that fails now and then may do the same to a
// large publish. Lost this many times in a row at one publish, none acknowledged in between, the
// connection sets it aside (PublishOutcome::SetAside) and goes on with the rest.
inline constexpr int losses_before_set_aside = 3;

namespace mqtt_event {

// The broker's answer to CONNECT: 0 accepted, 1 to 5 refused. Without a kept session the
// connection sends every subscription made so far again, before any other request.
struct ConnAck {
  int code = 0;
  bool session_present = false;
};
// An incoming PUBLISH within the packet limit was handed to the poll's `receive` (larger ones
// are acknowledged and dropped).
struct Received {};
// Connected, and every subscription sent since the ConnAck granted: messages flow.
struct Ready {};
// The broker refused a subscription; no Ready follows until the next ConnAck.
struct SubscriptionRefused {
  std::string filter;
};
// An acknowledgement from the broker, or a request sent to it.
struct Other {};
// A requested disconnect is done (the DISCONNECT sent when connected): nothing follows.
struct Disconnected {};
// The poll gave up waiting because a stop was requested.
struct Interrupted {};

}  // namespace mqtt_event

using MqttEvent = std::variant<mqtt_event::ConnAck, mqtt_event::Received, mqtt_event::Ready,
                               mqtt_event::SubscriptionRefused, mqtt_event::Other,
                               mqtt_event::Disconnected, mqtt_event::Interrupted>;

// The connection of one client and its protocol state. Polled by one thread at a time; the only
// owner of the libmosquitto handle. Dropping it closes the connection and the request queue.
class MqttConnection {
 public:
  MqttConnection(MqttConnection&&) noexcept;
  MqttConnection& operator=(MqttConnection&&) noexcept;
  ~MqttConnection();

  // An incoming publish: its topic and its payload, raw bytes.
  using Receive = std::function<void(std::string topic, std::string payload)>;

  // Waits for the next event. Without a connection it connects first: host lookup (on a thread
  // of its own), TCP and CONNACK within the connect timeout, an accepted or refused ConnAck
  // being the event. While connected it sends queued requests, keeps the connection alive and
  // acknowledges incoming QoS 1 publishes. Each incoming publish goes to `receive` as the library
  // reads it, before it reads the next one: the library acknowledges each as it reads it, and
  // reads many at once while publishes of ours await their acknowledgement, so what `receive`
  // has not kept when it returns is lost to a crash. A request that the library or the broker
  // refuses after it was queued is logged (target "welk_core::im_core::event_loop", ERROR) with
  // its topic: its caller was told "queued"; so is an incoming publish over the packet limit,
  // which is dropped. A failure (the connection lost, refused, timed out) is the error; the next
  // poll connects again after the reconnect pause, or ends at once with Disconnected when a
  // disconnect is requested meanwhile. A broker silent past the answer timeout is such a
  // failure: "no answer from the broker in 15 s".
  std::expected<MqttEvent, ImError> poll(std::stop_token stop = {}, const Receive& receive = {});

 private:
  friend std::expected<std::pair<MqttClient, MqttConnection>, ImError> create_mqtt_client(
      ImConfig config, ResolveHost resolve);
  struct Impl;
  explicit MqttConnection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace welk_core::im_core::transport
