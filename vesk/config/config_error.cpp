/*
 * Builds chains of configuration errors, each holding its cause, and renders a whole chain as a
 * single line of text.
 */
#include "vesk/config/config_error.hpp"

#include <fmt/format.h>

namespace vesk::config {

namespace {

std::string with_file(const ConfigError& error) {
  // The file, when set, follows the message after one space.
  return error.file.empty() ? error.message : error.message + " " + error.file;
}

}  // namespace

ConfigError ConfigError::wrap(std::string message, ConfigError inner,
                              const std::filesystem::path& file) {
  ConfigError error(std::move(message));
  // The inner error is held through a shared pointer to const, so copies of the outer error share
  // one cause chain.
  error.cause = std::make_shared<const ConfigError>(std::move(inner));
  error.file = file.string();
  return error;
}

ConfigError ConfigError::wrap(std::string message, std::string cause_text,
                              const std::filesystem::path& file) {
  return wrap(std::move(message), ConfigError(std::move(cause_text)), file);
}

std::string ConfigError::to_string() const {
  std::string text = with_file(*this);
  if (!cause && line != 0) return fmt::format("{} at line {} column {}", text, line, column);
  for (const ConfigError* inner = cause.get(); inner != nullptr; inner = inner->cause.get()) {
    text += inner->line != 0 ? fmt::format(": line {}: ", inner->line) : ": ";
    text += with_file(*inner);
  }
  return text;
}

}  // namespace vesk::config
