#pragma once

#include <string>

namespace welk_core::im_core::transport {

// The name of a CONNACK return code: "RefusedProtocolVersion" (1), "BadClientId" (2),
// "ServiceUnavailable" (3), "BadUserNamePassword" (4), "NotAuthorized" (5); other codes,
// which MQTT 3.1.1 reserves, as "Reserved({code})".
std::string connack_code_name(int code);

}  // namespace welk_core::im_core::transport
