#include "welk_core/core/sqlite_connection.hpp"

#include <sqlite3.h>

namespace welk_core::core {

namespace {

constexpr int busy_timeout_ms = 5000;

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
      sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(DatabaseError::connection(engine_error_text(raw)));
  }
  return connection;
}

}  // namespace welk_core::core
