#pragma once

#include "gant/tui/buffer.hpp"
#include "gant/tui/rect.hpp"

namespace gant::tui {

// Erases an area before something is drawn over it: every cell becomes a space in the
// terminal's default colours without modifiers (a wide character cut by the area's edge turns
// into spaces on the outside).
struct Clear {
  void render(const Rect& area, Buffer& buf) const { buf.reset_area(area); }
};

}  // namespace gant::tui
