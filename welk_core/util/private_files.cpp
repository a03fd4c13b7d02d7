#include "welk_core/util/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace welk_core::util {

std::expected<void, std::error_code> make_private_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    // The umask can only narrow the mode, and 0700 has nothing for it to take from others.
    if (::mkdir(made.c_str(), private_folder_mode) != 0 && errno != EEXIST)
      return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return std::unexpected(error ? error : std::make_error_code(std::errc::not_a_directory));
  }
  return {};
}

int open_private(const std::filesystem::path& path, int flags) {
  return ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, private_file_mode);
}

}  // namespace welk_core::util
