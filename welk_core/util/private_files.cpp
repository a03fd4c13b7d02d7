/*
 * Folders and files are made private at creation, by passing 0700 or 0600 to mkdir and open
 * themselves, so they are never open to others for a moment. Existing ones keep their modes.
 * FileDescriptor owns one descriptor and closes it once, and write_all loops until every byte is
 * out.
 */
#include "welk_core/util/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace welk_core::util {

std::expected<void, std::error_code> make_private_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  std::filesystem::path made;
  // For "a/b/c" this makes "a", then "a/b", then "a/b/c"; EEXIST from one already there is not a
  // failure.
  for (const auto& part : folder) {
    made /= part;
    // The umask can only narrow the mode, and 0700 has nothing for it to take from others.
    if (::mkdir(made.c_str(), private_folder_mode) != 0 && errno != EEXIST)
      return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  std::error_code error;
  // EEXIST also comes from a plain file in the way; this check turns that case into
  // not_a_directory.
  if (!std::filesystem::is_directory(folder, error)) {
    return std::unexpected(error ? error : std::make_error_code(std::errc::not_a_directory));
  }
  return {};
}

int open_private(const std::filesystem::path& path, int flags) {
  return ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, private_file_mode);
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileDescriptor::close() {
  const int rc = ::close(fd_);
  // fd_ becomes -1 even when close fails, so the destructor never closes the number again once
  // another file may hold it.
  fd_ = -1;
  return rc;
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {errno, std::system_category()};
    // Nothing written and no error: no use trying again.
    if (n == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace welk_core::util
