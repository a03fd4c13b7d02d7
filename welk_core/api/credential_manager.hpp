#pragma once

#include <expected>
#include <optional>
#include <string>

#include "welk_core/api/credential_data.hpp"
#include "welk_core/api/credential_error.hpp"
#include "welk_core/util/clock.hpp"

namespace welk_core::api {

// The encrypted credential file of one installation. Nothing is cached: every call works on the
// file as it is at that moment. Creating a manager touches no file.
class CredentialManager {
 public:
  explicit CredentialManager(std::string path, util::Clock clock = util::unix_now)
      : path_(std::move(path)), clock_(std::move(clock)) {}

  // Replaces the file whole; it is readable by its owner only. The folder must exist.
  std::expected<void, CredentialError> save(const CredentialData& credential) const;
  // nullopt when there is no file (or its status cannot be read).
  std::expected<std::optional<CredentialData>, CredentialError> load() const;
  // A readable credential that has not expired.
  bool is_logged_in() const;
  // The stored credential or its user name, expired or not; nullopt when unreadable.
  std::optional<std::string> username() const;
  std::optional<CredentialData> credentials() const;
  // Removes the file; no file is success.
  std::expected<void, CredentialError> clear() const;

 private:
  std::string path_;
  util::Clock clock_;
};

}  // namespace welk_core::api
