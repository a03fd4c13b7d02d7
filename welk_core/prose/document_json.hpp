#pragma once

#include <string>

#include "welk_core/prose/document.hpp"

namespace welk_core::prose {

// The stored JSON text of `document` wrapped as {"document": ...}: two-space indentation, keys in
// declared order, absent fields left out, no final line break. Equal documents give equal bytes;
// invalid UTF-8 in a text is written as U+FFFD.
std::string serialize_document(const DocumentContent& document);

}  // namespace welk_core::prose
