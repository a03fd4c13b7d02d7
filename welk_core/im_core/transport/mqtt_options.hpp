#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace welk_core::im_core::transport {

// How one MQTT 3.1.1 client connects: plain TCP, user name and password always sent, no will.
struct MqttOptions {
  std::string host;
  std::uint16_t port = 1883;
  std::string client_id;
  std::string username;
  std::string password;
  std::uint64_t keep_alive_secs = 60;
  bool clean_session = true;
  std::uint32_t max_packet_size = 10 * 1024 * 1024;  // incoming and outgoing
  // Outgoing QoS 1 publishes waiting for their acknowledgement; no more requests are taken
  // from the queue while this many are open.
  int max_in_flight = 100;
  // Requests waiting to be sent: room for a long broker outage's worth of edits, in order.
  std::size_t request_capacity = 1000;
  // Opening the TCP connection and the CONNECT/CONNACK exchange together.
  std::chrono::milliseconds connect_timeout{5000};
};

}  // namespace welk_core::im_core::transport
