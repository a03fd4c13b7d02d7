#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "welk_core/prose/document.hpp"
#include "welk_core/util/json_reader.hpp"

namespace welk_core::prose {

// The stored JSON text of `document` wrapped as {"document": ...}: two-space indentation, keys in
// declared order, absent fields left out, no final line break. Equal documents give equal bytes;
// invalid UTF-8 in a text is written as U+FFFD.
std::string serialize_document(const DocumentContent& document);

// Reads a stored document. Unknown keys are skipped at every level; every record but an
// operation may also be given as an array of its values, a block type as {"name": null}.
std::expected<DocumentWrapper, util::JsonError> parse_document_wrapper(std::string_view text);

}  // namespace welk_core::prose
