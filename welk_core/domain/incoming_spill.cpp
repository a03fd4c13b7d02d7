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
#include "welk_core/util/private_files.hpp"
#include "welk_core/util/uuid.hpp"

namespace welk_core::domain {

namespace {

namespace fs = std::filesystem;
using im_core::ZavikMessage;

std::error_code last_error() { return {errno, std::generic_category()}; }

// The whole lines of a file from an offset on, read a chunk at a time: a line is held whole,
// the file never.
class LineReader {
 public:
  LineReader(int fd, off_t from) : fd_(fd), read_at_(from), offset_(from) {}

  // The next whole line without its line feed, valid until the next call; none at the end of
  // the file, where unended() is what follows the last line feed.
  std::expected<std::optional<std::string_view>, std::error_code> next() {
    for (;;) {
      if (const auto feed = buffer_.find('\n', scanned_); feed != std::string::npos) {
        const std::string_view line(buffer_.data() + start_, feed - start_);
        offset_ += static_cast<off_t>(feed + 1 - start_);
        start_ = scanned_ = feed + 1;
        return line;
      }
      buffer_.erase(0, start_);
      start_ = 0;
      scanned_ = buffer_.size();
      char chunk[65536];
      const ssize_t n = ::pread(fd_, chunk, sizeof chunk, read_at_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(last_error());
      if (n == 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
      read_at_ += n;
    }
  }

  std::string_view unended() const { return std::string_view(buffer_).substr(start_); }
  // Just past the last line returned.
  off_t offset() const { return offset_; }

 private:
  int fd_;
  off_t read_at_;
  off_t offset_;
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t scanned_ = 0;  // no line feed before this
};

// The file open and locked. The lock goes with the descriptor, so only the file that is still
// at the path once locked will do: another run may have replaced or removed it meanwhile.
class LockedFile {
 public:
  // Missing without `create`: none.
  static std::expected<std::optional<LockedFile>, std::error_code> open(const fs::path& path,
                                                                        bool create) {
    const int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
    for (;;) {
      LockedFile file(::open(path.c_str(), flags, util::private_file_mode));
      if (file.fd_.get() < 0) {
        if (errno == ENOENT && !create) return std::nullopt;
        return std::unexpected(last_error());
      }
      int locked = 0;
      do locked = ::flock(file.fd_.get(), LOCK_EX);
      while (locked != 0 && errno == EINTR);
      if (locked != 0) return std::unexpected(last_error());
      struct stat held{}, named{};
      if (::fstat(file.fd_.get(), &held) != 0) return std::unexpected(last_error());
      if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
          named.st_ino == held.st_ino)
        return std::optional(std::move(file));
    }
  }

  int fd() const { return fd_.get(); }

  std::expected<void, std::error_code> append(std::string_view bytes) const {
    if (const std::error_code error = util::write_all(fd_.get(), bytes))
      return std::unexpected(error);
    return {};
  }

  // What follows the last line feed: a record torn by a crash, or, from an older run, the whole
  // file as one record without a line feed.
  std::expected<std::string, std::error_code> last_line_unended() const {
    struct stat st{};
    if (::fstat(fd_.get(), &st) != 0) return std::unexpected(last_error());
    std::string tail;
    char chunk[4096];
    for (off_t end = st.st_size; end > 0;) {
      const off_t start = end > off_t{sizeof chunk} ? end - off_t{sizeof chunk} : 0;
      const ssize_t n = ::pread(fd_.get(), chunk, static_cast<std::size_t>(end - start), start);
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
    if (::fstat(fd_.get(), &st) != 0 ||
        ::ftruncate(fd_.get(), st.st_size - static_cast<off_t>(bytes)) != 0)
      return std::unexpected(last_error());
    return {};
  }

 private:
  explicit LockedFile(int fd) : fd_(fd) {}
  util::FileDescriptor fd_;  // its close lets the lock go
};

// What one line holds: messages, or the ids of messages stored.
struct Record {
  std::vector<ZavikMessage> messages;
  std::vector<std::string> stored;
};

ZavikMessage message_from(const nlohmann::json& m) {
  return {m.at("id").get<std::string>(), m.at("fromName").get<std::string>(),
          m.at("text").get<std::string>(), m.at("package").get<std::string>()};
}

// None when `line` is no record.
std::optional<Record> read_record(std::string_view line) {
  const auto json = nlohmann::json::parse(line, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  Record record;
  try {
    if (json.contains("stored")) {
      for (const auto& id : json.at("stored")) record.stored.push_back(id.get<std::string>());
    } else if (json.contains("messages")) {  // the whole file, as runs long ago wrote it
      for (const auto& m : json.at("messages")) record.messages.push_back(message_from(m));
    } else {
      record.messages.push_back(message_from(json));
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return record;
}

// Only a line holding this can be a record of what was stored.
constexpr std::string_view stored_key = R"("stored")";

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

// A file written a chunk at a time, made once there is something to write; removed when it goes
// unfinished.
class FileBeingWritten {
 public:
  FileBeingWritten() = default;
  FileBeingWritten(const FileBeingWritten&) = delete;
  FileBeingWritten& operator=(const FileBeingWritten&) = delete;
  ~FileBeingWritten() {
    if (made()) (void)::unlink(path_.c_str());
  }

  bool made() const { return fd_.get() >= 0; }
  const fs::path& path() const { return path_; }

  // Makes the file at `path`: false when that name is taken.
  std::expected<bool, std::error_code> make(fs::path path) {
    fd_ = util::FileDescriptor(util::open_private(path, O_WRONLY | O_EXCL | O_NOFOLLOW));
    if (made()) {
      path_ = std::move(path);
      return true;
    }
    if (errno == EEXIST) return false;
    return std::unexpected(last_error());
  }

  std::error_code write(std::string_view bytes) {
    buffer_ += bytes;
    return buffer_.size() < (1 << 20) ? std::error_code() : flush();
  }

  // Everything written on disk and the file closed; it stays.
  std::error_code finish() {
    if (std::error_code error = flush()) return error;
    if (::fsync(fd_.get()) != 0 || fd_.close() != 0) return last_error();
    path_.clear();
    return {};
  }

 private:
  std::error_code flush() {
    const std::error_code error = util::write_all(fd_.get(), buffer_);
    buffer_.clear();
    return error;
  }

  util::FileDescriptor fd_{-1};
  fs::path path_;
  std::string buffer_;
};

// The lines of `path` that are no record, set aside in a file of their own at the first free
// aside path as they are met.
class Aside {
 public:
  explicit Aside(const fs::path& path) : path_(path) {}

  bool used() const { return file_.made(); }

  std::error_code add(std::string_view line) {
    for (; !file_.made(); ++n_) {
      if (n_ >= most_set_aside) return std::make_error_code(std::errc::file_exists);
      const auto made = file_.make(aside_path(path_, n_));
      if (!made) return made.error();
    }
    bytes_ += line.size() + 1;
    if (std::error_code error = file_.write(line)) return error;
    return file_.write("\n");
  }

  // Where the lines went, once they are all there.
  std::expected<fs::path, std::error_code> finish() {
    const fs::path aside = file_.path();
    if (std::error_code error = file_.finish()) return std::unexpected(error);
    im_service_log().error("Set aside {} bytes of unreadable lines of {} as {}", bytes_,
                           path_.string(), aside.string());
    return aside;
  }

 private:
  const fs::path& path_;
  FileBeingWritten file_;
  int n_ = 1;
  std::size_t bytes_ = 0;
};

// Opens the file to append a record: a torn record at its end goes first, so that the next
// record starts a line of its own.
std::expected<std::optional<LockedFile>, std::error_code> open_to_append(const fs::path& path,
                                                                         bool create) {
  auto file = LockedFile::open(path, create);
  if (!file || !*file) return file;
  const auto tail = (*file)->last_line_unended();
  if (!tail) return std::unexpected(tail.error());
  if (tail->empty()) return file;
  const auto ended = read_record(*tail) ? (*file)->append("\n") : (*file)->cut(tail->size());
  if (!ended) return std::unexpected(ended.error());
  return file;
}

// The ids the locked file says were stored.
std::expected<std::unordered_set<std::string>, std::error_code> stored_in(const LockedFile& file) {
  std::unordered_set<std::string> stored;
  LineReader lines(file.fd(), 0);
  for (;;) {
    const auto line = lines.next();
    if (!line) return std::unexpected(line.error());
    const std::string_view text = *line ? **line : lines.unended();
    if (text.find(stored_key) != std::string_view::npos) {
      if (auto record = read_record(text))
        stored.insert(record->stored.begin(), record->stored.end());
    }
    if (!*line) return stored;
  }
}

}  // namespace

fs::path incoming_spill_path(const std::string& board_path) { return board_path + ".incoming"; }

bool IncomingSpill::add(const ZavikMessage& message) const {
  const auto file = open_to_append(path_, true);
  const auto added = file ? (**file).append(message_line(message)) : std::unexpected(file.error());
  if (!added) {
    im_service_log().error("Failed to keep a board sync message in {}: {}", path_.string(),
                           added.error().message());
  }
  return added.has_value();
}

IncomingSpill::Piece IncomingSpill::read(const Place& from, std::size_t most) const {
  const util::FileDescriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st{};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    if (errno != ENOENT) {
      im_service_log().error("Failed to read kept board sync messages in {}: {}", path_.string(),
                             last_error().message());
    }
    return {{}, from};
  }
  Piece piece{{}, {st.st_dev, st.st_ino, 0}};
  const bool same =
      from.device == st.st_dev && from.inode == st.st_ino && from.offset <= st.st_size;
  LineReader lines(fd.get(), same ? from.offset : 0);
  while (piece.messages.size() < most) {
    const auto line = lines.next();
    if (!line) {
      im_service_log().error("Failed to read kept board sync messages in {}: {}", path_.string(),
                             line.error().message());
      break;
    }
    if (!*line) break;
    if (auto record = read_record(**line)) {
      for (auto& message : record->messages) piece.messages.push_back(std::move(message));
    }
  }
  piece.next.offset = lines.offset();
  return piece;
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

IncomingSpill::Compacted IncomingSpill::compact() const {
  const auto file = LockedFile::open(path_, false);
  if (!file) {
    const int why = file.error().value();
    if (why == EACCES || why == ELOOP) return {0, set_aside(path_, file.error().message())};
    im_service_log().error("Failed to read kept board sync messages in {}: {}", path_.string(),
                           file.error().message());
    return {};
  }
  if (!*file) return {};
  const auto stored = stored_in(**file);
  if (!stored) return {0, set_aside(path_, stored.error().message())};

  // The unstored messages go to a new file, renamed over the path while the old one is still
  // locked: a run waiting for it sees that it was replaced.
  Aside aside(path_);
  FileBeingWritten rewritten;
  std::size_t kept = 0;
  // Every unstored message is counted; they are written while nothing has failed.
  std::error_code failed, aside_failed;
  auto keep = [&](const std::vector<ZavikMessage>& messages) {
    for (const auto& message : messages) {
      if (stored->contains(message.id)) continue;
      ++kept;
      if (failed || aside_failed) continue;
      if (!rewritten.made()) {
        const auto temp =
            path_.parent_path() / ("." + path_.filename().string() + ".tmp-" + util::new_uuid_v4());
        const auto made = rewritten.make(temp);
        if (!made || !*made) {
          failed = made ? std::make_error_code(std::errc::file_exists) : made.error();
          continue;
        }
      }
      failed = rewritten.write(message_line(message));
    }
  };
  LineReader lines((**file).fd(), 0);
  for (;;) {
    const auto line = lines.next();
    if (!line) return {0, set_aside(path_, line.error().message())};
    if (!*line) break;
    if (auto record = read_record(**line)) {
      keep(record->messages);
    } else if (!(**line).empty() && !failed && !aside_failed) {
      aside_failed = aside.add(**line);
    }
  }
  if (!lines.unended().empty()) {
    // A last line without its line feed that is no record was torn by a crash while it was
    // appended: nothing was kept of it.
    if (auto record = read_record(lines.unended())) {
      keep(record->messages);
    } else {
      im_service_log().warn("Skipped a board sync message torn by a crash ({} bytes)",
                            lines.unended().size());
    }
  }
  std::optional<fs::path> set_aside_at;
  if (aside.used() && !aside_failed) {
    auto finished = aside.finish();
    if (finished)
      set_aside_at = std::move(*finished);
    else
      aside_failed = finished.error();
  }
  if (aside_failed) {
    im_service_log().error("Unreadable lines of {} cannot be set aside: {}", path_.string(),
                           aside_failed.message());
    return {kept, std::nullopt};  // the file stays as it is: nothing is dropped
  }
  if (failed) {
    im_service_log().error("Failed to rewrite {}: {}", path_.string(), failed.message());
    return {kept, set_aside_at};
  }
  if (kept == 0) {
    if (::unlink(path_.c_str()) != 0)
      im_service_log().error("Failed to remove {}: {}", path_.string(), last_error().message());
    return {0, set_aside_at};
  }
  const fs::path temp = rewritten.path();
  if (std::error_code error = rewritten.finish();
      error || ::rename(temp.c_str(), path_.c_str()) != 0) {
    im_service_log().error("Failed to rewrite {}: {}", path_.string(),
                           (error ? error : last_error()).message());
    (void)::unlink(temp.c_str());
    return {kept, set_aside_at};
  }
  const util::FileDescriptor folder(
      ::open(path_.parent_path().empty() ? "." : path_.parent_path().c_str(),
             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) (void)::fsync(folder.get());
  return {kept, set_aside_at};
}

}  // namespace welk_core::domain
