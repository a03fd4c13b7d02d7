#include "welk_core/util/atomic_file.hpp"

#include "welk_core/util/private_files.hpp"

#include "welk_core/util/uuid.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace welk_core::util {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// The rename is durable only once the folder itself is on disk; failing that is not an error
// of the write, which has already happened.
void sync_folder(const std::filesystem::path& folder) {
  const FileDescriptor fd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// The file a write to `path` replaces: `path` itself, or the final target of the symbolic links it
// names (dotfile managers link these files), so that the links stay and their target changes.
std::expected<std::filesystem::path, std::error_code> write_target(
    const std::filesystem::path& path) {
  std::filesystem::path target = path;
  for (int hops = 0; hops <= 40; ++hops) {  // the kernel's own bound on links followed
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) return target;
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) return std::unexpected(error);
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return std::unexpected(std::error_code(ELOOP, std::system_category()));
}

}  // namespace

bool file_status_readable(const std::filesystem::path& path) {
  struct stat status{};
  return ::stat(path.c_str(), &status) == 0;
}

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_error());
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

std::expected<void, std::error_code> write_file_atomically(
    const std::filesystem::path& link_or_file, std::string_view content,
    std::optional<mode_t> mode) {
  const auto target = write_target(link_or_file);
  if (!target) return std::unexpected(target.error());
  const std::filesystem::path& path = *target;
  std::optional<mode_t> final_mode = mode;
  if (!final_mode) {
    struct stat existing{};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
      final_mode = existing.st_mode & 07777;
    }
  }

  const std::filesystem::path temp =
      path.parent_path() / ("." + path.filename().string() + ".tmp-" + new_uuid_v4());
  // The umask can only narrow the creation mode, so the file is never more open than asked.
  FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           final_mode.value_or(private_file_mode)));
  if (fd.get() < 0) return std::unexpected(last_error());

  auto fail = [&](std::error_code error) -> std::expected<void, std::error_code> {
    ::unlink(temp.c_str());
    return std::unexpected(error);
  };
  if (final_mode && ::fchmod(fd.get(), *final_mode) != 0) return fail(last_error());
  if (const std::error_code error = write_all(fd.get(), content)) return fail(error);
  if (::fsync(fd.get()) != 0) return fail(last_error());
  if (fd.close() != 0) return fail(last_error());
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(last_error());
  sync_folder(path.parent_path());
  return {};
}

}  // namespace welk_core::util
