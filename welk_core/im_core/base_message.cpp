#include "welk_core/im_core/base_message.hpp"

namespace welk_core::im_core {

std::expected<BaseMessage, util::JsonError> parse_base_message(std::string_view payload) {
  util::JsonReader reader(payload);
  try {
    // Only an object: the array form of records is not a message.
    if (reader.peek() != util::JsonReader::Next::Object)
      reader.fail_invalid_type("struct BaseMessage");
    BaseMessage header;
    util::JsonRead<BaseMessage>::read(reader, header);
    reader.finish();
    return header;
  } catch (util::JsonError& e) {
    return std::unexpected(std::move(e));
  }
}

std::expected<BaseMessage, util::JsonError> read_flattened_header(
    const util::JsonMembers& members) {
  return util::parse_json_members<BaseMessage>(members);
}

}  // namespace welk_core::im_core
