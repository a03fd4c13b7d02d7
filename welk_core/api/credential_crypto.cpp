/*
 * Encrypts and decrypts the stored credentials with AES-256-GCM under a fixed key. The encrypted
 * form is a 12-byte random nonce, then the ciphertext, as long as the plaintext, then the 16-byte
 * tag. Decryption splits its input the same way, verifies the tag and refuses plaintext that is
 * not valid UTF-8. OpenSSL failures are drained from its error queue and returned as
 * CredentialError::encryption texts.
 */
#include "welk_core/api/credential_crypto.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fmt/format.h>

#include "welk_core/util/utf8.hpp"

#include <array>
#include <memory>
#include <optional>

namespace welk_core::api {

namespace {

// The same for every installation: the file is obscured, not protected from someone who has
// this program. Its 32 ASCII bytes are the AES-256 key as they are.
constexpr std::string_view credential_key = "vesk:credential-store:aes256gcm!";
// The key must be exactly the 32 bytes AES-256 takes, since it is passed as raw bytes with no
// length.
static_assert(credential_key.size() == 32);

// The nonce is 12 bytes and the tag 16. Both sizes are fixed, because decryption locates each part
// purely by these offsets.
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;

// The deleter frees the cipher context on every return path, including each early error return.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* key_bytes() {
  return reinterpret_cast<const unsigned char*>(credential_key.data());
}
const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* bytes_of(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Takes the oldest queued error and clears the rest, so stale errors do not leak into a later
// call. An empty queue gives a fixed text.
CredentialError cipher_error() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return CredentialError::encryption("cipher failure");
  std::array<char, 256> text{};
  // The message is cut to fit the 256-byte buffer and is always NUL-terminated.
  ERR_error_string_n(code, text.data(), text.size());
  return CredentialError::encryption(text.data());
}

// Why a plaintext is not UTF-8, or nullopt when it is.
std::optional<std::string> utf8_error(std::string_view s) {
  const auto fault = util::find_utf8_fault(s);
  if (!fault) return std::nullopt;
  // A sequence cut off at the end of the string is reported as incomplete. Any other fault reports
  // the byte length of the sequence and its index.
  if (fault->cut_off)
    return fmt::format("incomplete utf-8 byte sequence from index {}", fault->index);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault->length,
                     fault->index);
}

}  // namespace

std::expected<std::string, CredentialError> encrypt_credentials(std::string_view plaintext) {
  CipherContext ctx(EVP_CIPHER_CTX_new());
  // The cipher and key are set first with no nonce; a second init supplies the nonce once it has
  // been generated.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_bytes(), nullptr) != 1) {
    return std::unexpected(cipher_error());
  }
  // One buffer holds all three parts, because GCM output is as long as its input: a 5-byte
  // plaintext gives 12 + 5 + 16 = 33 bytes, and an empty one gives 28.
  std::string out(nonce_size + plaintext.size() + tag_size, '\0');
  // The nonce is written straight into the front of the output, so it travels with the ciphertext.
  unsigned char* nonce = bytes_of(out);
  if (RAND_bytes(nonce, nonce_size) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, nonce) != 1) {
    return std::unexpected(cipher_error());
  }
  int written = 0;
  int final_written = 0;
  // GCM writes no extra bytes at finalization, so the tag is placed after nonce_size +
  // plaintext.size() rather than after final_written.
  if (EVP_EncryptUpdate(ctx.get(), nonce + nonce_size, &written, bytes_of(plaintext),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), nonce + nonce_size + written, &final_written) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tag_size,
                          nonce + nonce_size + plaintext.size()) != 1) {
    return std::unexpected(cipher_error());
  }
  return out;
}

std::expected<std::string, CredentialError> decrypt_credentials(std::string_view file_bytes) {
  // Input shorter than the nonce is reported as invalid data. Input of 12 to 27 bytes, which holds
  // a nonce but no complete tag, is reported as a decryption failure.
  if (file_bytes.size() < nonce_size)
    return std::unexpected(CredentialError::encryption("Invalid encrypted data"));
  // The queue is cleared so its contents do not remain for later calls; every cipher failure
  // reports the same text.
  const auto failed = [] {
    ERR_clear_error();
    return std::unexpected(CredentialError::encryption("Decryption failed"));
  };
  if (file_bytes.size() < nonce_size + tag_size) return failed();

  const std::string_view nonce = file_bytes.substr(0, nonce_size);
  const std::string_view ciphertext =
      file_bytes.substr(nonce_size, file_bytes.size() - nonce_size - tag_size);
  // The tag is copied into a mutable string because setting it takes a non-const pointer.
  std::string tag(file_bytes.substr(file_bytes.size() - tag_size));

  CipherContext ctx(EVP_CIPHER_CTX_new());
  std::string plaintext(ciphertext.size(), '\0');
  int written = 0;
  int final_written = 0;
  // The tag must be set before DecryptFinal, which verifies it; a wrong key or any altered byte
  // fails there.
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_bytes(), bytes_of(nonce)) !=
          1 ||
      EVP_DecryptUpdate(ctx.get(), bytes_of(plaintext), &written, bytes_of(ciphertext),
                        static_cast<int>(ciphertext.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tag_size, bytes_of(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), bytes_of(plaintext) + written, &final_written) != 1) {
    return failed();
  }
  // UTF-8 is checked only after authentication has succeeded, so this error means the decrypted
  // text itself is not UTF-8.
  if (auto error = utf8_error(plaintext))
    return std::unexpected(CredentialError::encryption(std::move(*error)));
  return plaintext;
}

}  // namespace welk_core::api
