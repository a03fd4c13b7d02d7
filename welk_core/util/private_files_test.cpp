/*
 * Tests three things. Every file the program creates, through open_private, the database, the log
 * file and the connection claim, must get mode 0600 under the common umask 022. A FileDescriptor
 * closed early must not close its number again after another file reuses it. write_all must carry
 * on after a write interrupted by a signal.
 */
#include "welk_core/util/private_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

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
  // A file created with the usual 0666 would come out 0644 under this mask, so 0600 shows the code
  // asked for it.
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

TEST(PrivateFiles, ADescriptorClosedEarlyLeavesTheNumberReusedSinceAlone) {
  const TempDir dir;
  const int number = open_private(dir.path() / "first", O_WRONLY);
  ASSERT_GE(number, 0);
  {
    FileDescriptor first(number);
    ASSERT_EQ(first.close(), 0);
    // The next file opened gets the lowest free number: the one just closed.
    const int reused = open_private(dir.path() / "second", O_WRONLY);
    ASSERT_EQ(reused, number);
  }
  // By now the FileDescriptor's destructor has run; the number, which belongs to the second file,
  // must still be open.
  EXPECT_NE(::fcntl(number, F_GETFD), -1) << "closed by the descriptor that let it go";
  ::close(number);
}

TEST(PrivateFiles, WritingAllGoesOnAfterAnInterruptedWrite) {
  struct sigaction noted{}, before{};
  noted.sa_handler = [](int) {};
  noted.sa_flags = 0;  // no restart: a blocked write is interrupted
  ASSERT_EQ(::sigaction(SIGUSR1, &noted, &before), 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const FileDescriptor read_end(ends[0]), write_end(ends[1]);
  // The pipe full, so the next write blocks before it writes anything.
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'f');
  std::size_t filled = 0;
  // Large writes fill most of the pipe and single bytes take what room is left, so filled is
  // exactly what the reader must drain before the writer's bytes.
  for (ssize_t n; (n = ::write(ends[1], filler.data(), filler.size())) > 0;) filled += n;
  while (::write(ends[1], "f", 1) == 1) ++filled;
  ::fcntl(ends[1], F_SETFL, 0);

  const std::string bytes = "what must arrive whole";
  std::error_code written = std::make_error_code(std::errc::interrupted);
  // written starts as an error, so a writer that never reports success leaves the test failing.
  std::thread writer([&] { written = write_all(ends[1], bytes); });
  // Each signal reaches the writer while its write is blocked on the full pipe; without restart
  // the write fails with EINTR, and write_all must try again.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::pthread_kill(writer.native_handle(), SIGUSR1);
  }
  // The filler read makes room; what the writer wrote is there once it has returned.
  std::string received;
  char chunk[4096];
  // Reading exactly the filler, and no more, leaves only the writer's bytes to compare afterwards.
  while (received.size() < filled) {
    const ssize_t n = ::read(ends[0], chunk, std::min(sizeof chunk, filled - received.size()));
    ASSERT_GT(n, 0);
    received.append(chunk, static_cast<std::size_t>(n));
  }
  writer.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  received.clear();
  for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;)
    received.append(chunk, static_cast<std::size_t>(n));
  EXPECT_FALSE(written) << written.message();
  EXPECT_EQ(received, bytes);
}

}  // namespace
}  // namespace welk_core::util
