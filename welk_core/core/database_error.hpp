#pragma once

#include <string>

struct sqlite3;

namespace welk_core::core {

// The error of every statement run on a database handle. The kind says what failed; `text`
// is the cause as the engine or the reader gave it.
struct DatabaseError {
  enum class Kind {
    Connection,           // the connection cannot be set up or its engine is unreadable
    Execution,            // a statement that returns no rows failed
    Query,                // a statement that returns rows failed
    Type,                 // a returned row cannot be decoded
    RecordNotFound,       // an insert returned no row
    RecordNotUpdated,     // an update matched no row
    BackendNotSupported,  // the engine lacks something the store needs
    Busy,                 // another connection kept the file locked for as long as we waited
  };

  Kind kind;
  std::string text;
  std::string backend;  // BackendNotSupported only

  static DatabaseError connection(std::string text) {
    return {Kind::Connection, std::move(text), {}};
  }
  static DatabaseError execution(std::string text) {
    return {Kind::Execution, std::move(text), {}};
  }
  static DatabaseError query(std::string text) { return {Kind::Query, std::move(text), {}}; }
  static DatabaseError type(std::string text) { return {Kind::Type, std::move(text), {}}; }
  static DatabaseError record_not_found(std::string text) {
    return {Kind::RecordNotFound, std::move(text), {}};
  }
  static DatabaseError record_not_updated() { return {Kind::RecordNotUpdated, {}, {}}; }
  // `text` is the engine's, for the log; the display text is the same for every such wait.
  static DatabaseError busy(std::string text) { return {Kind::Busy, std::move(text), {}}; }
  static DatabaseError backend_not_supported(std::string backend, std::string text) {
    return {Kind::BackendNotSupported, std::move(text), std::move(backend)};
  }

  // "Missing value for column '{}'": a required column read as NULL or absent.
  static DatabaseError missing_value(std::string_view column);
  // A stored value of SQLite storage class `stored` where `wanted` ("text", "an integer", …)
  // was expected.
  static DatabaseError mismatched_value(std::string_view column, int stored,
                                        std::string_view wanted);

  std::string to_string() const;
  bool operator==(const DatabaseError&) const = default;
};

// The engine's last error on `db` as the payload of an execution or query error:
// "error returned from database: (code: {}) {}" with the extended result code and message.
std::string engine_error_text(sqlite3* db);

}  // namespace welk_core::core
