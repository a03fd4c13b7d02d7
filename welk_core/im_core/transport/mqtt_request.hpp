#pragma once

#include <functional>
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
  // For a QoS 1 publish: called on the event-loop thread once the broker has acknowledged it
  // (true), or once the library has refused it for good (false).
  std::function<void(bool delivered)> done;
};

}  // namespace welk_core::im_core::transport
