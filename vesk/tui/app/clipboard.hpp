#pragma once

// Plain text on the X11 CLIPBOARD selection. We own the selection with a window of our own and
// answer other programs' requests (TARGETS, UTF8_STRING, STRING) from a thread of ours, so the
// text stays available after the copy returns, until another program takes the selection or the
// clipboard ends. The thread never touches Python.

#include <expected>
#include <memory>
#include <string>

namespace vesk::tui::app {

struct ClipboardError {
  enum class Kind {
    Unavailable,  // no X display could be opened
    Refused,      // the display would not take the text
  };
  Kind kind;
  std::string message;
};

class Clipboard {
 public:
  Clipboard();
  ~Clipboard();
  Clipboard(Clipboard&&) noexcept;
  Clipboard& operator=(Clipboard&&) noexcept;

  // Opens the display named by DISPLAY, takes the selection and serves `text` from then on,
  // replacing whatever this clipboard served before.
  std::expected<void, ClipboardError> set_text(std::string text);

 private:
  class Owner;
  std::unique_ptr<Owner> owner_;
};

}  // namespace vesk::tui::app
