#include "welk_core/core/database_error.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

namespace welk_core::core {

DatabaseError DatabaseError::missing_value(std::string_view column) {
  return type(fmt::format("Missing value for column '{}'", column));
}

std::string DatabaseError::to_string() const {
  switch (kind) {
    case Kind::Connection: return fmt::format("Connection Error: {}", text);
    case Kind::Execution: return fmt::format("Execution Error: {}", text);
    case Kind::Query: return fmt::format("Query Error: {}", text);
    case Kind::Type: return fmt::format("Type Error: {}", text);
    case Kind::RecordNotFound: return fmt::format("RecordNotFound Error: {}", text);
    case Kind::RecordNotUpdated: return "None of the records are updated";
    case Kind::BackendNotSupported:
      return fmt::format("Operation not supported by backend {}: {}", backend, text);
  }
  return text;
}

std::string engine_error_text(sqlite3* db) {
  return fmt::format("error returned from database: (code: {}) {}", sqlite3_extended_errcode(db),
                     sqlite3_errmsg(db));
}

}  // namespace welk_core::core
