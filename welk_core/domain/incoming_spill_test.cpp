/*
 * Tests of IncomingSpill, each driving the spill file at a temporary path through its public calls
 * and checking the file's bytes, its mode and the set-aside files left beside it. `message(id)`
 * and `line(id)` are the same message as a value and as the record line `add` writes, so a file
 * written by hand is exactly what runs write. `compacted()` compacts and then reads the whole file
 * from its start, checking that `kept` matches what a reader finds afterwards.
 */
#include "welk_core/domain/incoming_spill.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::domain {
namespace {

namespace fs = std::filesystem;
using Messages = std::vector<im_core::ZavikMessage>;

im_core::ZavikMessage message(const std::string& id) {
  // The package is a JSON text holding the id, which `line` escapes inside the record, so each id
  // gives a distinct message that compares equal only to itself.
  return {id, "alice", "内容更新", R"({"id":")" + id + R"("})"};
}

// Exactly what `add` writes for `message(id)`: the compaction test compares the rewritten file
// with these bytes, so key order and escaping must match.
std::string line(const std::string& id) {
  return R"({"fromName":"alice","id":")" + id + R"(","package":"{\"id\":\")" + id +
         R"(\"}","text":"内容更新"})" + "\n";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a start keeps of the file: its unstored messages, and where what could not be read went.
struct Kept {
  Messages messages;
  std::optional<fs::path> set_aside;
  bool operator==(const Kept&) const = default;
};

class IncomingSpillTest : public ::testing::Test {
 protected:
  fs::path path() const { return dir_.path() / "vesk.db.incoming"; }
  IncomingSpill spill() const { return IncomingSpill(path()); }
  // Truncates first, so each case starts from exactly `content`.
  void write(const std::string& content) const { std::ofstream(path()) << content; }
  Messages all_read() const {
    // The default Place is the start of the file, and the limit is the largest size_t, so every
    // message of every whole line comes back.
    return spill().read({}, std::numeric_limits<std::size_t>::max()).messages;
  }
  Kept compacted() const {
    const auto compacted = spill().compact();
    Kept kept{all_read(), compacted.set_aside};
    EXPECT_EQ(compacted.kept, kept.messages.size());
    return kept;
  }

  util::TempDir dir_;
};

TEST_F(IncomingSpillTest, ReadsEveryRecordAndSetsAsideOnlyTheLinesThatAreNone) {
  // Twenty bytes of a record with no newline: a crash's torn last line, which goes silently,
  // whereas the same bytes followed by a newline are set aside.
  const std::string torn = line("c").substr(0, 20);
  // A line of 4096 NULs, among the garbage set aside in the mixed case.
  const std::string nul(4096, '\0');
  const struct {
    const char* what;
    std::string content;
    Messages unstored;
    std::string set_aside;  // the lines set aside; none when empty
  } cases[] = {
      {"messages and what was stored of them",
       line("a") + line("b") +
           R"({"stored":["a"]})"
           "\n" +
           line("c"),
       {message("b"), message("c")},
       ""},
      {"a last record torn by a crash", line("a") + torn, {message("a")}, ""},
      {"only a record torn by a crash", torn, {}, ""},
      {"the whole file as earlier runs wrote it",
       R"({"messages":[{"id":"a","fromName":"alice","text":"内容更新","package":"{\"id\":\"a\"}"}]})",
       {message("a")},
       ""},
      {"nothing readable", "not a record\n", {}, "not a record\n"},
      {"a record torn in the middle",
       line("a") + torn + "\n" + line("b"),
       {message("a"), message("b")},
       torn + "\n"},
      {"a record of another shape",
       line("a") + R"({"id":5})" + "\n" + line("b"),
       {message("a"), message("b")},
       R"({"id":5})"
       "\n"},
      {"garbage, NULs and bytes that are no UTF-8 between records",
       line("a") + "garbage\n" + line("b") + nul + "\n" + line("c") + "\xff\xfe\n" + line("d"),
       {message("a"), message("b"), message("c"), message("d")},
       "garbage\n" + nul + "\n\xff\xfe\n"},
      {"a line of 10 MB",
       line("a") + std::string(10 << 20, 'x') + "\n" + line("b"),
       {message("a"), message("b")},
       std::string(10 << 20, 'x') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.content);
    // The plain set-aside name; each case that sets something aside removes it afterwards, so the
    // next case gets this name too rather than ".unreadable.2".
    const fs::path aside = path().string() + ".unreadable";
    const Kept kept = compacted();
    EXPECT_EQ(kept.messages, c.unstored);
    EXPECT_EQ(kept.set_aside, c.set_aside.empty() ? std::nullopt : std::optional(aside));
    EXPECT_EQ(fs::exists(aside), !c.set_aside.empty());
    if (!c.set_aside.empty()) {
      EXPECT_TRUE(read_file(aside) == c.set_aside);
      // Left without them: the next read sets nothing aside again.
      EXPECT_EQ(compacted(), (Kept{c.unstored, std::nullopt}));
      fs::remove(aside);
    }
  }
  fs::remove(path());
  // With no file, compaction keeps nothing and sets nothing aside.
  EXPECT_EQ(compacted(), Kept{});  // no file
}

TEST_F(IncomingSpillTest, WhatIsSetAsideNeverReplacesWhatWasSetAsideBefore) {
  // Three compactions of files that are nothing but an unreadable line, with none of the set-aside
  // files removed in between.
  for (const char* content : {"first\n", "second\n", "third\n"}) {
    write(content);
    EXPECT_EQ(compacted().messages, Messages{});
  }
  // The first goes to ".unreadable", the next to ".2" and ".3": numbering starts at 2, and no
  // earlier file is overwritten.
  EXPECT_EQ(read_file(path().string() + ".unreadable"), "first\n");
  EXPECT_EQ(read_file(path().string() + ".unreadable.2"), "second\n");
  EXPECT_EQ(read_file(path().string() + ".unreadable.3"), "third\n");
}

// The link itself is renamed to the set-aside name and its target is neither read nor changed; a
// later `add` then makes a regular file at the path.
TEST_F(IncomingSpillTest, ASymbolicLinkAtThePathIsSetAsideUnfollowed) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  std::ofstream(elsewhere) << line("a");
  fs::create_symlink(elsewhere, path());
  const fs::path aside = path().string() + ".unreadable";
  EXPECT_EQ(compacted(), (Kept{{}, aside}));
  EXPECT_TRUE(fs::is_symlink(aside));
  // symlink_status, so a link left dangling at the path would still count as there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path())));
  EXPECT_EQ(read_file(elsewhere), line("a"));  // untouched
  ASSERT_TRUE(spill().add(message("b")));
  EXPECT_FALSE(fs::is_symlink(path()));
  EXPECT_EQ(compacted().messages, Messages{message("b")});
}

TEST_F(IncomingSpillTest, AddingAfterATornRecordStartsALineOfItsOwn) {
  const struct {
    const char* what;
    std::string before;
    Messages unstored;
  } cases[] = {
      {"a torn record goes", line("a") + line("b").substr(0, 30), {message("a"), message("c")}},
      {"a whole file of earlier runs stays",
       R"({"messages":[{"id":"a","fromName":"alice","text":"内容更新","package":"{\"id\":\"a\"}"}]})",
       {message("a"), message("c")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.before);
    ASSERT_TRUE(spill().add(message("c")));
    EXPECT_EQ(compacted().messages, c.unstored);
    EXPECT_FALSE(fs::exists(path().string() + ".unreadable"));
  }
}

TEST_F(IncomingSpillTest, CompactingKeepsOnlyTheUnstoredInAPrivateFileOrRemovesIt) {
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(spill().add(message(id)));
  spill().mark_stored({"a", "c"});
  // "a" and "c" are stored, so only "b" remains, and the file becomes exactly its line.
  EXPECT_EQ(spill().compact().kept, 1u);
  EXPECT_EQ(read_file(path()), line("b"));
  struct stat info{};
  ASSERT_EQ(::stat(path().c_str(), &info), 0);
  // The rewritten file is private to the user whatever the umask.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  spill().mark_stored({"b"});
  // With nothing left unstored, the file is removed rather than left empty.
  EXPECT_EQ(spill().compact().kept, 0u);
  EXPECT_FALSE(fs::exists(path()));
  spill().mark_stored({"b"});  // no file: nothing to mark, and none made
  EXPECT_FALSE(fs::exists(path()));
}

// When the unreadable line has nowhere to go, nothing is rewritten: both messages still count as
// kept.
TEST_F(IncomingSpillTest, CompactingKeepsTheFileAsItIsWhenWhatCannotBeReadCannotBeSetAside) {
  const std::string content = line("a") + "not a record\n" + line("b");
  const struct {
    const char* what;
    fs::path spill;
    std::function<void(const fs::path&)> prepare;
  } cases[] = {
      {"every name taken", path(),
       [](const fs::path& spill) {
         // Fills ".unreadable" and ".unreadable.2" through ".unreadable.999", so every name
         // compaction tries is taken.
         std::ofstream(spill.string() + ".unreadable") << "kept\n";
         for (int n = 2; n < 1000; ++n)
           std::ofstream(spill.string() + ".unreadable." + std::to_string(n)) << "kept\n";
       }},
      {"no name can be made", dir_.path() / (std::string(240, 'v') + ".incoming"),
       [](const fs::path&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare(c.spill);
    std::ofstream(c.spill) << content;
    const IncomingSpill spill(c.spill);
    const auto compacted = spill.compact();
    EXPECT_EQ(compacted.set_aside, std::nullopt);
    EXPECT_EQ(compacted.kept, 2u);
    // The file is left byte for byte as it was, its unreadable line included.
    EXPECT_EQ(read_file(c.spill), content);
  }
}

TEST_F(IncomingSpillTest, IsReadInPiecesOfWholeLinesFromWhereTheReaderGotTo) {
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(spill().add(message(id)));
  spill().mark_stored({"a"});
  // Stored records are passed over, not applied: "a" comes back from a read though it was marked
  // stored, since only compaction drops it.
  auto piece = spill().read({}, 2);
  EXPECT_EQ(piece.messages, (Messages{message("a"), message("b")}));
  piece = spill().read(piece.next, 2);
  EXPECT_EQ(piece.messages, Messages{message("c")});
  // A line still being written is left for the next read.
  std::ofstream(path(), std::ios::app) << line("d").substr(0, 25);
  piece = spill().read(piece.next, 2);
  EXPECT_EQ(piece.messages, Messages{});
  ASSERT_TRUE(spill().add(message("e")));  // the torn line goes first
  // Reading from where the last piece stopped gives only "e", now on a whole line.
  piece = spill().read(piece.next, 2);
  EXPECT_EQ(piece.messages, Messages{message("e")});
  // Another run rewrote the file: it is read from its start.
  EXPECT_EQ(spill().compact().kept, 3u);
  EXPECT_EQ(spill().read(piece.next, 5).messages,
            (Messages{message("b"), message("c"), message("e")}));
}

}  // namespace
}  // namespace welk_core::domain
