/*
 * Looks up a kind's wire name by its numeric value in JsonEnum's table.
 */
#include "welk_core/im_core/message_type.hpp"

namespace welk_core::im_core {

std::string_view to_string(MessageType type) {
  return util::JsonEnum<MessageType>::variants[static_cast<std::size_t>(type)].first;
}

}  // namespace welk_core::im_core
