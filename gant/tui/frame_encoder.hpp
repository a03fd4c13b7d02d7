#pragma once

#include <string>

#include "gant/tui/buffer.hpp"

namespace gant::tui {

// Appends to `out` the bytes that turn a terminal screen showing `previous` into one showing
// `next` (Buffer::diff): a cursor move (CSI row;col H) wherever the next changed cell is not
// where the cursor already is, one SGR (reset, then modifiers and colours) wherever the style
// changes, then the cell's symbol. The first cell gets a full SGR, and the bytes end with a
// style reset. Nothing at all when nothing changed.
void encode_diff(const Buffer& next, const Buffer& previous, std::string& out);

}  // namespace gant::tui
