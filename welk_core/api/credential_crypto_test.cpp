/*
 * Tests the credential cipher from outside: round trips with a fresh nonce each time, the exact
 * file size, refusal of cut, padded, bit-flipped and foreign-key files, and the UTF-8 check on the
 * decrypted text. The foreign file is built directly with OpenSSL in the same layout, so only its
 * key differs.
 */
#include "welk_core/api/credential_crypto.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>

namespace welk_core::api {
namespace {

// Turns a result into one comparable string, the error's to_string or "(no error)", so each case
// can state its expected outcome as a single text.
std::string error_of(const std::expected<std::string, CredentialError>& result) {
  return result ? std::string("(no error)") : result.error().to_string();
}

// A file as another program, with its own key, would write it.
std::string seal_with_key(std::string_view key, std::string_view plaintext) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  // The buffer starts filled with 0x07, and its first 12 bytes are handed to OpenSSL as the GCM
  // nonce, so this nonce is fixed, not random.
  std::string out(12 + plaintext.size() + 16, '\x07');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  int n = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                               reinterpret_cast<const unsigned char*>(key.data()), bytes),
            1);
  EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), bytes + 12, &n,
                              reinterpret_cast<const unsigned char*>(plaintext.data()),
                              static_cast<int>(plaintext.size())),
            1);
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), bytes + 12 + n, &n), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, bytes + 12 + plaintext.size()),
            1);
  return out;
}

TEST(CredentialCrypto, RoundTripsWithAFreshNonceEachTime) {
  for (const std::string& plaintext :
       {std::string(), std::string("{\"username\":\"\xC3\xA9\"}"), std::string(5000, 'x')}) {
    const auto first = encrypt_credentials(plaintext);
    const auto second = encrypt_credentials(plaintext);
    ASSERT_TRUE(first && second);
    // The overhead is 28 bytes, 12 of nonce plus 16 of tag, so an empty plaintext gives a 28-byte
    // file.
    EXPECT_EQ(first->size(), plaintext.size() + 28);
    EXPECT_NE(first->substr(0, 12), second->substr(0, 12));
    EXPECT_EQ(decrypt_credentials(*first), plaintext);
    EXPECT_EQ(decrypt_credentials(*second), plaintext);
  }
}

TEST(CredentialCrypto, RefusesShortChangedAndForeignFiles) {
  const std::string plaintext = R"({"token":"t"})";
  const std::string good = encrypt_credentials(plaintext).value();
  // Twelve bytes, a bare nonce, already pass the length check and fail authentication, as do 27
  // bytes, one short of nonce plus tag. Only fewer than 12 bytes is reported as invalid data.
  const struct {
    std::string name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"empty", "", "Encryption error: Invalid encrypted data"},
      {"11 bytes", good.substr(0, 11), "Encryption error: Invalid encrypted data"},
      {"12 bytes", good.substr(0, 12), "Encryption error: Decryption failed"},
      {"27 bytes", std::string(27, '\0'), "Encryption error: Decryption failed"},
      {"last byte cut", good.substr(0, good.size() - 1), "Encryption error: Decryption failed"},
      {"byte added", good + "x", "Encryption error: Decryption failed"},
      {"another key", seal_with_key("0123456789abcdef0123456789abcdef", plaintext),
       "Encryption error: Decryption failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(decrypt_credentials(c.bytes)), c.error) << c.name;

  // Flips each bit of the 41-byte file (13 plaintext bytes plus 28), which is 328 cases over
  // nonce, ciphertext and tag; ASSERT stops at the first bit that does not fail.
  for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::string flipped = good;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    ASSERT_EQ(error_of(decrypt_credentials(flipped)), "Encryption error: Decryption failed")
        << "bit " << bit;
  }
}

// A cut-off tail is "incomplete", while a bad byte after a lead byte is "invalid"; surrogates and
// overlong forms count as invalid. The kind stays Encryption even though the text is about UTF-8.
TEST(CredentialCrypto, DecryptedTextMustBeUtf8) {
  const struct {
    std::string plaintext;
    std::string error;
  } cases[] = {
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\xE4\xBD", "incomplete utf-8 byte sequence from index 2"},
      {"a\xE4\xBDx", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 0"},
      {"\xF0\x9F\x98\x80\xF4\x90", "invalid utf-8 sequence of 1 bytes from index 4"},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "(no error)"},
  };
  for (const auto& c : cases) {
    const auto decrypted = decrypt_credentials(encrypt_credentials(c.plaintext).value());
    const std::string got = decrypted ? std::string("(no error)") : decrypted.error().text;
    EXPECT_EQ(got, c.error) << c.plaintext;
    if (!decrypted) {
      EXPECT_EQ(decrypted.error().kind, CredentialError::Kind::Encryption);
    }
  }
}

}  // namespace
}  // namespace welk_core::api
