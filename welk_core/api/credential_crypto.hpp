#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "welk_core/api/credential_error.hpp"

namespace welk_core::api {

// The credential file: 12-byte random nonce, AES-256-GCM ciphertext, 16-byte tag, under one key
// built into the program. No header, no associated data.
std::expected<std::string, CredentialError> encrypt_credentials(std::string_view plaintext);

// The plaintext of a credential file, which must be valid UTF-8.
std::expected<std::string, CredentialError> decrypt_credentials(std::string_view file_bytes);

}  // namespace welk_core::api
