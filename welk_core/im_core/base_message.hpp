#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "welk_core/im_core/message_type.hpp"
#include "welk_core/util/json_reader.hpp"

namespace welk_core::im_core {

// The header of every IM message; on the wire its keys stand in the message object itself.
struct BaseMessage {
  std::string id;
  MessageType type = MessageType::ChatText;
  std::optional<std::string> from_id;
  std::optional<std::string> from_name;
  std::optional<std::int64_t> send_time;  // Unix seconds
  std::optional<std::string> device_name;
  std::optional<std::string> device_type;

  bool operator==(const BaseMessage&) const = default;
};

// The header alone from a payload object; every other member is skipped.
std::expected<BaseMessage, util::JsonError> parse_base_message(std::string_view payload);

// The header from the members a message reader set aside, in payload order.
std::expected<BaseMessage, util::JsonError> read_flattened_header(const util::JsonMembers& members);

// A message record as it is read: the catch-all `set_aside` of its JSON declaration keeps the
// header keys (and unknown ones) until the record's own keys are read.
template <class Record>
struct FlattenedReading : Record {
  util::JsonMembers set_aside;
};

// Reads a message record whose header is flattened into it, declared as
// `JsonRecord<FlattenedReading<Record>>`: the record's own keys first, in text order, then the
// header from what was set aside, then the rest of the text must be white space.
template <class Record>
std::expected<Record, util::JsonError> parse_with_flattened_header(std::string_view payload) {
  util::JsonReader reader(payload);
  try {
    FlattenedReading<Record> read{};
    util::JsonRead<FlattenedReading<Record>>::read(reader, read);
    auto header = read_flattened_header(read.set_aside);
    if (!header) return std::unexpected(std::move(header.error()));
    read.header = std::move(*header);
    reader.finish();
    return Record(std::move(read));
  } catch (util::JsonError& e) {
    return std::unexpected(std::move(e));
  }
}

}  // namespace welk_core::im_core

namespace welk_core::util {

template <>
struct JsonRecord<im_core::BaseMessage> {
  using B = im_core::BaseMessage;
  static constexpr std::string_view name = "BaseMessage";
  static constexpr auto fields = std::tuple{json_field("id", &B::id),
                                            json_field("type", &B::type),
                                            json_field("fromId", &B::from_id),
                                            json_field("fromName", &B::from_name),
                                            json_field("sendTime", &B::send_time),
                                            json_field("deviceName", &B::device_name),
                                            json_field("deviceType", &B::device_type)};
};

}  // namespace welk_core::util
