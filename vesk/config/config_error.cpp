#include "vesk/config/config_error.hpp"

namespace vesk::config {

ConfigError ConfigError::wrap(std::string message, ConfigError inner) {
  return {std::move(message), std::make_shared<const ConfigError>(std::move(inner))};
}

ConfigError ConfigError::wrap(std::string message, std::string cause_text) {
  return wrap(std::move(message), ConfigError{std::move(cause_text), nullptr});
}

}  // namespace vesk::config
