#include "vesk/tui/unsaved_recovery.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "gant/tui/display_width.hpp"
#include "welk_core/util/log.hpp"
#include "welk_core/util/private_files.hpp"
#include "welk_core/util/utf8.hpp"

namespace vesk::tui {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t title_chars = 40;
constexpr std::string_view told_marker = ".told";  // the names told of, one a line
// What the status line of a terminal 120 columns wide has room for.
constexpr std::size_t notice_columns = 116;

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
  // A name of its own: whatever lies at a fixed name, a link among them, stays untouched.
  std::string probe = (folder / ".probe-XXXXXX").string();
  const welk_core::util::FileDescriptor file(::mkostemp(probe.data(), O_CLOEXEC));
  if (file.get() < 0) return std::strerror(errno);
  ::unlink(probe.c_str());
  return std::nullopt;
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

void UnsavedRecovery::keep(const app::App& app) {
  const auto editors = folder_.empty() ? std::nullopt : unsaved_editors(app);
  if (!editors) {
    kept_.reset();
    kept_text_.clear();
    return;
  }
  // A round that changed neither text keeps what is ready: a large text is not copied again.
  Kept now{app::editor_text(editors->title), editors->content.version()};
  if (kept_ == now) return;
  kept_text_ = recovery_text(now.title, editors->content);
  kept_ = std::move(now);
}

void UnsavedRecovery::write() {
  if (!kept_ || written_) return;
  written_ = true;
  static const auto logger = welk_core::util::logger("vesk::tui");
  // Written aside, then linked in under a free name: the file appears whole or not at all.
  std::string aside = (folder_ / ".writing-XXXXXX").string();
  welk_core::util::FileDescriptor file(::mkostemp(aside.data(), O_CLOEXEC));
  if (file.get() < 0) {
    logger->error("Failed to keep unsaved writing in {}: {}", folder_.string(),
                  std::strerror(errno));
    return;
  }
  const bool whole = ::fchmod(file.get(), 0600) == 0 &&
                     !welk_core::util::write_all(file.get(), kept_text_) &&
                     ::fsync(file.get()) == 0;
  const int saved_errno = errno;
  file.close();
  if (!whole) {
    logger->error("Failed to keep unsaved writing in {}: {}", aside, std::strerror(saved_errno));
    ::unlink(aside.c_str());
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  const std::string stem = fmt::format(
      "{}_{:04}-{:02}-{:02}T{:02}{:02}{:02}Z", file_name_title(kept_->title), utc.tm_year + 1900,
      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  // Two in one second get a number each after the first.
  for (int attempt = 1;; ++attempt) {
    const fs::path path =
        folder_ / (attempt == 1 ? stem + ".md" : fmt::format("{}-{}.md", stem, attempt));
    if (::link(aside.c_str(), path.c_str()) == 0) break;
    if (errno != EEXIST || attempt == 100) {
      logger->error("Failed to keep unsaved writing in {}: {}", path.string(),
                    std::strerror(errno));
      break;
    }
  }
  ::unlink(aside.c_str());
}

std::optional<std::string> UnsavedRecovery::notice() {
  noticed_.clear();
  if (folder_.empty()) return std::nullopt;
  if (unwritable_) {
    static const auto logger = welk_core::util::logger("vesk::tui");
    logger->error("Unsaved writing cannot be kept: cannot write to {}: {}", folder_.string(),
                  *unwritable_);
    return fmt::format("✗ Unsaved text cannot be kept: cannot write to {} ({})", shown(folder_),
                       *unwritable_);
  }
  std::set<std::string> told;
  {
    std::ifstream in(folder_ / told_marker);
    for (std::string name; std::getline(in, name);) told.insert(name);
  }
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file(error) && !name.starts_with('.') && !told.contains(name))
      noticed_.push_back(std::move(name));
  }
  if (noticed_.empty()) return std::nullopt;
  if (noticed_.size() > 1)
    return fmt::format("{} unsaved texts were recovered to {}", noticed_.size(), shown(folder_));
  const std::string whole =
      fmt::format("Unsaved text was recovered to {}", shown(folder_ / noticed_[0]));
  if (gant::tui::display_width(whole) <= notice_columns) return whole;
  return fmt::format("Unsaved text was recovered to {}", noticed_[0]);
}

void UnsavedRecovery::told() {
  if (noticed_.empty()) return;
  std::string names;
  for (const std::string& name : noticed_) names += name + '\n';
  noticed_.clear();
  const fs::path marker = folder_ / told_marker;
  const welk_core::util::FileDescriptor fd(
      welk_core::util::open_private(marker, O_WRONLY | O_APPEND | O_NOFOLLOW));
  const std::error_code error = fd.get() < 0 ? std::error_code(errno, std::generic_category())
                                             : welk_core::util::write_all(fd.get(), names);
  if (error) {
    static const auto logger = welk_core::util::logger("vesk::tui");
    logger->error("Failed to note recovered texts as told in {}: {}", marker.string(),
                  error.message());
  }
}

}  // namespace vesk::tui
