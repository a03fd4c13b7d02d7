#pragma once

#include <expected>
#include <memory>
#include <string>

#include "welk_core/core/database_error.hpp"

struct sqlite3;

namespace welk_core::core {

// One open SQLite connection with the store's settings: extended result codes, foreign keys
// enforced, busy time-out 5 seconds; journal and synchronous modes stay at the engine's defaults.
class SqliteConnection {
 public:
  // Opens the existing file `path` for reading and writing; the file is never created here.
  // The path is a plain file name: "?", "%" and a leading "file:" carry no meaning.
  static std::expected<SqliteConnection, DatabaseError> open(const std::string& path);

  sqlite3* get() const { return db_.get(); }

 private:
  struct Close {
    void operator()(sqlite3* db) const noexcept;
  };
  explicit SqliteConnection(sqlite3* db) : db_(db) {}

  std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace welk_core::core
