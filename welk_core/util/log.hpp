#pragma once

#include <spdlog/common.h>
#include <spdlog/logger.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace welk_core::util {

// The logger of one component, named by its module path ("vesk::tui::app"). It writes to the log
// file while one is set (below), and to whatever sink a test attaches; else nothing is printed.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

// From now on every logger writes its lines of `level` and above to `path` (its folder created
// when missing), a rotating file: at 1 MiB it becomes "name.1.ext", and three older files are kept.
// Calling it again with the same path only changes the level. The text on failure says why.
std::expected<void, std::string> log_to_file(const std::filesystem::path& path,
                                             spdlog::level::level_enum level);
// No more writing to the log file.
void stop_log_file();

// The log file being written and its level.
struct LogFile {
  std::filesystem::path path;
  spdlog::level::level_enum level;
  bool operator==(const LogFile&) const = default;
};
// None while no file is written.
std::optional<LogFile> current_log_file();

// A value from outside as a log line shows it: whole up to 200 characters, else their first 200
// and its size, so that one line stays readable and one large value cannot rotate the file away.
std::string log_value(std::string_view value);

// The level VESK_LOG names ("trace", "debug", "info", "warn", "error"); none when it is unset
// or names no level.
std::optional<spdlog::level::level_enum> log_level_from_environment();

}  // namespace welk_core::util
