#pragma once

// Test helpers: direct reads and writes of a database file, independent of the store's own
// SQLite layer.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "welk_core/core/db_core.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::core::testing {

// The path of `name` inside the temporary directory.
inline std::string file_in(const util::TempDir& dir, const std::string& name) {
  return (dir.path() / name).string();
}

// Every row of `sql` on the file, each value as text ("NULL" for NULL).
inline std::vector<std::vector<std::string>> raw_rows(const std::string& path,
                                                      const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path);
  }
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const auto* text = sqlite3_column_text(stmt, i);
      row.push_back(text == nullptr ? "NULL" : reinterpret_cast<const char*>(text));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// Runs statements on the file without the store's layer (fixtures of older schemas).
inline void raw_exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* error = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("raw_exec: " + message);
}

// Another program's connection to the file, without the store's layer: it holds the file's
// locks as its statements leave them ("BEGIN EXCLUSIVE", "BEGIN" and a read, ...). Like any
// program sharing the file it waits for a lock a while, so a commit outlasts readers' short tries.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& path) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    sqlite3_busy_timeout(raw, 10000);
  }
  int exec(const char* sql) { return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr); }

 private:
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db_{nullptr, sqlite3_close};
};

// A fixture with a freshly opened database file in its own temporary folder.
class OpenedDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    auto handle = open_database("sqlite:" + path_);
    ASSERT_TRUE(handle) << handle.error().to_string();
    handle_.emplace(std::move(*handle));
  }
  const DatabaseHandle& db() const { return *handle_; }

  util::TempDir dir_;
  std::string path_ = file_in(dir_, "vesk.db");
  std::optional<DatabaseHandle> handle_;
};

}  // namespace welk_core::core::testing
