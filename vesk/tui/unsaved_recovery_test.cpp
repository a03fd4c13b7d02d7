/*
 * Tests that the app reports unsaved writing only when an editor holds text that differs from what
 * is stored. It also tests how UnsavedRecovery handles that text: it keeps the last captured text
 * and writes it once to a private Markdown file named after the title and the time. It reports
 * recovered files until told() records them, and it reports a folder it cannot write. The helpers
 * drive an AppHarness into an editor or popup state and call keep then write. They find the single
 * new file by comparing folder listings taken before and after. Dot-files such as .told and .probe
 * are left out of every listing, so they never count as recovered texts.
 */
#include "vesk/tui/unsaved_recovery.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "vesk/tui/app/app_test_support.hpp"
#include "welk_core/util/log_capture_test_support.hpp"
#include "welk_core/util/temp_dir_test_support.hpp"

namespace vesk::tui {
namespace {

namespace fs = std::filesystem;
using app::testing::AppHarness;
using app::testing::Keys;

// Each case starts from one stored item "Groceries" whose content is "milk". Opening an editor
// alone gives nullopt; only a changed title or content gives a value. That value's text is the
// title, a blank line, the content and a final newline, so typing "x" at the start of the content
// gives "Groceries\n\nxmilk\n".
TEST(UnsavedWriting, OnlyWhatNoSaveHasStoredCounts) {
  const struct {
    const char* what;
    Keys keys;
    std::optional<UnsavedWriting> want;
  } cases[] = {
      {"the list", {}, std::nullopt},
      {"content writing opened", {U"i"}, std::nullopt},
      {"content writing changed",
       {U"i", U"x"},
       UnsavedWriting{"Groceries", "Groceries\n\nxmilk\n"}},
      {"edit popup opened", {U"e"}, std::nullopt},
      {"edit popup with a changed title",
       {U"e", U"!"},
       UnsavedWriting{"!Groceries", "!Groceries\n\nmilk\n"}},
      {"new-item popup empty", {U"n"}, std::nullopt},
      {"new-item popup with a title", {U"n", U"Eggs"}, UnsavedWriting{"Eggs", "Eggs\n\n\n"}},
  };
  for (const auto& c : cases) {
    AppHarness harness;
    harness.store("Groceries", welk_core::entity::BoardDataType::Todo, app::testing::test_now,
                  "milk");
    // Reloading puts the stored item in the list, so the key presses act on it.
    app::reload_items(harness.app());
    harness.press(c.keys);
    // The dirty state is settled before the comparison, the same step KeepsTheTextOfTheLastRound
    // takes before each keep.
    harness.app().settle_dirty();
    EXPECT_EQ(unsaved_writing(harness.app()), c.want) << c.what;
  }
}

// Only the top level is listed. Names starting with '.' are skipped so the .told marker and a
// .probe entry are not taken for recovered files.
std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder))
    if (!entry.path().filename().string().starts_with('.')) out.push_back(entry.path());
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes what the new-item popup holds with this title, as the end of a run would; the file it
// made.
fs::path recover(const fs::path& folder, const std::string& title) {
  AppHarness harness;
  app::App& app = harness.app();
  app.mode = app::AppMode::Create;
  app.show_new_popup = true;
  app.new_title_editor = app::TextEditor(app::text_lines(title));
  app.new_content_editor = app::TextEditor(app::text_lines("kept text"));
  // The listing is taken before writing because the same folder is reused across calls and may not
  // exist yet on the first one.
  const auto before = fs::exists(folder) ? files_in(folder) : std::vector<fs::path>{};
  UnsavedRecovery recovery(folder);
  recovery.keep(app);
  recovery.write();
  recovery.write();  // one ending writes one file
  std::vector<fs::path> made;
  for (const fs::path& file : files_in(folder))
    if (std::find(before.begin(), before.end(), file) == before.end()) made.push_back(file);
  EXPECT_EQ(made.size(), 1u) << title;
  // An empty path is returned when no file appeared; the size check above has already failed in
  // that case.
  return made.empty() ? fs::path() : made[0];
}

// Each case maps a title to the expected name stem. Separators, dots, control characters and
// invalid bytes are dropped, and the runs between words become one '-'. An empty result becomes
// "untitled", and the stem is cut to 40 characters (50 'a's give 40). The stem is followed by
// _YYYY-MM-DDTHHMMSSZ.md.
TEST(UnsavedRecovery, WritesAPrivateFileNamedAfterTheTitleAndTheTime) {
  const welk_core::util::TempDir dir;
  const fs::path folder = dir.path() / "recovered";
  const struct {
    std::string title;
    std::string name;
  } cases[] = {
      {"Shop/list ../x", "Shop-list-x"}, {"../../etc/passwd", "etc-passwd"},
      {"\x01\t .", "untitled"},          {"周报 2025\nline two", "周报-2025-line-two"},
      {"bad \xFF byte", "bad-byte"},     {std::string(50, 'a'), std::string(40, 'a')},
  };
  for (const auto& c : cases) {
    const fs::path file = recover(folder, c.title);
    EXPECT_TRUE(std::regex_match(file.filename().string(),
                                 std::regex(c.name + R"(_\d{4}-\d\d-\d\dT\d{6}Z\.md)")))
        << file;
    EXPECT_EQ(file.parent_path(), folder);
    // The file holds the full, unsanitized title; only the name is cleaned.
    EXPECT_EQ(read_file(file), c.title + "\n\nkept text\n");
    struct stat info{};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  struct stat info{};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // The folder itself is created owner-only (0700), while each file is 0600.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // The same title twice in one second: two files.
  EXPECT_NE(recover(folder, "same"), recover(folder, "same"));
}

// The notice counts recovered files not yet recorded as told, and it keeps showing until told() is
// called.
TEST(UnsavedRecovery, TellsOfEachRecoveredFileOnceItWasTold) {
  const welk_core::util::TempDir dir;
  const fs::path folder = dir.path() / "recovered";
  UnsavedRecovery recovery(folder);
  EXPECT_EQ(recovery.notice(), std::nullopt);  // no folder yet
  recover(folder, "one");
  recover(folder, "two");
  const std::string two = "2 unsaved texts were recovered to " + folder.string();
  EXPECT_EQ(recovery.notice(), two);
  EXPECT_EQ(recovery.notice(), two);  // not shown yet: told again
  {
    // A permissive umask is set around told() to show that the 0600 mode of .told comes from the
    // code itself, not from a restrictive umask.
    const mode_t before = umask(022);
    recovery.told();
    umask(before);
  }
  EXPECT_EQ(recovery.notice(), std::nullopt);
  struct stat info{};
  ASSERT_EQ(stat((folder / ".told").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // After told(), only files made later count, and a single file is named by its full path.
  const fs::path three = recover(folder, "three");
  EXPECT_EQ(recovery.notice(), "Unsaved text was recovered to " + three.string());
  recovery.told();
  // A later run: the files of both rounds were told.
  EXPECT_EQ(UnsavedRecovery(folder).notice(), std::nullopt);
}

// A 40-character title makes the path too long for the status line, so the notice falls back to
// the file name.
TEST(UnsavedRecovery, ANoticeTooWideForTheStatusLineNamesTheFileAlone) {
  const welk_core::util::TempDir dir;
  const fs::path folder = dir.path() / "recovered";
  const fs::path file = recover(folder, std::string(40, 'a'));
  UnsavedRecovery recovery(folder);
  EXPECT_EQ(recovery.notice(), "Unsaved text was recovered to " + file.filename().string());
}

// A symlink sits where the writability check puts its probe. The check must neither follow it nor
// report a failure, and the linked file keeps its text.
TEST(UnsavedRecovery, TheCheckOfTheFolderLeavesWhatAProbeNameLinksToAlone) {
  const welk_core::util::TempDir dir;
  const fs::path folder = dir.path() / "recovered";
  fs::create_directories(folder);
  const fs::path target = dir.path() / "precious";
  std::ofstream(target) << "keep me";
  fs::create_symlink(target, folder / ".probe");
  UnsavedRecovery recovery(folder);
  EXPECT_EQ(recovery.notice(), std::nullopt);
  EXPECT_EQ(read_file(target), "keep me");
}

// The text of the last round is what the end writes, however many rounds changed it before.
TEST(UnsavedRecovery, KeepsTheTextOfTheLastRound) {
  const welk_core::util::TempDir dir;
  const fs::path folder = dir.path() / "recovered";
  AppHarness harness;
  harness.store("Groceries", welk_core::entity::BoardDataType::Todo, app::testing::test_now,
                "milk");
  app::reload_items(harness.app());
  {
    // The recovery object goes out of scope before the folder is listed, so the count covers all
    // it did, including at destruction.
    UnsavedRecovery recovery(folder);
    harness.press({U"i"});
    for (const char32_t* round : {U"a", U"b", U"c"}) {
      harness.press({round});
      harness.app().settle_dirty();
      recovery.keep(harness.app());
    }
    recovery.write();
  }
  const auto files = files_in(folder);
  ASSERT_EQ(files.size(), 1u);
  // The rounds typed "a", "b" and "c" before "milk", and only the final text is written, as one
  // file.
  EXPECT_EQ(read_file(files[0]), "Groceries\n\nabcmilk\n");
}

// There are three unwritable folders: a regular file, a path under a regular file, and a directory
// without write permission. The notice puts the system reason in parentheses, while the log line
// is an ERROR with ": reason".
TEST(UnsavedRecovery, TellsAndLogsThatTheFolderCannotBeWritten) {
  const welk_core::util::TempDir dir;
  std::ofstream(dir.path() / "file") << "in the way";
  const fs::path read_only = dir.path() / "read-only";
  fs::create_directory(read_only);
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    fs::path folder;
    std::string reason;
  };
  std::vector<Case> cases = {{dir.path() / "file", "Not a directory"},
                             {dir.path() / "file" / "recovered", "Not a directory"}};
  if (geteuid() != 0) cases.push_back({read_only, "Permission denied"});  // root writes anyway
  for (const auto& c : cases) {
    welk_core::util::LogCapture log("vesk::tui");
    UnsavedRecovery recovery(c.folder);
    EXPECT_EQ(recovery.notice(), "✗ Unsaved text cannot be kept: cannot write to " +
                                     c.folder.string() + " (" + c.reason + ")");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR Unsaved writing cannot be kept: "
                                                     "cannot write to " +
                                                     c.folder.string() + ": " + c.reason}));
  }
  // Write permission is restored so the temporary directory can be removed.
  fs::permissions(read_only, fs::perms::owner_all);
}

}  // namespace
}  // namespace vesk::tui
