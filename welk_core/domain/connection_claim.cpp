#include "welk_core/domain/connection_claim.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "welk_core/util/private_files.hpp"

namespace welk_core::domain {

std::expected<ConnectionClaim, std::string> ConnectionClaim::open(
    const std::filesystem::path& file) {
  // Private: another user holding it would keep every run of this one from connecting.
  const int fd = util::open_private(file, O_RDWR);
  if (fd < 0) return std::unexpected(std::strerror(errno));
  return ConnectionClaim(fd);
}

ConnectionClaim::ConnectionClaim(ConnectionClaim&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), held_(std::exchange(other.held_, false)) {}

ConnectionClaim::~ConnectionClaim() {
  if (fd_ >= 0) ::close(fd_);
}

bool ConnectionClaim::try_take() {
  // A lock belongs to this open file, so two runs in one process exclude each other too.
  if (!held_) held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  return held_;
}

}  // namespace welk_core::domain
