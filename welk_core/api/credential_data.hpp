#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "welk_core/api/credential_error.hpp"

namespace welk_core::api {

// The stored login. Times are Unix seconds (UTC); without `expires_at` it never expires.
struct CredentialData {
  std::string username;
  std::string password;
  std::string token;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> expires_at;

  // Still valid at exactly `expires_at`.
  bool is_expired(std::int64_t now) const { return expires_at && now > *expires_at; }

  bool operator==(const CredentialData&) const = default;
};

// Compact JSON with the keys in field order and "expires_at":null when absent.
std::expected<std::string, CredentialError> credential_to_json(const CredentialData& credential);

std::expected<CredentialData, CredentialError> credential_from_json(std::string_view text);

}  // namespace welk_core::api
