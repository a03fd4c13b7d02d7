#pragma once

#include <memory>
#include <string>

namespace vesk::config {

// The error of every configuration operation: the text of the step that failed, with the error
// underneath it as its cause. Displayed, it shows its own message only.
struct ConfigError {
  std::string message;
  std::shared_ptr<const ConfigError> cause;

  // `message` caused by `inner`.
  static ConfigError wrap(std::string message, ConfigError inner);
  // `message` caused by a plain error text (the file system's, the environment's).
  static ConfigError wrap(std::string message, std::string cause_text);

  const std::string& to_string() const { return message; }
};

}  // namespace vesk::config
