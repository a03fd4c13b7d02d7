#pragma once

// The files and folders this program makes hold the user's board, account and writing: they are
// the user's alone from the moment they exist, whatever the umask. Ones that exist already keep
// their modes: the user may have opened them on purpose.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace welk_core::util {

inline constexpr mode_t private_folder_mode = 0700;
inline constexpr mode_t private_file_mode = 0600;

// Makes `folder` and those of its parents that are missing, each made one private.
std::expected<void, std::error_code> make_private_folders(const std::filesystem::path& folder);

// ::open with O_CREAT and O_CLOEXEC added, a file it creates made private: the descriptor, or -1
// with errno set.
int open_private(const std::filesystem::path& path, int flags);

// An open descriptor, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();
  int get() const { return fd_; }
  // Closes now, so that a failing close is seen.
  int close();

 private:
  int fd_;
};

// Every byte of `bytes` written to `fd`, through short and interrupted writes: no error, or why
// the writing stopped.
std::error_code write_all(int fd, std::string_view bytes);

}  // namespace welk_core::util
