#pragma once

#include <string>

namespace welk_core::im_core::transport {

// One request of a client handle to its connection.
struct MqttRequest {
  enum class Kind { Subscribe, Publish };

  Kind kind = Kind::Publish;
  std::string topic;  // the filter of a subscribe
  int qos = 0;
  bool retain = false;
  std::string payload;
};

}  // namespace welk_core::im_core::transport
