/*
 * Loops until every byte is written, retrying after EINTR and continuing after partial writes; any
 * other failure returns errno as a TerminalError.
 */
#include "gant/tui/fd_write.hpp"

#include <cerrno>

#include <unistd.h>

namespace gant::tui {

std::expected<void, TerminalError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(TerminalError::from_errno(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace gant::tui
