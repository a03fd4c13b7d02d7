#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "gant/tui/buffer.hpp"
#include "gant/tui/terminal_error.hpp"

namespace gant::tui {

// The screen of a terminal, drawn a frame at a time (immediate mode): every frame is drawn
// whole into a buffer and only the cells that differ from the previous frame are written.
class Terminal {
 public:
  // A terminal writing to `fd` (a terminal device); fails when its size cannot be read.
  static std::expected<Terminal, TerminalError> create(int fd);

  Terminal(Terminal&& other) noexcept;
  Terminal& operator=(Terminal&&) = delete;
  Terminal(const Terminal&) = delete;
  // Shows the cursor again if a frame hid it; when that fails, prints "Failed to show the
  // cursor: {}" and a line feed on standard error.
  ~Terminal();

  // Draws one frame. The size is read first: on the first frame and whenever it changed the
  // screen is cleared and everything is written anew. `render` draws into a buffer of the whole
  // screen (area (0, 0, columns, rows)) that starts blank. The cursor is hidden on the first
  // frame. All bytes of the frame go out in one write; a frame equal to the previous writes
  // nothing.
  std::expected<void, TerminalError> draw(const std::function<void(Buffer&)>& render);

  // Forgets what the screen shows (another program drew on it, or it was cleared): the next
  // draw clears it, writes every cell and hides the cursor again.
  void invalidate();

  // Whether the screen no longer shows the last frame as it was drawn: none was drawn yet, it was
  // invalidated, or the terminal's size changed.
  std::expected<bool, TerminalError> out_of_date() const;

  // Bytes written by the last draw().
  std::size_t last_frame_bytes() const { return last_frame_bytes_; }

 private:
  explicit Terminal(int fd) : fd_(fd) {}

  int fd_ = -1;
  bool cursor_hidden_ = false;
  bool fresh_ = true;  // nothing drawn yet
  Buffer current_;
  Buffer previous_;
  std::string out_;
  std::size_t last_frame_bytes_ = 0;
};

// Columns and rows of the terminal on `fd`.
std::expected<Rect, TerminalError> terminal_size(int fd);

}  // namespace gant::tui
