#pragma once

#include <string>
#include <variant>

#include "welk_core/core/database_error.hpp"

namespace welk_core::core {

// The error of opening the database. The open reports every failure as
// DatabaseInitialization carrying the cause's text.
struct CoreError {
  struct DatabaseInitialization {
    std::string text;
  };
  struct DatabaseConnection {
    DatabaseError error;
  };
  struct ServiceInstantiation {
    std::string text;
  };
  struct Unexpected {
    std::string text;
  };

  std::variant<DatabaseInitialization, DatabaseConnection, ServiceInstantiation, Unexpected> value;

  static CoreError database_initialization(std::string text) {
    return {DatabaseInitialization{std::move(text)}};
  }

  std::string to_string() const;
};

}  // namespace welk_core::core
