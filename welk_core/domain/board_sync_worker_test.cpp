/*
 * Tests the worker that stores incoming sync messages on the board through its own connection,
 * while another program may hold the board in an exclusive transaction. Each test posts messages
 * and then watches three things: the board_data titles, the announced events, and the spill file
 * beside the database that keeps whatever the board has not yet taken. OtherProgram makes the
 * board refuse writes with BEGIN EXCLUSIVE and releases it with COMMIT. Waits poll with
 * util::eventually, and a fixed bound is used only where a hang has to be caught.
 */
#include "welk_core/domain/board_sync_worker.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "welk_core/core/files_test_support.hpp"
#include "welk_core/domain/im_service_test_support.hpp"
#include "welk_core/domain/incoming_spill.hpp"
#include "welk_core/util/eventually_test_support.hpp"

namespace welk_core::domain {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Builds a message the way a peer sends it: a sync payload from "addr1" carrying the update text,
// parsed first as a chat message and then as a Zavik message. Both dereferences assume the parses
// succeed. Because the result is a value, a message built twice with the same id and title can be
// compared with one read back from the spill file.
im_core::ZavikMessage message(const std::string& id, const std::string& title) {
  const auto chat = im_core::parse_chat_message(
      testing::peer_sync_payload("addr1", id, title, std::string(im_core::update_sync_text)));
  return *im_core::parse_zavik_message(*chat);
}

class BoardSyncWorkerTest : public core::testing::OpenedDatabase {
 protected:
  // What the worker announced, board changes and backlogs only.
  Texts announced() {
    std::lock_guard lock(mutex_);
    return announced_;
  }
  // The worker calls this from its own thread while the test reads announced(), so every touch of
  // the list takes the mutex.
  BoardSyncWorker::Announce announce() {
    return [this](im_core::ImEvent event) {
      auto text = testing::describe(event);
      if (text.starts_with("new_message")) return;
      std::lock_guard lock(mutex_);
      announced_.push_back(std::move(text));
    };
  }
  Texts titles() {
    // Ordering by rowid gives insertion order, so the assertions also check which messages were
    // stored first. A failed query yields an empty list, and a NULL title becomes "".
    auto titles = db().query_all("SELECT title FROM board_data ORDER BY rowid", {},
                                 [](const core::Row& row) { return row.text_at(0, "title"); });
    Texts texts;
    for (auto& title : titles.value_or(std::vector<std::optional<std::string>>{}))
      texts.push_back(title.value_or(""));
    return texts;
  }
  // The worker's own connection, as the service gives it.
  core::DatabaseHandle worker_db() const {
    // A second connection to the same file, so the worker's writes and lock waits are separate
    // from the fixture's connection.
    auto own = db().connect_again();
    EXPECT_TRUE(own) << own.error().to_string();
    return *own;
  }
  std::filesystem::path spill() const { return incoming_spill_path(path_); }
  // What a crash of the process would leave for the next run, in the file as it is.
  std::vector<im_core::ZavikMessage> in_file() const {
    // The size_t maximum as the limit means every kept message is read back.
    return IncomingSpill(spill()).read({}, std::numeric_limits<std::size_t>::max()).messages;
  }

  // The other program takes the board, then "a" and "b" arrive: the worker tries once, gives up
  // and says so.
  void post_two_while_held(BoardSyncWorker& worker) {
    // While the other program holds this exclusive transaction, the worker's write attempt fails.
    // The wait ends on the first announcement, which the tests expect to be a backlog count.
    ASSERT_EQ(other().exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    worker.post(message("a", "A"));
    worker.post(message("b", "B"));
    ASSERT_TRUE(util::eventually([&] { return !announced().empty(); }));
  }

  // Opened once the board exists.
  core::testing::OtherProgram& other() {
    // Opened lazily so the database file exists first. Once opened, it stays for the rest of the
    // test and every call shares it.
    if (!other_) other_.emplace(path_);
    return *other_;
  }

  std::optional<core::testing::OtherProgram> other_;
  std::mutex mutex_;
  Texts announced_;
};

// Two posts while the board is held produce one "backlog 2". After COMMIT the worker tries again,
// stores both in posting order, announces each creation and then reports "backlog 0".
TEST_F(BoardSyncWorkerTest, ABatchTheBoardRefusesIsTriedUntilItIsStoredAndTheBarHearsHowManyWait) {
  BoardSyncWorker worker(worker_db(), announce());
  post_two_while_held(worker);
  EXPECT_EQ(announced().front(), "backlog 2");
  ASSERT_EQ(other().exec("COMMIT"), SQLITE_OK);

  ASSERT_TRUE(util::eventually([&] { return titles() == Texts{"A", "B"}; })) << titles().size();
  ASSERT_TRUE(util::eventually([&] { return announced().back() == "backlog 0"; }));
  Texts changes;
  // Backlog lines may fall between the creations, so only board changes are compared.
  for (const auto& text : announced()) {
    if (!text.starts_with("backlog")) changes.push_back(text);
  }
  EXPECT_EQ(changes, (Texts{"board_changed a A created", "board_changed b B created"}));
}

TEST_F(BoardSyncWorkerTest, WhatTheBoardDidNotTakeAtTheEndIsKeptBesideItAndStoredFirstNextTime) {
  {
    BoardSyncWorker worker(worker_db(), announce());
    post_two_while_held(worker);
    // The end does not wait for the board: it comes while the other program still holds it.
    auto finished = std::async(std::launch::async, [&] { worker.finish(); });
    ASSERT_EQ(finished.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(other().exec("COMMIT"), SQLITE_OK);
  }
  EXPECT_TRUE(titles().empty());
  struct stat kept{};
  ASSERT_EQ(::stat(spill().c_str(), &kept), 0);
  // The kept file has mode 0600: read and write for its owner only.
  EXPECT_EQ(kept.st_mode & 0777, 0600u);

  {
    // The next worker first stores the kept A and B, then the posted C, which gives rowid order A,
    // B, C. Once everything is stored, it removes the file.
    BoardSyncWorker next(worker_db(), announce());
    next.post(message("c", "C"));
    next.finish();
  }
  EXPECT_EQ(titles(), (Texts{"A", "B", "C"}));
  EXPECT_FALSE(std::filesystem::exists(spill()));
}

// A message that another run appends after this worker has read the file must survive this
// worker's finish while the board is held: the board ends with Y only, and the file keeps X.
TEST_F(BoardSyncWorkerTest, WhatAnotherRunAddsToTheFileMeanwhileIsStoredOrKept) {
  ASSERT_TRUE(IncomingSpill(spill()).add(message("y", "Y")));
  {
    BoardSyncWorker worker(worker_db(), announce());
    ASSERT_TRUE(util::eventually([&] { return titles() == Texts{"Y"}; }));
    // Another run on this board has a message the board has not taken yet.
    ASSERT_TRUE(IncomingSpill(spill()).add(message("x", "X")));
    ASSERT_EQ(other().exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    worker.finish();
    ASSERT_EQ(other().exec("COMMIT"), SQLITE_OK);
  }
  EXPECT_EQ(titles(), Texts{"Y"});
  EXPECT_EQ(in_file(), std::vector<im_core::ZavikMessage>{message("x", "X")});
}

// The line the spill reader cannot parse is moved into a ".unreadable" file beside the spill. The
// readable messages on both sides of it are still stored, in file order.
TEST_F(BoardSyncWorkerTest, LinesThatCannotBeReadAreSetAsideAndTheRestIsStored) {
  ASSERT_TRUE(IncomingSpill(spill()).add(message("k", "K")));
  std::ofstream(spill(), std::ios::app) << "not what a run writes\n";
  ASSERT_TRUE(IncomingSpill(spill()).add(message("l", "L")));
  {
    BoardSyncWorker worker(worker_db(), announce());
    EXPECT_EQ(worker.set_aside_at_start(),
              std::optional(std::filesystem::path(spill().string() + ".unreadable")));
    ASSERT_TRUE(util::eventually([&] { return titles() == Texts{"K", "L"}; }));
  }
  std::ifstream aside(spill().string() + ".unreadable");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), "not what a run writes\n");
  EXPECT_FALSE(std::filesystem::exists(spill()));
}

// While a directory occupies the spill path, A cannot be appended. After the directory is removed,
// B is posted, and at finish both end up in the file.
TEST_F(BoardSyncWorkerTest, AMessageTheFileCouldNotTakeIsKeptThereOnceItCan) {
  // Nothing can be appended while a folder stands at the path.
  std::filesystem::create_directory(spill());
  {
    BoardSyncWorker worker(worker_db(), announce());
    ASSERT_EQ(other().exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    worker.post(message("a", "A"));
    std::filesystem::remove(spill());
    worker.post(message("b", "B"));
    ASSERT_TRUE(util::eventually([&] { return !announced().empty(); }));
    worker.finish();
    EXPECT_EQ(other().exec("COMMIT"), SQLITE_OK);
  }
  EXPECT_TRUE(titles().empty());
  auto kept = in_file();
  // Sorted by id because the test does not assert the order in which A and B reach the file.
  std::ranges::sort(kept, {}, &im_core::ZavikMessage::id);
  EXPECT_EQ(kept, (std::vector<im_core::ZavikMessage>{message("a", "A"), message("b", "B")}));
}

// Each post lands in the file before it returns, and the file is removed once the board has stored
// every message in it.
TEST_F(BoardSyncWorkerTest, APostedMessageIsInTheFileBeforePostReturnsAndLeavesItOnceStored) {
  BoardSyncWorker worker(worker_db(), announce());
  post_two_while_held(worker);
  // What a crash of the process would leave: both, though the board has neither yet.
  EXPECT_EQ(in_file(), (std::vector<im_core::ZavikMessage>{message("a", "A"), message("b", "B")}));
  ASSERT_EQ(other().exec("COMMIT"), SQLITE_OK);
  ASSERT_TRUE(util::eventually([&] { return titles() == Texts{"A", "B"}; }));
  ASSERT_TRUE(util::eventually([&] { return !std::filesystem::exists(spill()); }));
}

TEST_F(BoardSyncWorkerTest, ManyKeptMessagesWhileTheBoardIsHeldDoNotHoldUpTheStart) {
  // More than two batches of large messages, 2 × batch_limit + 50, kept while the board is held.
  // The constructor must return within three seconds rather than work through all of them first.
  const std::size_t kept = 2 * BoardSyncWorker::batch_limit + 50;
  for (std::size_t i = 0; i < kept; ++i)
    ASSERT_TRUE(IncomingSpill(spill()).add(message(std::to_string(i), std::string(8000, 'k'))));
  auto own = worker_db();
  ASSERT_EQ(other().exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  auto built = std::async(std::launch::async,
                          [&] { return std::make_unique<BoardSyncWorker>(own, announce()); });
  ASSERT_EQ(built.wait_for(3s), std::future_status::ready);
  auto worker = built.get();
  ASSERT_TRUE(util::eventually([&] { return !announced().empty(); }));
  // The first announcement counts every kept message, even though none could be stored yet.
  EXPECT_EQ(announced().front(), "backlog " + std::to_string(kept));
  ASSERT_EQ(other().exec("COMMIT"), SQLITE_OK);
  worker->post(message("new", "N"));
  // After the board is released, every kept message and the new one are stored: kept + 1 rows.
  ASSERT_TRUE(util::eventually([&] { return titles().size() == kept + 1; })) << titles().size();
  worker->finish();
  EXPECT_FALSE(std::filesystem::exists(spill()));
}

// Two workers on separate connections finish at the same moment while the board is held, and both
// write to the one spill file. After each round the file must hold two messages per round so far,
// 2 in round 0 and 40 in round 19, so neither finish may overwrite the other's.
TEST_F(BoardSyncWorkerTest, RunsThatEndTogetherKeepEachOthersMessages) {
  // The connections are made once, before the board is held, and reused in every round.
  const auto first_db = worker_db(), second_db = worker_db();
  ASSERT_EQ(other().exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    {
      BoardSyncWorker first(first_db, announce());
      BoardSyncWorker second(second_db, announce());
      auto end = [&](BoardSyncWorker& worker, const std::string& id) {
        worker.post(message(id, id));
        worker.finish();
      };
      const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
      auto ended = std::async(std::launch::async, end, std::ref(first), a);
      end(second, b);
      ended.get();
      // Each run started with what the rounds before left: those stay, with this round's two.
      const auto kept = in_file();
      EXPECT_EQ(kept.size(), 2u * (round + 1));
      EXPECT_NE(std::find(kept.begin(), kept.end(), message(a, a)), kept.end());
      EXPECT_NE(std::find(kept.begin(), kept.end(), message(b, b)), kept.end());
    }
  }
}

TEST_F(BoardSyncWorkerTest, WhileTheBoardIsHeldPostingNeverWaitsAndEachMessageIsInTheFile) {
  BoardSyncWorker worker(worker_db(), announce());
  ASSERT_EQ(other().exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  // Five batches and twenty more, all posted from another thread while the board refuses writes.
  const std::size_t count = 5 * BoardSyncWorker::batch_limit + 20;
  auto source = std::async(std::launch::async, [&] {
    for (std::size_t i = 0; i < count; ++i) worker.post(message(std::to_string(i), "T"));
  });
  // A bound that only catches a hang: posting waits for no board.
  ASSERT_EQ(source.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(in_file().size(), count);
  // The bar hears that all of them wait.
  ASSERT_TRUE(util::eventually([&] {
    const auto said = announced();
    return !said.empty() && said.back() == "backlog " + std::to_string(count);
  }));
  ASSERT_EQ(other().exec("COMMIT"), SQLITE_OK);
  ASSERT_TRUE(util::eventually([&] { return titles().size() == count; })) << titles().size();
  // Once the board takes everything, the bar is told that nothing waits any more.
  ASSERT_TRUE(util::eventually([&] { return announced().back() == "backlog 0"; }));
  worker.finish();
  EXPECT_FALSE(std::filesystem::exists(spill()));
}

}  // namespace
}  // namespace welk_core::domain
