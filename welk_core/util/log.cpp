#include "welk_core/util/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "welk_core/util/private_files.hpp"
#include "welk_core/util/utf8.hpp"

namespace welk_core::util {

namespace {

constexpr std::size_t log_file_bytes = 1024 * 1024;
constexpr std::size_t older_log_files = 3;
constexpr std::size_t log_value_chars = 200;

// Every logger holds this one sink from its creation, so that the file can come and go without
// touching the loggers' sink lists, which their threads read unlocked.
const std::shared_ptr<spdlog::sinks::dist_sink_mt>& file_slot() {
  static const auto slot = std::make_shared<spdlog::sinks::dist_sink_mt>();
  return slot;
}

std::mutex file_mutex;
std::filesystem::path file_path;  // empty while there is no file

}  // namespace

std::string log_value(std::string_view value) {
  const std::string_view head = first_chars(value, log_value_chars);
  if (head.size() == value.size()) return std::string(value);
  return fmt::format("{}… ({} bytes)", head, value.size());
}

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  if (auto existing = spdlog::get(target)) return existing;
  auto created = std::make_shared<spdlog::logger>(target, file_slot());
  created->set_level(spdlog::level::trace);
  // A line is in the file by the time anything else can go wrong.
  created->flush_on(spdlog::level::trace);
  try {
    spdlog::register_logger(created);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered the same target first.
    return spdlog::get(target);
  }
  return created;
}

std::expected<void, std::string> log_to_file(const std::filesystem::path& path,
                                             spdlog::level::level_enum level) {
  std::lock_guard lock(file_mutex);
  if (path != file_path) {
    if (auto made = make_private_folders(path.parent_path()); !made) {
      return std::unexpected(fmt::format("Failed to make the folder of {}: {}", path.string(),
                                         made.error().message()));
    }
    // Each file the sink opens, at rotation too, is made private first when it is missing.
    spdlog::file_event_handlers private_files;
    private_files.before_open = [](const spdlog::filename_t& name) {
      if (const int fd = open_private(name, O_WRONLY); fd >= 0) ::close(fd);
    };
    try {
      auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          path.string(), log_file_bytes, older_log_files, false, private_files);
      file_slot()->set_sinks({std::move(file)});
    } catch (const spdlog::spdlog_ex& failed) {
      return std::unexpected(std::string(failed.what()));
    }
    file_path = path;
  }
  file_slot()->set_level(level);
  return {};
}

void stop_log_file() {
  std::lock_guard lock(file_mutex);
  file_slot()->set_sinks({});
  file_path.clear();
}

std::optional<LogFile> current_log_file() {
  std::lock_guard lock(file_mutex);
  if (file_path.empty()) return std::nullopt;
  return LogFile{file_path, file_slot()->level()};
}

std::optional<spdlog::level::level_enum> log_level_from_environment() {
  const char* value = std::getenv("VESK_LOG");
  if (value == nullptr) return std::nullopt;
  constexpr std::pair<std::string_view, spdlog::level::level_enum> names[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},   {"warn", spdlog::level::warn},
      {"error", spdlog::level::err},
  };
  for (const auto& [name, level] : names) {
    if (name == value) return level;
  }
  return std::nullopt;
}

}  // namespace welk_core::util
