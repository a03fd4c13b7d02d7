/*
 * Formats each of the four error variants with its own prefix, nesting the DatabaseError's full
 * text for connection errors.
 */
#include "welk_core/core/core_error.hpp"

#include <fmt/format.h>

namespace welk_core::core {

namespace {
// Merges the lambdas into one callable with all their call operators, so std::visit picks the one
// whose parameter matches the held alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
}  // namespace

std::string CoreError::to_string() const {
  return std::visit(
      Overloaded{
          [](const DatabaseInitialization& e) {
            return fmt::format("Database initialization failed: {}", e.text);
          },
          [](const DatabaseConnection& e) {
            return fmt::format("Database connection error: {}", e.error.to_string());
          },
          [](const ServiceInstantiation& e) {
            return fmt::format("Service instantiation error: {}", e.text);
          },
          [](const Unexpected& e) { return fmt::format("Unexpected error: {}", e.text); },
      },
      value);
}

}  // namespace welk_core::core
