/*
 * Names a CONNACK return code; code 0 has no case and comes out as "Reserved(0)".
 */
#include "welk_core/im_core/transport/connack.hpp"

#include <fmt/format.h>

namespace welk_core::im_core::transport {

std::string connack_code_name(int code) {
  switch (code) {
    case 1: return "RefusedProtocolVersion";
    case 2: return "BadClientId";
    case 3: return "ServiceUnavailable";
    case 4: return "BadUserNamePassword";
    case 5: return "NotAuthorized";
    default: return fmt::format("Reserved({})", code);
  }
}

}  // namespace welk_core::im_core::transport
