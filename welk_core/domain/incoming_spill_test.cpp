#include "welk_core/domain/incoming_spill.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::domain {
namespace {

namespace fs = std::filesystem;
using Messages = std::vector<im_core::ZavikMessage>;

im_core::ZavikMessage message(const std::string& id) {
  return {id, "alice", "内容更新", R"({"id":")" + id + R"("})"};
}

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

class IncomingSpillTest : public ::testing::Test {
 protected:
  fs::path path() const { return dir_.path() / "vesk.db.incoming"; }
  IncomingSpill spill() const { return IncomingSpill(path()); }
  void write(const std::string& content) const { std::ofstream(path()) << content; }

  util::TempDir dir_;
};

TEST_F(IncomingSpillTest, ReadsWhatNoRunStoredAndSetsAsideAFileItCannotRead) {
  const std::string torn = line("c").substr(0, 20);
  const struct {
    const char* what;
    std::string content;
    Messages unstored;
    bool set_aside;
  } cases[] = {
      {"messages and what was stored of them",
       line("a") + line("b") +
           R"({"stored":["a"]})"
           "\n" +
           line("c"),
       {message("b"), message("c")},
       false},
      {"a last record torn by a crash", line("a") + torn, {message("a")}, false},
      {"the whole file as earlier runs wrote it",
       R"({"messages":[{"id":"a","fromName":"alice","text":"内容更新","package":"{\"id\":\"a\"}"}]})",
       {message("a")},
       false},
      {"nothing readable", "not a record", {}, true},
      {"only a torn record", torn, {}, true},
      {"a record torn in the middle", line("a") + torn + "\n" + line("b"), {}, true},
      {"a record of another shape",
       line("a") + R"({"id":"b"})"
                   "\n",
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.content);
    EXPECT_EQ(spill().unstored(), c.unstored);
    const fs::path aside = path().string() + ".unreadable";
    EXPECT_EQ(fs::exists(aside), c.set_aside);
    if (c.set_aside) {
      EXPECT_FALSE(fs::exists(path()));
      EXPECT_EQ(read_file(aside), c.content);
      fs::remove(aside);
    }
  }
  EXPECT_EQ(spill().unstored(), Messages{});  // no file
}

TEST_F(IncomingSpillTest, AFileSetAsideNeverReplacesOneSetAsideBefore) {
  for (const char* content : {"first", "second", "third"}) {
    write(content);
    EXPECT_EQ(spill().unstored(), Messages{});
  }
  EXPECT_EQ(read_file(path().string() + ".unreadable"), "first");
  EXPECT_EQ(read_file(path().string() + ".unreadable.2"), "second");
  EXPECT_EQ(read_file(path().string() + ".unreadable.3"), "third");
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
    EXPECT_EQ(spill().unstored(), c.unstored);
    EXPECT_FALSE(fs::exists(path().string() + ".unreadable"));
  }
}

TEST_F(IncomingSpillTest, CompactingKeepsOnlyTheUnstoredInAPrivateFileOrRemovesIt) {
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(spill().add(message(id)));
  spill().mark_stored({"a", "c"});
  EXPECT_EQ(spill().compact(), 1u);
  EXPECT_EQ(read_file(path()), line("b"));
  struct stat info{};
  ASSERT_EQ(::stat(path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  spill().mark_stored({"b"});
  EXPECT_EQ(spill().compact(), 0u);
  EXPECT_FALSE(fs::exists(path()));
  spill().mark_stored({"b"});  // no file: nothing to mark, and none made
  EXPECT_FALSE(fs::exists(path()));
}

}  // namespace
}  // namespace welk_core::domain
