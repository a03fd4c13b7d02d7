#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "welk_core/core/database_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace welk_core::core {

// A value bound to one "?" of a statement: NULL, integer, floating-point number or text.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// An optional field as a bound value: absent binds NULL.
SqlValue sql_value(const std::optional<std::string>& value);
SqlValue sql_value(std::optional<std::int64_t> value);
SqlValue sql_value(std::optional<double> value);

// One prepared statement. Result column positions are resolved by name once, at preparation,
// so readers can fetch by name without scanning the columns for every row.
class SqliteStatement {
 public:
  // Prepares the first statement of `sql`; the error is the engine's text.
  static std::expected<SqliteStatement, std::string> prepare(sqlite3* db, std::string_view sql);

  // Binds the values to ?1..?n in order; their number must match the statement's.
  std::expected<void, std::string> bind(const std::vector<SqlValue>& params);
  // sqlite3_step: SQLITE_ROW, SQLITE_DONE or an (extended) error code.
  int step();
  // Ready for the next run: reset, bindings cleared. Never fails.
  void reset() noexcept;

  // Position of the result column named `name` (the first one of that name).
  std::optional<int> position(std::string_view name) const;
  sqlite3_stmt* get() const { return stmt_.get(); }

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const noexcept;
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  SqliteStatement() = default;

  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> positions_;
};

// The current result row of a statement, valid while the statement rests on it. Fetching: a
// column the row lacks, or NULL, gives nullopt; a stored value of another storage class than
// asked for fails with a type error (integers widen to floating-point numbers).
class Row {
 public:
  explicit Row(const SqliteStatement& statement) : statement_(statement) {}

  // By the result column's name.
  std::expected<std::optional<std::string>, DatabaseError> text(std::string_view column) const;
  std::expected<std::optional<std::int64_t>, DatabaseError> integer(std::string_view column) const;
  std::expected<std::optional<double>, DatabaseError> real(std::string_view column) const;

  // By result position, for readers that resolve their positions once per statement (-1: a
  // column the row lacks); `column` names the column in a type error.
  std::expected<std::optional<std::string>, DatabaseError> text_at(int at,
                                                                   std::string_view column) const;
  std::expected<std::optional<std::int64_t>, DatabaseError> integer_at(
      int at, std::string_view column) const;
  std::expected<std::optional<double>, DatabaseError> real_at(int at,
                                                              std::string_view column) const;

  const SqliteStatement& statement() const { return statement_; }

 private:
  const SqliteStatement& statement_;
};

}  // namespace welk_core::core
