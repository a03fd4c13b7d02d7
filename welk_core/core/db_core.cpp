/*
 * Opens the board store from a "sqlite:" URL. It checks the scheme and the path, makes private
 * parent folders and the file if they are missing, connects, and requires engine version 3.35 or
 * newer. It then brings the schema in line with the registered entities. Every failure along the
 * way is returned as a database initialization CoreError carrying the text of the underlying
 * error.
 */
#include "welk_core/core/db_core.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

#include "welk_core/core/schema_sync.hpp"
#include "welk_core/entity/registered_entities.hpp"
#include "welk_core/util/atomic_file.hpp"
#include "welk_core/util/private_files.hpp"

namespace welk_core::core {

namespace {

// Stripped repeatedly, so "sqlite:sqlite:board.db" opens "board.db".
constexpr std::string_view url_prefix = "sqlite:";
// Only registrations that `select` matches with this pattern contribute tables.
constexpr std::string_view entity_prefix = "welk_core::entity::*";

CoreError initialization(std::string text) {
  return CoreError::database_initialization(std::move(text));
}

// A bare file name like "board.db" has an empty parent, so no folder is made.
std::expected<void, std::string> make_parent_directories(const std::string& path) {
  auto parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return {};
  auto made = util::make_private_folders(parent);
  if (!made) return std::unexpected(made.error().message());
  return {};
}

// Creates the file when it is missing. Never truncates: another process may be writing the
// schema of a file it created a moment ago.
std::expected<void, std::string> make_file(const std::string& path) {
  // When the path's status can be read, the file is left untouched.
  if (util::file_status_readable(path)) return {};
  // The flags include no O_TRUNC, so an existing file's contents are never cut; on failure the
  // errno text becomes the error.
  int fd = util::open_private(path, O_WRONLY);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  ::close(fd);
  return {};
}

bool has_url_scheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (char c : url.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

// The whole part must be decimal digits: "35" gives 35, while "3a", "" or a number too large for
// unsigned give nullopt.
std::optional<unsigned> version_number(std::string_view part) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size() || part.empty()) return std::nullopt;
  return value;
}

std::vector<TableSchema> registered_schemas() {
  std::vector<TableSchema> tables;
  for (const auto* registration : entity::registered_entities().select(entity_prefix)) {
    tables.push_back(registration->schema());
  }
  return tables;
}

}  // namespace

std::expected<std::optional<std::string>, DatabaseError> read_engine_version(
    const DatabaseHandle& handle) {
  // The column is looked up by the result name the engine gives the unaliased expression,
  // "sqlite_version()".
  auto version = handle.query_first("SELECT sqlite_version()", {},
                                    [](const Row& row) { return row.text("sqlite_version()"); });
  if (!version) return std::unexpected(version.error());
  // No row gives nullopt, and a NULL value also ends up as nullopt through the inner optional.
  if (!*version) return std::nullopt;
  return **version;
}

// Traced: "3.35.5" gives major "3", minor "35" (cut at the next dot), so it passes. "3.34.1" is
// not supported, "4.0" passes, "3" is too short, and "3.x" fails to parse.
std::expected<void, DatabaseError> check_engine_version(const std::optional<std::string>& version) {
  if (!version) return std::unexpected(DatabaseError::connection("Error reading SQLite version"));
  std::string_view text = *version;
  auto dot = text.find('.');
  if (dot == std::string_view::npos) {
    return std::unexpected(DatabaseError::connection("SQLite version too short"));
  }
  std::string_view minor_part = text.substr(dot + 1);
  minor_part = minor_part.substr(0, minor_part.find('.'));
  auto major = version_number(text.substr(0, dot));
  auto minor = version_number(minor_part);
  if (!major || !minor) {
    return std::unexpected(DatabaseError::connection("Error parsing SQLite version"));
  }
  if (*major > 3 || (*major == 3 && *minor >= 35)) return {};
  return std::unexpected(
      DatabaseError::backend_not_supported("SQLite", "SQLite version does not support returning"));
}

std::expected<DatabaseHandle, CoreError> open_database(std::string_view url,
                                                       const EngineVersionReader& engine_version) {
  if (!url.starts_with(url_prefix)) {
    // Text that has some other scheme is reported as lacking a driver; anything else is reported
    // as unparseable.
    auto text = has_url_scheme(url)
                    ? fmt::format("The connection string '{}' has no supporting driver.", url)
                    : fmt::format("The connection string '{}' cannot be parsed.", url);
    return std::unexpected(initialization(DatabaseError::connection(text).to_string()));
  }
  std::string_view rest = url;
  while (rest.starts_with(url_prefix)) rest.remove_prefix(url_prefix.size());
  std::string path(rest);
  // The file system would stop reading the path at the NUL and open another file.
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(initialization("path contains a NUL character"));
  }

  if (auto made = make_parent_directories(path); !made) {
    return std::unexpected(initialization(made.error()));
  }
  // The file must exist before `connect`, which refuses a missing file.
  if (auto made = make_file(path); !made) return std::unexpected(initialization(made.error()));

  auto handle = DatabaseHandle::connect(path);
  if (!handle) return std::unexpected(initialization(handle.error().to_string()));
  // The reader is passed in and called with the fresh handle.
  auto version = engine_version(*handle);
  if (!version) return std::unexpected(initialization(version.error().to_string()));
  if (auto supported = check_engine_version(*version); !supported) {
    return std::unexpected(initialization(supported.error().to_string()));
  }
  // Runs only after the engine version check has passed.
  if (auto synced = synchronise_schema(*handle, registered_schemas()); !synced) {
    return std::unexpected(initialization(synced.error().to_string()));
  }
  return std::move(*handle);
}

}  // namespace welk_core::core
