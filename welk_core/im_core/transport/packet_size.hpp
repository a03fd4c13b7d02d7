#pragma once

#include <cstddef>

namespace welk_core::im_core::transport {

// Bytes of a PUBLISH packet on the wire: fixed header (with its variable-length remaining
// length), topic with its length prefix, packet id for QoS 1 and 2, payload.
inline std::size_t publish_packet_size(std::size_t topic_bytes, std::size_t payload_bytes,
                                       int qos) {
  const std::size_t remaining = 2 + topic_bytes + (qos > 0 ? 2 : 0) + payload_bytes;
  std::size_t length_bytes = 1;
  for (std::size_t rest = remaining >> 7; rest != 0; rest >>= 7) ++length_bytes;
  return 1 + length_bytes + remaining;
}

}  // namespace welk_core::im_core::transport
