/*
 * Pins the display text of every DatabaseError kind and of every CoreError variant, so any change
 * to a prefix shows up here.
 */
#include "welk_core/core/database_error.hpp"

#include <gtest/gtest.h>

#include "welk_core/core/core_error.hpp"

namespace welk_core::core {
namespace {

TEST(DatabaseErrorTest, DisplayTexts) {
  struct Case {
    DatabaseError error;
    std::string text;
  };
  // Missing value is built as a Type error, so it carries the "Type Error:" prefix. Busy shows its
  // fixed message and drops the engine text it was given.
  const Case cases[] = {
      {DatabaseError::connection("x"), "Connection Error: x"},
      {DatabaseError::execution("x"), "Execution Error: x"},
      {DatabaseError::query("x"), "Query Error: x"},
      {DatabaseError::missing_value("title"), "Type Error: Missing value for column 'title'"},
      {DatabaseError::record_not_found("Failed to find inserted item"),
       "RecordNotFound Error: Failed to find inserted item"},
      {DatabaseError::record_not_updated(), "None of the records are updated"},
      {DatabaseError::busy("database is locked"),
       "The board is busy: another program is writing it"},
      {DatabaseError::backend_not_supported("SQLite", "SQLite version does not support returning"),
       "Operation not supported by backend SQLite: SQLite version does not support returning"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

TEST(CoreErrorTest, DisplayTexts) {
  // database_initialization is the only CoreError factory; the other variants are built by
  // aggregate initialisation.
  EXPECT_EQ(CoreError::database_initialization("Not a directory").to_string(),
            "Database initialization failed: Not a directory");
  // A connection error nests the DatabaseError's own full text, prefix included, after its own
  // prefix.
  EXPECT_EQ((CoreError{CoreError::DatabaseConnection{DatabaseError::query("x")}}).to_string(),
            "Database connection error: Query Error: x");
  EXPECT_EQ((CoreError{CoreError::ServiceInstantiation{"x"}}).to_string(),
            "Service instantiation error: x");
  EXPECT_EQ((CoreError{CoreError::Unexpected{"x"}}).to_string(), "Unexpected error: x");
}

}  // namespace
}  // namespace welk_core::core
