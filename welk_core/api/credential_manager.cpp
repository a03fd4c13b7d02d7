/*
 * Stores one credential as an encrypted file. save turns it into JSON, seals it and writes it
 * atomically with mode 0600; load undoes those steps in reverse. The query methods all go through
 * load and turn any error into nullopt, so callers see an unreadable file as no login.
 */
#include "welk_core/api/credential_manager.hpp"

#include "welk_core/api/credential_crypto.hpp"
#include "welk_core/util/atomic_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace welk_core::api {

namespace {

// Text for an errno value, such as "No such file or directory" for ENOENT.
CredentialError io_error(int error) {
  return CredentialError::io(std::system_category().message(error));
}

}  // namespace

std::expected<void, CredentialError> CredentialManager::save(
    const CredentialData& credential) const {
  const auto plaintext = credential_to_json(credential);
  // Each step's error passes through unchanged, so its kind tells whether the JSON, the encryption
  // or the write failed.
  if (!plaintext) return std::unexpected(plaintext.error());
  const auto sealed = encrypt_credentials(*plaintext);
  if (!sealed) return std::unexpected(sealed.error());
  // It holds the password under a key anyone with this program has: owner only, from the start.
  if (auto written = util::write_file_atomically(path_, *sealed, 0600); !written) {
    return std::unexpected(CredentialError::io(written.error().message()));
  }
  return {};
}

std::expected<std::optional<CredentialData>, CredentialError> CredentialManager::load() const {
  if (!util::file_status_readable(path_)) return std::nullopt;
  const auto sealed = util::read_whole_file(path_);
  if (!sealed) return std::unexpected(CredentialError::io(sealed.error().message()));
  const auto plaintext = decrypt_credentials(*sealed);
  if (!plaintext) return std::unexpected(plaintext.error());
  auto credential = credential_from_json(*plaintext);
  if (!credential) return std::unexpected(credential.error());
  return std::move(*credential);
}

bool CredentialManager::is_logged_in() const {
  const auto credential = credentials();
  // The clock is read only after a credential loads; a credential without expiry is logged in at
  // any time.
  return credential && !credential->is_expired(clock_());
}

std::optional<std::string> CredentialManager::username() const {
  auto credential = credentials();
  if (!credential) return std::nullopt;
  return std::move(credential->username);
}

std::optional<CredentialData> CredentialManager::credentials() const {
  auto loaded = load();
  if (!loaded) return std::nullopt;
  return std::move(*loaded);
}

std::expected<void, CredentialError> CredentialManager::clear() const {
  // Uses the same status check as load, so clearing an absent file succeeds without calling
  // unlink.
  if (!util::file_status_readable(path_)) return {};
  if (::unlink(path_.c_str()) != 0) return std::unexpected(io_error(errno));
  return {};
}

}  // namespace welk_core::api
