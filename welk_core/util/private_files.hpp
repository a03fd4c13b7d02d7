#pragma once

// The files and folders this program makes hold the user's board, account and writing: they are
// the user's alone from the moment they exist, whatever the umask. Ones that exist already keep
// their modes: the user may have opened them on purpose.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <system_error>

namespace welk_core::util {

inline constexpr mode_t private_folder_mode = 0700;
inline constexpr mode_t private_file_mode = 0600;

// Makes `folder` and those of its parents that are missing, each made one private.
std::expected<void, std::error_code> make_private_folders(const std::filesystem::path& folder);

// ::open with O_CREAT and O_CLOEXEC added, a file it creates made private: the descriptor, or -1
// with errno set.
int open_private(const std::filesystem::path& path, int flags);

}  // namespace welk_core::util
