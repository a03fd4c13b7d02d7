#pragma once

#include <memory>
#include <string>

namespace welk_core::im_core {

// The error of a messaging operation: its own display text, and the error that caused it
// ("Failed to start IM core" caused by "MQTT connect rejected: BadUserNamePassword"). A log
// line shows `to_string()`, the error's own text; `chain()` also shows the causes.
struct ImError {
  std::string text;
  std::shared_ptr<const ImError> cause;

  explicit ImError(std::string text, std::shared_ptr<const ImError> cause = nullptr)
      : text(std::move(text)), cause(std::move(cause)) {}

  static ImError caused_by(std::string text, ImError cause) {
    return ImError(std::move(text), std::make_shared<const ImError>(std::move(cause)));
  }

  const std::string& to_string() const { return text; }
  // "text: cause: cause of the cause".
  std::string chain() const;
};

}  // namespace welk_core::im_core
