#pragma once

#include <expected>
#include <string_view>

#include "welk_core/im_core/im_error.hpp"

namespace welk_core::im_core {

// Refuses a value that is about to become one level of a topic filter ("archivesrooms/{client
// id}", "messages/zavik_{user address}") when it contains '+', '#', '/' or NUL, which would
// widen the filter to other users' topics: "Invalid {what} '{value}': it must not contain '+',
// '#', '/' or NUL" (a NUL shown as \0).
std::expected<void, ImError> check_topic_level(std::string_view what, std::string_view value);

}  // namespace welk_core::im_core
