#include "welk_core/util/private_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "welk_core/core/db_core.hpp"
#include "welk_core/domain/connection_claim.hpp"
#include "welk_core/util/log.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::util {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFiles, EveryFileTheProgramMakesIsTheUsersAloneUnderTheUsualUmask) {
  const TempDir dir;
  const struct {
    const char* what;
    std::function<bool(const fs::path&)> make;
  } makers[] = {
      {"a file opened private",
       [](const fs::path& file) {
         const int fd = open_private(file, O_WRONLY);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       }},
      {"the board",
       [](const fs::path& file) {
         return core::open_database("sqlite:" + file.string()).has_value();
       }},
      {"the log",
       [](const fs::path& file) {
         const bool made = log_to_file(file, spdlog::level::warn).has_value();
         stop_log_file();
         return made;
       }},
      {"the connection claim",
       [](const fs::path& file) { return domain::ConnectionClaim::open(file).has_value(); }},
  };
  const ScopedUmask usual(022);
  for (const auto& maker : makers) {
    SCOPED_TRACE(maker.what);
    const fs::path file = dir.path() / maker.what;
    ASSERT_TRUE(maker.make(file));
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

}  // namespace
}  // namespace welk_core::util
