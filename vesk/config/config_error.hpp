#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace vesk::config {

// The error of every configuration operation: the text of the step that failed, with the error
// underneath it as its cause.
struct ConfigError {
  std::string message;
  std::shared_ptr<const ConfigError> cause;
  std::string file;      // the file the step read or wrote; empty when it concerns none
  std::size_t line = 0;  // where a reading error is in the text, from 1; 0: nowhere in particular
  std::size_t column = 0;

  // An error of its own: a plain text, or a reading error at `line` and `column`.
  explicit ConfigError(std::string message, std::size_t line = 0, std::size_t column = 0)
      : message(std::move(message)), line(line), column(column) {}

  // `message` caused by `inner`, about `file` when one is given.
  static ConfigError wrap(std::string message, ConfigError inner,
                          const std::filesystem::path& file = {});
  // `message` caused by a plain error text (the file system's, the environment's).
  static ConfigError wrap(std::string message, std::string cause_text,
                          const std::filesystem::path& file = {});

  // What to fix: the message, its file, then each cause after ": ", a reading error's line in
  // front of it ("Failed to parse config file /home/x/.config/vesk/config.toml: line 3: invalid
  // type: ..."). A reading error on its own reads "... at line 3 column 13".
  std::string to_string() const;
};

}  // namespace vesk::config
