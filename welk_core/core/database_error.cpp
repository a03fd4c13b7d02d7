/*
 * Builds the display texts of database errors, and the engine-error payload from an SQLite
 * connection's last error.
 */
#include "welk_core/core/database_error.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

namespace welk_core::core {

namespace {

// Maps SQLite's fundamental type codes to storage class names. Any other code, SQLITE_NULL
// included, prints as NULL.
std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

}  // namespace

DatabaseError DatabaseError::missing_value(std::string_view column) {
  // Reported as a Type error, so to_string shows "Type Error: Missing value for column ...".
  return type(fmt::format("Missing value for column '{}'", column));
}

DatabaseError DatabaseError::mismatched_value(std::string_view column, int stored,
                                              std::string_view wanted) {
  return type(fmt::format("column '{}' holds a value of type {} where {} was expected", column,
                          storage_class_name(stored), wanted));
}

std::string DatabaseError::to_string() const {
  switch (kind) {
    case Kind::Connection: return fmt::format("Connection Error: {}", text);
    case Kind::Execution: return fmt::format("Execution Error: {}", text);
    case Kind::Query: return fmt::format("Query Error: {}", text);
    case Kind::Type: return fmt::format("Type Error: {}", text);
    case Kind::RecordNotFound: return fmt::format("RecordNotFound Error: {}", text);
    // RecordNotUpdated and Busy ignore text, so every such error shows the same message. Busy
    // keeps the engine text only for the log.
    case Kind::RecordNotUpdated: return "None of the records are updated";
    case Kind::Busy: return "The board is busy: another program is writing it";
    case Kind::BackendNotSupported:
      return fmt::format("Operation not supported by backend {}: {}", backend, text);
  }
  // Reached only when kind holds a value outside the enumerators.
  return text;
}

std::string engine_error_text(sqlite3* db) {
  // Uses the extended result code, which can carry more than the primary code in its low byte.
  return fmt::format("error returned from database: (code: {}) {}", sqlite3_extended_errcode(db),
                     sqlite3_errmsg(db));
}

}  // namespace welk_core::core
