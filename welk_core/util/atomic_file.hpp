#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace welk_core::util {

// Whether the status of `path` can be read: it exists, and its folders may be searched. A missing
// file is told apart from a broken one this way, before anything reads it.
bool file_status_readable(const std::filesystem::path& path);

// The whole content of a file, as bytes.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// Makes `content` the whole content of `path` so that a crash leaves either the old file or the
// new one, never a truncated one: the bytes go to a temporary file in the same folder, are
// flushed to disk, and the temporary file is renamed over `path`. The folder is not created.
// When `path` is a symbolic link, the write goes through it: the temporary file is made beside
// the link's final target and renamed over that target, and the link stays.
//
// Mode of the result: `mode` exactly when given (from the first byte, whatever the umask);
// otherwise the mode of the file it replaces, or private (private_files.hpp) for a new file.
std::expected<void, std::error_code> write_file_atomically(
    const std::filesystem::path& path, std::string_view content,
    std::optional<mode_t> mode = std::nullopt);

}  // namespace welk_core::util
