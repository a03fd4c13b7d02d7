/*
 * Tests write_file_atomically on real files in temporary folders: writes through relative,
 * chained, dangling and looping symbolic links, the mode the written file ends with under
 * different umasks and requested modes, and what stays on disk after a failed write. The helpers
 * read a file back whole, read its permission bits and count a folder's entries, and the count is
 * what shows that no temporary file was left.
 */
#include "welk_core/util/atomic_file.hpp"

#include "welk_core/util/temp_dir_test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace welk_core::util {
namespace {

namespace fs = std::filesystem;

// Read in binary, so the bytes are compared exactly as written.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

mode_t mode_of(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so the
  // result compares directly with values such as 0640.
  return st.st_mode & 07777;
}

// Every entry is counted, dot-files included, and the temporary names start with a dot, so a
// leftover one raises the count.
std::size_t entries(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Dotfile managers link configuration files to where they keep them: a write changes the
// linked file and leaves the links in place.
TEST(AtomicFile, WritesThroughSymbolicLinks) {
  const TempDir dir;
  fs::create_directories(dir.path() / "kept");
  const fs::path target = dir.path() / "kept" / "config.toml";
  { std::ofstream(target) << "old"; }
  ::chmod(target.c_str(), 0640);
  // A relative link resolves against its own folder, so it is followed from dir to
  // kept/config.toml.
  fs::create_symlink("kept/config.toml", dir.path() / "relative");
  // Points at another link, so reaching the file takes two hops.
  fs::create_symlink(dir.path() / "relative", dir.path() / "chain");
  for (const char* link : {"relative", "chain"}) {
    ASSERT_TRUE(write_file_atomically(dir.path() / link, link).has_value()) << link;
    EXPECT_TRUE(fs::is_symlink(dir.path() / link)) << link;
    // The content is the link's own name, so each pass proves its own write reached the target.
    EXPECT_EQ(read_file(target), link);
    // No mode is asked for, so the 0640 of the replaced target is kept.
    EXPECT_EQ(mode_of(target), 0640U) << link;
  }
  EXPECT_EQ(entries(dir.path() / "kept"), 1U);  // no temporary file left behind

  fs::create_symlink("missing", dir.path() / "dangling");
  ASSERT_TRUE(write_file_atomically(dir.path() / "dangling", "new").has_value());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling"));
  // The link's target does not exist yet; the write creates it beside the link and the link is
  // kept.
  EXPECT_EQ(read_file(dir.path() / "missing"), "new");

  fs::create_symlink("loop_b", dir.path() / "loop_a");
  fs::create_symlink("loop_a", dir.path() / "loop_b");
  // The links point at each other, so following them runs out of hops and fails with ELOOP, before
  // any temporary file is made.
  const auto looped = write_file_atomically(dir.path() / "loop_a", "x");
  ASSERT_FALSE(looped.has_value());
  EXPECT_EQ(looped.error().value(), ELOOP);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "loop_a"));
}

TEST(AtomicFile, ModeOfTheWrittenFile) {
  const struct {
    const char* name;
    mode_t umask;
    std::optional<mode_t> existing;  // mode of a file already there
    std::optional<mode_t> asked;
    mode_t want;
  } cases[] = {
      {"new, umask 022", 022, std::nullopt, std::nullopt, 0600},
      {"new, umask 000", 0, std::nullopt, std::nullopt, 0600},
      {"new, exact mode under umask 000", 0, std::nullopt, 0600, 0600},
      {"new, exact mode under umask 077", 077, std::nullopt, 0600, 0600},
      {"replacing keeps the old mode", 022, 0640, std::nullopt, 0640},
      {"replacing with an exact mode", 0, 0666, 0600, 0600},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path path = dir.path() / "file";
    if (c.existing) {
      // The old content is longer than "new", so a leftover tail of it would show up in the read.
      std::ofstream(path) << "old content that is longer";
      fs::permissions(path, static_cast<fs::perms>(*c.existing));
    }
    {
      ScopedUmask mask(c.umask);
      ASSERT_TRUE(write_file_atomically(path, "new", c.asked).has_value()) << c.name;
    }
    EXPECT_EQ(read_file(path), "new") << c.name;
    EXPECT_EQ(mode_of(path), c.want) << c.name;
    EXPECT_EQ(entries(dir.path()), 1u) << c.name << ": a temporary file was left behind";
  }
}

TEST(AtomicFile, FailureLeavesTheFolderAsItWas) {
  TempDir dir;
  // The folder is not created, so opening the temporary file in it fails with no such file or
  // directory.
  const auto missing = write_file_atomically(dir.path() / "absent" / "file", "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);

  // A non-empty folder where the file should be: the rename fails and the temporary file goes.
  fs::create_directories(dir.path() / "file" / "inside");
  // Renaming a file over a non-empty folder fails; the temporary file is removed, so the folder
  // holds only "file" and what it contains is untouched.
  const auto over_folder = write_file_atomically(dir.path() / "file", "x");
  ASSERT_FALSE(over_folder.has_value());
  EXPECT_EQ(over_folder.error(), std::errc::is_a_directory);
  EXPECT_EQ(entries(dir.path()), 1u);
  EXPECT_TRUE(fs::is_directory(dir.path() / "file" / "inside"));
}

}  // namespace
}  // namespace welk_core::util
