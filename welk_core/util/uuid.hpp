#pragma once

#include <string>

namespace welk_core::util {

// A random (version 4) UUID as 36 lower-case hyphenated characters.
std::string new_uuid_v4();

}  // namespace welk_core::util
