/*
 * Renders an error as its kind's label followed by the text; the final return covers values
 * outside the three kinds.
 */
#include "welk_core/api/credential_error.hpp"

namespace welk_core::api {

std::string CredentialError::to_string() const {
  switch (kind) {
    case Kind::Encryption: return "Encryption error: " + text;
    case Kind::Serialization: return "Serialization error: " + text;
    case Kind::Io: return "IO error: " + text;
  }
  return text;
}

}  // namespace welk_core::api
