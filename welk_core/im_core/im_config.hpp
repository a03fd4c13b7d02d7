#pragma once

#include <cstdint>
#include <string>

namespace welk_core::im_core {

// The settings of the connection to the MQTT broker.
struct ImConfig {
  std::string host;
  std::string client_id;  // also the suffix of the four archive topics
  std::string username;
  std::string password;
  std::uint64_t keep_alive_secs = 60;
  std::uint32_t max_packet_size = 10 * 1024 * 1024;  // both ways
  std::uint16_t port = 1883;
  bool clean_session = true;
};

// "localhost", a fresh "im_client_{uuid}" on every call, user "user" and the default password.
ImConfig im_config_default();

// The builders check nothing: the service builds the configuration from its own arguments.
ImConfig im_config_with_host(ImConfig config, std::string host);
ImConfig im_config_with_credentials(ImConfig config, std::string username, std::string password);
ImConfig im_config_with_client_id(ImConfig config, std::string client_id);

}  // namespace welk_core::im_core
