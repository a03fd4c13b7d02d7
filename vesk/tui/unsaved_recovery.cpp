#include "vesk/tui/unsaved_recovery.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "welk_core/util/local_time.hpp"
#include "welk_core/util/log.hpp"
#include "welk_core/util/private_files.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::tui {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t title_chars = 40;
constexpr std::string_view told_marker = ".told";  // the names told of, one a line

// What a signal handler writes: everything but the time is made beforehand.
struct Prepared {
  std::string path_head;  // "{folder}/{title}_"
  std::string text;
};

// Swapped by the run's thread; read by write_recovery(), which may interrupt it or run beside
// it on another thread. A writer that is reading keeps the old one from being freed.
std::atomic<const Prepared*> prepared{nullptr};
std::atomic<int> writers{0};
static_assert(std::atomic<const Prepared*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void replace_prepared(const Prepared* next) {
  const Prepared* old = prepared.exchange(next);
  // A writer still reading it belongs to a process on its way out: leaving it is harmless.
  if (writers.load() == 0) delete old;
}

// The title as a file name part: its first characters, ASCII letters, digits and "_" kept as
// they are and so is the rest of Unicode, while every run of other ASCII characters (path
// separators, dots, spaces, controls) and invalid bytes becomes one "-" between kept ones;
// "untitled" when nothing is kept.
std::string file_name_title(std::string_view title) {
  std::string out;
  bool dash = false;
  std::string_view rest = welk_core::util::first_chars(title, title_chars);
  while (!rest.empty()) {
    char32_t c = 0;
    std::size_t n = welk_core::util::decode_utf8(rest, c);
    const bool ascii_kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    const bool kept = n > 0 && (c >= 0xA0 || ascii_kept);
    if (n == 0) n = 1;
    if (kept) {
      if (dash) out += '-';
      dash = false;
      out.append(rest.substr(0, n));
    } else if (!out.empty()) {
      dash = true;
    }
    rest.remove_prefix(n);
  }
  return out.empty() ? "untitled" : out;
}

// Async-signal-safe helpers of write_recovery(): no allocation, no locale, no locks.
struct PathBuffer {
  char bytes[4096] = {};
  std::size_t size = 0;
  bool overflow = false;

  void append(const char* text, std::size_t n) {
    if (size + n + 1 > sizeof bytes) {
      overflow = true;
      return;
    }
    std::memcpy(bytes + size, text, n);
    size += n;
    bytes[size] = '\0';
  }
  void digits(std::int64_t value, int width) {
    char d[20];
    for (int i = width - 1; i >= 0; --i, value /= 10) d[i] = static_cast<char>('0' + value % 10);
    append(d, static_cast<std::size_t>(width));
  }
};

// A path as the status line shows it: "~" for the home folder, so that the file name fits.
std::string shown(const fs::path& path) {
  const char* home = std::getenv("HOME");
  const fs::path relative =
      home != nullptr && *home != '\0' ? path.lexically_relative(home) : fs::path();
  if (relative.empty() || *relative.begin() == "..") return path.string();
  return (fs::path("~") / relative).string();
}

// Why no file can be made in `folder`, made (owner only) when missing; none when one can. Only a
// file made there tells: its permissions do not (root writes anyway, a full disk refuses).
std::optional<std::string> why_unwritable(const fs::path& folder) {
  // Only the owner may read the files: they hold private writing.
  if (auto made = welk_core::util::make_private_folders(folder); !made)
    return made.error().message();
  std::error_code error;
  const fs::path probe = folder / ".probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  fs::remove(probe, error);
  return std::nullopt;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

// The editors whose text no save has stored: the title's and the content's.
struct UnsavedEditors {
  const app::TextEditor& title;
  const app::VersionedEditor& content;
};

bool is_empty(const app::TextEditor& editor) {
  const auto& lines = editor.lines();
  return lines.empty() || (lines.size() == 1 && lines[0].empty());
}

std::optional<UnsavedEditors> unsaved_editors(const app::App& app) {
  using app::AppMode;
  if (app.mode == AppMode::ContentOnly) {
    if (!app.dirty) return std::nullopt;
    return UnsavedEditors{app.edit_title_editor, app.edit_content_editor};
  }
  if (app.mode == AppMode::Edit && app.show_edit_popup) {
    const app::BoardListRow* item = app.editing_id ? app.list.find(*app.editing_id) : nullptr;
    const bool title_changed =
        item == nullptr || app::editor_text(app.edit_title_editor) != item->title;
    if (!app.dirty && !title_changed) return std::nullopt;
    return UnsavedEditors{app.edit_title_editor, app.edit_content_editor};
  }
  if (app.mode == AppMode::Create && app.show_new_popup) {
    if (is_empty(app.new_title_editor) && is_empty(app.new_content_editor)) return std::nullopt;
    return UnsavedEditors{app.new_title_editor, app.new_content_editor};
  }
  return std::nullopt;
}

std::string recovery_text(const std::string& title, const app::TextEditor& content) {
  std::string text = title;
  text += "\n\n";
  text += app::editor_text(content);
  text += '\n';
  return text;
}

}  // namespace

std::optional<UnsavedWriting> unsaved_writing(const app::App& app) {
  const auto editors = unsaved_editors(app);
  if (!editors) return std::nullopt;
  std::string title = app::editor_text(editors->title);
  std::string text = recovery_text(title, editors->content);
  return UnsavedWriting{std::move(title), std::move(text)};
}

UnsavedRecovery::UnsavedRecovery(fs::path folder) : folder_(std::move(folder)) {
  if (!folder_.empty()) unwritable_ = why_unwritable(folder_);
}

UnsavedRecovery::~UnsavedRecovery() { replace_prepared(nullptr); }

void UnsavedRecovery::keep(const app::App& app) {
  const auto editors = folder_.empty() ? std::nullopt : unsaved_editors(app);
  if (!editors) {
    kept_.reset();
    replace_prepared(nullptr);
    return;
  }
  // A round that changed neither text keeps what is ready: a large text is not copied again.
  Kept now{app::editor_text(editors->title), editors->content.version()};
  if (kept_ == now) return;
  auto next = std::make_unique<Prepared>();
  next->path_head = (folder_ / (file_name_title(now.title) + "_")).string();
  next->text = recovery_text(now.title, editors->content);
  replace_prepared(next.release());
  kept_ = std::move(now);
}

std::optional<std::string> UnsavedRecovery::notice() const {
  if (folder_.empty()) return std::nullopt;
  if (unwritable_) {
    static const auto logger = welk_core::util::logger("vesk::tui");
    logger->error("Unsaved writing cannot be kept: cannot write to {}: {}", folder_.string(),
                  *unwritable_);
    return fmt::format("✗ Unsaved text cannot be kept: cannot write to {} ({})", shown(folder_),
                       *unwritable_);
  }
  const fs::path told_path = folder_ / told_marker;
  std::set<std::string> told;
  {
    std::ifstream in(told_path);
    for (std::string name; std::getline(in, name);) told.insert(name);
  }
  std::vector<fs::path> fresh;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(error) && !name.starts_with('.') && !told.contains(name))
      fresh.push_back(entry.path());
  }
  if (fresh.empty()) return std::nullopt;
  std::ofstream out(told_path, std::ios::app);
  for (const fs::path& file : fresh) out << file.filename().string() << '\n';
  if (fresh.size() == 1) return fmt::format("Unsaved text was recovered to {}", shown(fresh[0]));
  return fmt::format("{} unsaved texts were recovered to {}", fresh.size(), shown(folder_));
}

void write_recovery() noexcept {
  const int saved_errno = errno;
  writers.fetch_add(1);
  const Prepared* p = prepared.load();
  if (p != nullptr) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t seconds = now.tv_sec;
    const std::int64_t day_seconds = ((seconds % 86400) + 86400) % 86400;
    const auto date = welk_core::util::civil_from_days((seconds - day_seconds) / 86400);
    PathBuffer path;
    path.append(p->path_head.data(), p->path_head.size());
    path.digits(date.year, 4);
    path.append("-", 1);
    path.digits(date.month, 2);
    path.append("-", 1);
    path.digits(date.day, 2);
    path.append("T", 1);
    path.digits(day_seconds / 3600, 2);
    path.digits(day_seconds / 60 % 60, 2);
    path.digits(day_seconds % 60, 2);
    path.append("Z", 1);
    const std::size_t stem = path.size;
    // Two in one second get a number each after the first.
    for (int attempt = 1; attempt <= 9 && !path.overflow; ++attempt) {
      path.size = stem;
      if (attempt > 1) {
        const char suffix[] = {'-', static_cast<char>('0' + attempt)};
        path.append(suffix, sizeof suffix);
      }
      path.append(".md", 3);
      if (path.overflow) break;
      const int fd = ::open(path.bytes, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd >= 0) {
        if (write_all(fd, p->text)) (void)::fsync(fd);
        ::close(fd);
      }
      break;
    }
  }
  writers.fetch_sub(1);
  errno = saved_errno;
}

}  // namespace vesk::tui
