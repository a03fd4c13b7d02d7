/*
 * Wraps SQLite's prepared-statement API. SqliteStatement owns one statement handle, binds a vector
 * of SqlValue to its numbered parameters, steps it and resets it for reuse. Row reads typed values
 * from the row the statement currently rests on. Result column names are mapped to positions once
 * at preparation, so Row's by-name getters are a map lookup followed by the same by-position code.
 * Each getter turns NULL or an unknown column into nullopt and refuses another storage class,
 * except that an integer may be read as a real.
 */
#include "welk_core/core/sqlite_statement.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

namespace welk_core::core {

namespace {

// Merges several lambdas into one visitor for std::visit over SqlValue, one overload per
// alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The storage class at result position `at`; a column the row lacks reads as NULL.
int stored_class(sqlite3_stmt* stmt, int at) {
  // -1, which the by-name getters substitute for an unknown name, becomes NULL here before any
  // sqlite3 call sees the index.
  return at < 0 ? SQLITE_NULL : sqlite3_column_type(stmt, at);
}

}  // namespace

// An empty optional becomes the nullptr alternative, which bind() turns into sqlite3_bind_null.
// The same holds for the two overloads below.
SqlValue sql_value(const std::optional<std::string>& value) {
  if (value) return *value;
  return nullptr;
}
SqlValue sql_value(std::optional<std::int64_t> value) {
  if (value) return *value;
  return nullptr;
}
SqlValue sql_value(std::optional<double> value) {
  if (value) return *value;
  return nullptr;
}

void SqliteStatement::Finalize::operator()(sqlite3_stmt* stmt) const noexcept {
  sqlite3_finalize(stmt);
}

std::expected<SqliteStatement, std::string> SqliteStatement::prepare(sqlite3* db,
                                                                     std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  // The length is passed explicitly, so sql need not end in a NUL.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    return std::unexpected(engine_error_text(db));
  }
  // The engine reports success with no statement for text that is only whitespace or comments,
  // hence this separate check.
  if (raw == nullptr) return std::unexpected(std::string("the statement text is empty"));
  SqliteStatement statement;
  statement.stmt_.reset(raw);
  int count = sqlite3_column_count(raw);
  for (int i = 0; i < count; ++i) {
    // try_emplace keeps the first position when result columns share a name. For example, two
    // columns named id at 0 and 1 map id to 0.
    statement.positions_.try_emplace(sqlite3_column_name(raw, i), i);
  }
  return statement;
}

std::expected<void, std::string> SqliteStatement::bind(const std::vector<SqlValue>& params) {
  sqlite3_stmt* stmt = stmt_.get();
  int expected = sqlite3_bind_parameter_count(stmt);
  // The count is checked before anything is bound, so a missing or extra value fails outright
  // instead of leaving a parameter NULL.
  if (static_cast<std::size_t>(expected) != params.size()) {
    return std::unexpected(fmt::format("the statement takes {} parameters but {} were given",
                                       expected, params.size()));
  }
  // Element i of params goes to parameter i + 1 because SQLite numbers parameters from 1.
  for (int i = 0; i < expected; ++i) {
    // Values outlive the run: reset() clears the bindings before the caller's values go.
    int rc = std::visit(Overloaded{
                            [&](std::nullptr_t) { return sqlite3_bind_null(stmt, i + 1); },
                            [&](std::int64_t v) { return sqlite3_bind_int64(stmt, i + 1, v); },
                            [&](double v) { return sqlite3_bind_double(stmt, i + 1, v); },
                            [&](const std::string& v) {
                              // The length is given in bytes, so a string containing NUL
                              // characters is bound whole.
                              return sqlite3_bind_text64(stmt, i + 1, v.data(), v.size(),
                                                         SQLITE_STATIC, SQLITE_UTF8);
                            },
                        },
                        params[i]);
    // The first failed bind stops the loop. Parameters bound before it stay bound until reset().
    if (rc != SQLITE_OK) return std::unexpected(engine_error_text(sqlite3_db_handle(stmt)));
  }
  return {};
}

int SqliteStatement::step() { return sqlite3_step(stmt_.get()); }

// sqlite3_reset's result only repeats the error of the last step, which step() has already
// returned.
void SqliteStatement::reset() noexcept {
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

// NameHash together with std::equal_to<> allows lookup by string_view without building a
// std::string.
std::optional<int> SqliteStatement::position(std::string_view name) const {
  auto found = positions_.find(name);
  if (found == positions_.end()) return std::nullopt;
  return found->second;
}

std::expected<std::optional<std::string>, DatabaseError> Row::text(std::string_view column) const {
  // An unknown name maps to -1, which stored_class reads as NULL, so a missing column gives
  // nullopt rather than an error.
  return text_at(statement_.position(column).value_or(-1), column);
}

std::expected<std::optional<std::int64_t>, DatabaseError> Row::integer(
    std::string_view column) const {
  return integer_at(statement_.position(column).value_or(-1), column);
}

std::expected<std::optional<double>, DatabaseError> Row::real(std::string_view column) const {
  return real_at(statement_.position(column).value_or(-1), column);
}

std::expected<std::optional<std::string>, DatabaseError> Row::text_at(
    int at, std::string_view column) const {
  sqlite3_stmt* stmt = statement_.get();
  int type = stored_class(stmt, at);
  // NULL is tested first, so a NULL in a column of any declared type reads as absent.
  if (type == SQLITE_NULL) return std::nullopt;
  if (type != SQLITE_TEXT)
    return std::unexpected(DatabaseError::mismatched_value(column, type, "text"));
  // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count matches the
  // returned UTF-8 text. The copy owns its data and keeps embedded NULs.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, at));
  return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, at)));
}

std::expected<std::optional<std::int64_t>, DatabaseError> Row::integer_at(
    int at, std::string_view column) const {
  sqlite3_stmt* stmt = statement_.get();
  int type = stored_class(stmt, at);
  if (type == SQLITE_NULL) return std::nullopt;
  if (type != SQLITE_INTEGER)
    return std::unexpected(DatabaseError::mismatched_value(column, type, "an integer"));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt, at));
}

std::expected<std::optional<double>, DatabaseError> Row::real_at(int at,
                                                                 std::string_view column) const {
  sqlite3_stmt* stmt = statement_.get();
  int type = stored_class(stmt, at);
  if (type == SQLITE_NULL) return std::nullopt;
  // An INTEGER is accepted and widened by sqlite3_column_double, so a stored 3 reads as 3.0. Text
  // is refused, not parsed.
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
    return std::unexpected(DatabaseError::mismatched_value(column, type, "a number"));
  }
  return sqlite3_column_double(stmt, at);
}

}  // namespace welk_core::core
