#pragma once

#include <functional>
#include <string>

namespace welk_core::im_core::transport {

// What became of a QoS 1 publish.
enum class PublishOutcome {
  Delivered,  // the broker acknowledged it
  Refused,    // the library refused it as it is: it never will take it
  // The connection was lost at it losses_before_set_aside times in a row, none acknowledged in
  // between: the broker may refuse it by dropping the connection, or the link may be failing.
  // It was given back to the sender, to be tried again later, so the rest goes on; told after
  // the poll has handed out the loss that set it aside.
  SetAside,
};

// One request of a client handle to its connection.
struct MqttRequest {
  enum class Kind { Subscribe, Publish };

  Kind kind = Kind::Publish;
  std::string topic;  // the filter of a subscribe
  int qos = 0;
  bool retain = false;
  std::string payload;
  // For a QoS 1 publish: called on the event-loop thread once it has its outcome.
  std::function<void(PublishOutcome)> done;
};

}  // namespace welk_core::im_core::transport
