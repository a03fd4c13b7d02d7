#include "welk_core/domain/incoming_spill.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <expected>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "welk_core/domain/im_service_log.hpp"
#include "welk_core/util/atomic_file.hpp"
#include "welk_core/util/private_files.hpp"

namespace welk_core::domain {

namespace {

namespace fs = std::filesystem;
using im_core::ZavikMessage;

std::error_code last_error() { return {errno, std::generic_category()}; }

// The file open and locked. The lock goes with the descriptor, so only the file that is still
// at the path once locked will do: another run may have replaced or removed it meanwhile.
class LockedFile {
 public:
  // Missing without `create`: none.
  static std::expected<std::optional<LockedFile>, std::error_code> open(const fs::path& path,
                                                                        bool create) {
    const int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    for (;;) {
      LockedFile file(::open(path.c_str(), flags, util::private_file_mode));
      if (file.fd_ < 0) {
        if (errno == ENOENT && !create) return std::nullopt;
        return std::unexpected(last_error());
      }
      int locked = 0;
      do locked = ::flock(file.fd_, LOCK_EX);
      while (locked != 0 && errno == EINTR);
      if (locked != 0) return std::unexpected(last_error());
      struct stat held{}, named{};
      if (::fstat(file.fd_, &held) != 0) return std::unexpected(last_error());
      if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
          named.st_ino == held.st_ino)
        return std::optional(std::move(file));
    }
  }

  LockedFile(LockedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  LockedFile& operator=(LockedFile&&) = delete;
  ~LockedFile() {
    if (fd_ >= 0) ::close(fd_);  // lets the lock go
  }

  std::expected<std::string, std::error_code> read_all() const {
    std::string content;
    char chunk[65536];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, chunk, sizeof chunk, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(last_error());
      if (n == 0) return content;
      content.append(chunk, static_cast<std::size_t>(n));
      at += n;
    }
  }

  std::expected<void, std::error_code> append(std::string_view bytes) const {
    if (const std::error_code error = util::write_all(fd_, bytes)) return std::unexpected(error);
    return {};
  }

  // What follows the last line feed: a record torn by a crash, or, from an older run, the whole
  // file as one record without a line feed.
  std::expected<std::string, std::error_code> last_line_unended() const {
    struct stat st{};
    if (::fstat(fd_, &st) != 0) return std::unexpected(last_error());
    std::string tail;
    char chunk[4096];
    for (off_t end = st.st_size; end > 0;) {
      const off_t start = end > off_t{sizeof chunk} ? end - off_t{sizeof chunk} : 0;
      const ssize_t n = ::pread(fd_, chunk, static_cast<std::size_t>(end - start), start);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(last_error());
      const std::string_view read(chunk, static_cast<std::size_t>(n));
      if (const auto feed = read.rfind('\n'); feed != std::string_view::npos) {
        tail.insert(0, read.substr(feed + 1));
        return tail;
      }
      tail.insert(0, read);
      end = start;
    }
    return tail;
  }

  std::expected<void, std::error_code> cut(std::size_t bytes) const {
    struct stat st{};
    if (::fstat(fd_, &st) != 0 || ::ftruncate(fd_, st.st_size - static_cast<off_t>(bytes)) != 0)
      return std::unexpected(last_error());
    return {};
  }

 private:
  explicit LockedFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct Records {
  std::vector<ZavikMessage> messages;
  std::unordered_set<std::string> stored;
  std::string unreadable;  // the lines that are no record, each with its line feed

  std::vector<ZavikMessage> unstored() && {
    std::erase_if(messages, [&](const ZavikMessage& m) { return stored.contains(m.id); });
    return std::move(messages);
  }
};

ZavikMessage message_from(const nlohmann::json& m) {
  return {m.at("id").get<std::string>(), m.at("fromName").get<std::string>(),
          m.at("text").get<std::string>(), m.at("package").get<std::string>()};
}

// Adds the record of `line` to `records`; false when it is none.
bool read_record(std::string_view line, Records& records) {
  const auto json = nlohmann::json::parse(line, nullptr, false);
  if (!json.is_object()) return false;
  try {
    if (json.contains("stored")) {
      for (const auto& id : json.at("stored")) records.stored.insert(id.get<std::string>());
    } else if (json.contains("messages")) {  // the whole file, as runs before wrote it
      for (const auto& m : json.at("messages")) records.messages.push_back(message_from(m));
    } else {
      records.messages.push_back(message_from(json));
    }
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  return true;
}

// The records of the file, and its whole lines that are none. A last line without its line feed
// that is no record was torn by a crash while it was appended: nothing was kept of it.
Records read_records(std::string_view content) {
  Records records;
  while (!content.empty()) {
    const auto feed = content.find('\n');
    const std::string_view line = content.substr(0, feed);
    content.remove_prefix(feed == std::string_view::npos ? content.size() : feed + 1);
    if (line.empty() || read_record(line, records)) continue;
    if (feed == std::string_view::npos) {
      im_service_log().warn("Skipped a board sync message torn by a crash ({} bytes)", line.size());
    } else {
      records.unreadable.append(line);
      records.unreadable += '\n';
    }
  }
  return records;
}

std::string message_line(const ZavikMessage& m) {
  const nlohmann::json json = {
      {"id", m.id}, {"fromName", m.from_name}, {"text", m.text}, {"package", m.package}};
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

std::string stored_line(const std::vector<std::string>& ids) {
  const nlohmann::json json = {{"stored", ids}};
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

// "{file}.unreadable", or "{file}.unreadable.{n}" for the n-th.
fs::path aside_path(const fs::path& path, int n) {
  fs::path aside = path.string() + ".unreadable";
  if (n > 1) aside += "." + std::to_string(n);
  return aside;
}

constexpr int most_set_aside = 1000;

// Moves the file to the first free aside path: never over one set aside before.
std::optional<fs::path> set_aside(const fs::path& path, std::string_view why) {
  for (int n = 1; n < most_set_aside; ++n) {
    const fs::path aside = aside_path(path, n);
    if (::link(path.c_str(), aside.c_str()) == 0) {
      (void)::unlink(path.c_str());
      im_service_log().error("Kept board sync messages in {} cannot be read ({}); set aside as {}",
                             path.string(), why, aside.string());
      return aside;
    }
    if (errno != EEXIST) break;
  }
  im_service_log().error("Kept board sync messages in {} cannot be read ({}), nor set aside: {}",
                         path.string(), why, last_error().message());
  return std::nullopt;
}

// Writes the lines that are no record to the first free aside path, a file of their own.
std::optional<fs::path> set_aside_lines(const fs::path& path, std::string_view lines) {
  std::error_code error;
  for (int n = 1; n < most_set_aside; ++n) {
    const fs::path aside = aside_path(path, n);
    util::FileDescriptor fd(util::open_private(aside, O_WRONLY | O_EXCL | O_NOFOLLOW));
    if (fd.get() < 0 && errno == EEXIST) continue;
    if (fd.get() < 0) {
      error = last_error();
      break;
    }
    error = util::write_all(fd.get(), lines);
    if (fd.close() != 0 && !error) error = last_error();
    if (error) {
      (void)::unlink(aside.c_str());
      break;
    }
    im_service_log().error("Set aside {} bytes of unreadable lines of {} as {}", lines.size(),
                           path.string(), aside.string());
    return aside;
  }
  im_service_log().error("Unreadable lines of {} cannot be set aside: {}", path.string(),
                         error ? error.message() : "every name is taken");
  return std::nullopt;
}

// Opens the file to append a record: a torn record at its end goes first, so that the next
// record starts a line of its own.
std::expected<std::optional<LockedFile>, std::error_code> open_to_append(const fs::path& path,
                                                                         bool create) {
  auto file = LockedFile::open(path, create);
  if (!file || !*file) return file;
  const auto tail = (*file)->last_line_unended();
  if (!tail) return std::unexpected(tail.error());
  if (tail->empty()) return file;
  Records ignored;
  const auto ended =
      read_record(*tail, ignored) ? (*file)->append("\n") : (*file)->cut(tail->size());
  if (!ended) return std::unexpected(ended.error());
  return file;
}

// Makes the locked file hold only `unstored`, or removes it when there are none. Renamed over
// the path while the old file is still locked: a run waiting for it sees that it was replaced.
void rewrite(const fs::path& path, const std::vector<ZavikMessage>& unstored) {
  if (unstored.empty()) {
    if (::unlink(path.c_str()) != 0)
      im_service_log().error("Failed to remove {}: {}", path.string(), last_error().message());
    return;
  }
  std::string content;
  for (const auto& message : unstored) content += message_line(message);
  if (const auto written = util::write_file_atomically(path, content, util::private_file_mode);
      !written) {
    im_service_log().error("Failed to rewrite {}: {}", path.string(), written.error().message());
  }
}

// The unstored messages of the locked file. A file that cannot be read is set aside whole; lines
// that are no record are set aside alone, and the file is left without them.
KeptMessages unstored_of(const fs::path& path, const LockedFile& file) {
  const auto content = file.read_all();
  if (!content) return {{}, set_aside(path, content.error().message())};
  auto records = read_records(*content);
  if (records.unreadable.empty()) return {std::move(records).unstored(), std::nullopt};
  auto aside = set_aside_lines(path, records.unreadable);
  KeptMessages kept{std::move(records).unstored(), std::move(aside)};
  if (kept.set_aside) rewrite(path, kept.messages);
  return kept;
}

}  // namespace

fs::path incoming_spill_path(const std::string& board_path) { return board_path + ".incoming"; }

KeptMessages IncomingSpill::unstored() const {
  const auto file = LockedFile::open(path_, false);
  if (!file) {
    const int why = file.error().value();
    if (why == EACCES || why == ELOOP) return {{}, set_aside(path_, file.error().message())};
    im_service_log().error("Failed to read kept board sync messages in {}: {}", path_.string(),
                           file.error().message());
    return {};
  }
  if (!*file) return {};
  return unstored_of(path_, **file);
}

bool IncomingSpill::add(const ZavikMessage& message) const {
  const auto file = open_to_append(path_, true);
  const auto added = file ? (**file).append(message_line(message)) : std::unexpected(file.error());
  if (!added) {
    im_service_log().error("Failed to keep a board sync message in {}: {}", path_.string(),
                           added.error().message());
  }
  return added.has_value();
}

void IncomingSpill::mark_stored(const std::vector<std::string>& ids) const {
  if (ids.empty()) return;
  const auto file = open_to_append(path_, false);
  if (file && !*file) return;
  const auto marked = file ? (**file).append(stored_line(ids)) : std::unexpected(file.error());
  if (!marked) {
    im_service_log().error("Failed to mark {} board sync messages stored in {}: {}", ids.size(),
                           path_.string(), marked.error().message());
  }
}

std::size_t IncomingSpill::compact() const {
  const auto file = LockedFile::open(path_, false);
  if (!file || !*file) return 0;
  const auto kept = unstored_of(path_, **file);
  // Rewritten already when lines were set aside; gone when the whole file was.
  if (!kept.set_aside) rewrite(path_, kept.messages);
  return kept.messages.size();
}

}  // namespace welk_core::domain
