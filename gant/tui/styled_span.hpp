#pragma once

#include <string>

#include "gant/tui/text_style.hpp"

namespace gant::tui {

// A run of UTF-8 text drawn in one style.
struct StyledSpan {
  std::string content = {};
  TextStyle style = {};

  friend bool operator==(const StyledSpan&, const StyledSpan&) = default;
};

}  // namespace gant::tui
