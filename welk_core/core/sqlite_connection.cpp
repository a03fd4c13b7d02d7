#include "welk_core/core/sqlite_connection.hpp"

#include <sqlite3.h>

#include <string_view>

namespace welk_core::core {

namespace {

constexpr int busy_timeout_ms = 5000;

// Pages kept in memory, in KiB: enough for a board of some ten thousand items, whose lists and
// lookups without an index (the page after the list, a deleted item's children) read every page.
// The default of 2 MiB sends each such scan back to the file. Memory is taken only as pages are
// read.
constexpr std::string_view cache_size_pragma = "PRAGMA cache_size = -32768";

// The engine is built to read "file:" names as URIs even without SQLITE_OPEN_URI, and takes
// ":memory:" for a database in memory; such a relative name is made to look like a plain path.
std::string plain_file_name(const std::string& path) {
  if (path.starts_with("file:") || path == ":memory:") return "./" + path;
  return path;
}

}  // namespace

void SqliteConnection::Close::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

std::expected<SqliteConnection, DatabaseError> SqliteConnection::open(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(plain_file_name(path).c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  SqliteConnection connection(raw);
  if (raw == nullptr) return std::unexpected(DatabaseError::connection(sqlite3_errstr(rc)));
  sqlite3_extended_result_codes(raw, 1);
  if (rc != SQLITE_OK) return std::unexpected(DatabaseError::connection(engine_error_text(raw)));
  if (sqlite3_busy_timeout(raw, busy_timeout_ms) != SQLITE_OK ||
      sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(raw, cache_size_pragma.data(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(DatabaseError::connection(engine_error_text(raw)));
  }
  return connection;
}

}  // namespace welk_core::core
