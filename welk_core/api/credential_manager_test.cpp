/*
 * Exercises CredentialManager against real files in a temporary folder: the exact JSON and file
 * size written, owner-only permissions, which records load, the expiry boundary under an injected
 * clock, and the outcomes for a missing file, a too-short file, a missing folder and a directory
 * in the file's place.
 */
#include "welk_core/api/credential_manager.hpp"

#include "welk_core/api/credential_crypto.hpp"
#include "welk_core/util/atomic_file.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace welk_core::api {
namespace {

namespace fs = std::filesystem;
using util::TempDir;

// The user name is split into two literals so the hex escape ends after \xAD instead of taking
// "ce" as more hex digits. The password holds a quote, a backslash and a newline to test escaping,
// and the expiry is 604800 seconds after creation.
const CredentialData login{
    "al\xC3\xAD"
    "ce",
    "p\"w\\d\n", "tok", 1700000000, 1700604800};

// A credential file holding `plaintext` as it stands.
void write_sealed(const fs::path& path, std::string_view plaintext) {
  // Written without the manager, so any plaintext, including records that should not load, can be
  // placed in the file.
  ASSERT_TRUE(
      util::write_file_atomically(path, encrypt_credentials(plaintext).value()).has_value());
}

TEST(CredentialManager, SavesCompactJsonSealedAndReadsItBack) {
  const struct {
    CredentialData credential;
    std::string json;
  } cases[] = {
      {login,
       "{\"username\":\"al\xC3\xAD"
       "ce\",\"password\":\"p\\\"w\\\\d\\n\",\"token\":\"tok\","
       "\"created_at\":1700000000,\"expires_at\":1700604800}"},
      {{"", "", "", -5, std::nullopt},
       R"({"username":"","password":"","token":"","created_at":-5,"expires_at":null})"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const CredentialManager store((dir.path() / "credential").string());
    EXPECT_EQ(credential_to_json(c.credential), c.json);
    ASSERT_TRUE(store.save(c.credential).has_value());
    // The file is the compact JSON plus 28 bytes of nonce and tag.
    EXPECT_EQ(fs::file_size(dir.path() / "credential"), c.json.size() + 28);
    EXPECT_EQ(decrypt_credentials(util::read_whole_file(dir.path() / "credential").value()),
              c.json);
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
    EXPECT_EQ(*loaded, c.credential);
  }
}

TEST(CredentialManager, FileIsOwnerOnlyWhateverTheUmask) {
  TempDir dir;
  const fs::path path = dir.path() / "credential";
  const CredentialManager store(path.string());
  // Saved under umask 0 and under 022, the mode must come out 0600 either way.
  for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
    util::ScopedUmask umask(mask);
    ASSERT_TRUE(store.save(login).has_value());
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "umask " << mask;
    fs::permissions(path, fs::perms(0666));  // the next save must narrow it again
  }
}

// Unknown keys, any key order, a missing expires_at and a five-element array in field order all
// load. A missing required field, a repeated key, a short array, a fraction where an integer
// belongs and an empty text all fail, each error giving its position in the text.
TEST(CredentialManager, ReadsTheRecordLeniently) {
  const struct {
    std::string plaintext;
    std::optional<std::int64_t> expires_at;
    std::string error;  // empty: loads
  } cases[] = {
      {R"({"extra":[1,{"a":null}],"expires_at":5,"token":"t","created_at":1,"password":"p","username":"u"})",
       5, ""},
      {R"({"username":"u","password":"p","token":"t","created_at":1})", std::nullopt, ""},
      {R"(["u","p","t",1,null])", std::nullopt, ""},
      {R"({"username":"u","password":"p","created_at":1})", std::nullopt,
       "Serialization error: missing field `token` at line 1 column 46"},
      {R"({"username":"u","username":"v","password":"p","token":"t","created_at":1})", std::nullopt,
       "Serialization error: duplicate field `username` at line 1 column 26"},
      {R"(["u","p","t",1])", std::nullopt,
       "Serialization error: invalid length 4, expected struct CredentialData with 5 elements at "
       "line 1 column 15"},
      {R"({"username":"u","password":"p","token":"t","created_at":1.5})", std::nullopt,
       "Serialization error: invalid type: floating point `1.5`, expected i64 at line 1 column 59"},
      {"", std::nullopt, "Serialization error: EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const CredentialManager store((dir.path() / "credential").string());
    write_sealed(dir.path() / "credential", c.plaintext);
    const auto loaded = store.load();
    if (c.error.empty()) {
      ASSERT_TRUE(loaded.has_value()) << c.plaintext << ": " << loaded.error().to_string();
      ASSERT_TRUE(loaded->has_value());
      EXPECT_EQ((*loaded)->username, "u");
      EXPECT_EQ((*loaded)->expires_at, c.expires_at);
    } else {
      ASSERT_FALSE(loaded.has_value()) << c.plaintext;
      EXPECT_EQ(loaded.error().to_string(), c.error);
      // A record that fails to load makes every query report nothing stored.
      EXPECT_FALSE(store.is_logged_in());
      EXPECT_EQ(store.username(), std::nullopt);
      EXPECT_EQ(store.credentials(), std::nullopt);
    }
  }
}

TEST(CredentialManager, LoggedInUntilTheExpirySecondPasses) {
  TempDir dir;
  const std::string path = (dir.path() / "credential").string();
  std::int64_t now = 0;
  // The clock captures now by reference, so setting it between calls moves the time the manager
  // sees.
  const CredentialManager store(path, [&] { return now; });
  CredentialData forever = login;
  forever.expires_at.reset();

  // At the expiry second itself the login holds, and one second later it does not. A time before
  // created_at is not checked, and a credential without expiry holds even at the largest time.
  const struct {
    const CredentialData* credential;
    std::int64_t now;
    bool logged_in;
  } cases[] = {
      {&login, 1700604800, true},
      {&login, 1700604801, false},
      {&login, 1700000000 - 10, true},
      {&forever, INT64_MAX, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store.save(*c.credential).has_value());
    now = c.now;
    EXPECT_EQ(store.is_logged_in(), c.logged_in) << c.now;
    // Expired or not, the name and the password stay available.
    EXPECT_EQ(store.username(), c.credential->username);
    EXPECT_EQ(store.credentials(), *c.credential);
  }
}

TEST(CredentialManager, StatesAndFileSystemFailures) {
  TempDir dir;
  const fs::path path = dir.path() / "credential";
  const CredentialManager store(path.string(), [] { return std::int64_t{1700000000}; });

  // No file: nothing stored, and clearing is a no-op.
  const auto nothing = store.load();
  ASSERT_TRUE(nothing.has_value());
  EXPECT_EQ(*nothing, std::nullopt);
  EXPECT_FALSE(store.is_logged_in());
  EXPECT_EQ(store.username(), std::nullopt);
  EXPECT_TRUE(store.clear().has_value());

  ASSERT_TRUE(store.save(login).has_value());
  EXPECT_TRUE(store.is_logged_in());
  ASSERT_TRUE(store.clear().has_value());
  EXPECT_FALSE(fs::exists(path));

  // A file too short to hold a nonce behaves as no credential except for load.
  ASSERT_TRUE(util::write_file_atomically(path, std::string(11, 'x')).has_value());
  // Eleven bytes are too short for a nonce, so load fails with an Encryption error, while
  // is_logged_in just reports false and clear still removes the file.
  EXPECT_EQ(store.load().error().to_string(), "Encryption error: Invalid encrypted data");
  EXPECT_FALSE(store.is_logged_in());
  ASSERT_TRUE(store.clear().has_value());

  // The folder is not created.
  const CredentialManager nowhere((dir.path() / "absent" / "credential").string());
  // save does not create the parent folder, so the write fails with ENOENT's text and the folder
  // stays absent.
  EXPECT_EQ(nowhere.save(login).error(), CredentialError::io("No such file or directory"));
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));

  // A non-empty folder in the file's place: it cannot be read, replaced or removed.
  fs::create_directories(path / "inside");
  // With a directory holding an entry at the path, read, replace and unlink all fail with EISDIR's
  // text, and the query methods still swallow the error.
  EXPECT_EQ(store.load().error().to_string(), "IO error: Is a directory");
  EXPECT_EQ(store.save(login).error().to_string(), "IO error: Is a directory");
  EXPECT_EQ(store.clear().error().to_string(), "IO error: Is a directory");
  EXPECT_EQ(store.username(), std::nullopt);
}

}  // namespace
}  // namespace welk_core::api
