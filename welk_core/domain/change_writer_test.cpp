/*
 * Tests ChangeWriter against a real database and a real vesk_outbox. OutboxRecorder records
 * "action title" into the outbox, or returns a chosen RecordError, and counts send_recorded calls.
 * Each writer uses a connection that waits 200ms for locks and a clock fixed at 1,700,000,000. The
 * results are read back with raw_rows: board titles and waiting outbox messages.
 */
#include "welk_core/domain/change_writer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "welk_core/core/files_test_support.hpp"
#include "welk_core/domain/outbox.hpp"
#include "welk_core/domain/sync_versions.hpp"

namespace welk_core::domain {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

// Records into a real outbox, as the service does; `refuse` makes the record fail.
class OutboxRecorder final : public ChangeRecorder {
 public:
  explicit OutboxRecorder(const core::DatabaseHandle& db) : outbox_(db) {}

  Outbox& outbox() { return outbox_; }
  // When set, every record call returns this error and writes nothing to the outbox.
  std::optional<RecordError> refuse;
  // Counts send_recorded calls, which write makes only after a commit that followed a successful
  // record.
  int sends = 0;

  std::expected<void, RecordError> record(core::Transaction& transaction, ChangeAction action,
                                          const entity::BoardData& row) override {
    if (refuse) return std::unexpected(*refuse);
    // The topic is fixed and the message is "action title", so waiting() shows which change was
    // recorded last.
    auto recorded = outbox_.record(transaction, row.id, "messages/r",
                                   std::string(to_string(action)) + " " + row.title);
    if (!recorded)
      return std::unexpected(RecordError{RecordError::Kind::Failed, recorded.error().to_string()});
    return {};
  }
  void send_recorded() override { ++sends; }

 private:
  Outbox outbox_;
};

class ChangeWriterTest : public core::testing::OpenedDatabase {
 protected:
  Rows titles() const {
    return core::testing::raw_rows(path_, "SELECT title FROM board_data ORDER BY title");
  }
  Rows waiting() const {
    return core::testing::raw_rows(path_, "SELECT message FROM vesk_outbox ORDER BY seq");
  }
  ChangeWriter writer(OutboxRecorder& recorder) const {
    // Waits at most 200ms for another program's lock, so a refused commit fails quickly. The clock
    // always returns 1,700,000,000.
    return ChangeWriter(db().patient_for(200ms), &recorder,
                        [] { return std::int64_t{1'700'000'000}; });
  }
  static services::board_data_services::BoardDataInput titled(std::string title) {
    services::board_data_services::BoardDataInput input;
    input.title = std::move(title);
    return input;
  }
};

TEST_F(ChangeWriterTest, ACommitRefusedLeavesNothingAndTheNextSaveIsStoredAndRecorded) {
  OutboxRecorder recorder(db());
  ASSERT_TRUE(recorder.outbox().prepare());
  {
    // Another program keeps a read open past the writer's patience: the commit is refused.
    core::testing::OtherProgram other(path_);
    ASSERT_EQ(other.exec("BEGIN"), SQLITE_OK);
    ASSERT_EQ(other.exec("SELECT count(*) FROM board_data"), SQLITE_OK);
    EXPECT_FALSE(writer(recorder).create(titled("first")));
  }
  EXPECT_EQ(titles(), Rows{});
  EXPECT_EQ(recorder.sends, 0);

  // Once the reader is gone, a fresh write succeeds: the refused commit left behind neither a row
  // nor a send.
  const auto second = writer(recorder).create(titled("second"));
  ASSERT_TRUE(second) << second.error().text;
  EXPECT_FALSE(second->not_sent);
  EXPECT_EQ(titles(), Rows{{"second"}});
  EXPECT_EQ(waiting(), Rows{{"created second"}});
  EXPECT_EQ(recorder.sends, 1);
}

TEST_F(ChangeWriterTest, WhatTheRecordSaysDecidesWhetherTheChangeIsKept) {
  const struct {
    std::optional<RecordError> refuse;
    bool kept;
    std::optional<std::string> not_sent;
  } cases[] = {
      {std::nullopt, true, std::nullopt},
      {RecordError{RecordError::Kind::Unsendable, "too large"}, true, "too large"},
      {RecordError{RecordError::Kind::Failed, "no such table: vesk_outbox"}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refuse ? c.refuse->text : "recorded");
    // The board is cleared each round so that titles() reflects this case alone.
    core::testing::raw_exec(path_, "DELETE FROM board_data");
    OutboxRecorder recorder(db());
    ASSERT_TRUE(recorder.outbox().prepare());
    recorder.refuse = c.refuse;
    const auto written = writer(recorder).create(titled("item"));
    EXPECT_EQ(titles(), c.kept ? Rows{{"item"}} : Rows{});
    // Sends happen only after a successful record. An Unsendable refusal keeps the item but sends
    // nothing.
    EXPECT_EQ(recorder.sends, c.refuse ? 0 : 1);
    if (!c.kept) {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().text, c.refuse->text);
      continue;
    }
    ASSERT_TRUE(written);
    EXPECT_EQ(written->not_sent, c.not_sent);
  }
}

TEST_F(ChangeWriterTest, UpdatesAndDeletesReadTheStoredItemInTheirTransaction) {
  OutboxRecorder recorder(db());
  ASSERT_TRUE(recorder.outbox().prepare());
  const auto created = writer(recorder).create(titled("plan"));
  ASSERT_TRUE(created);
  const std::string id = created->row->id;

  // A callback that returns none succeeds with no row and records nothing.
  const auto unchanged = writer(recorder).update(id, [](const entity::BoardData&) {
    return std::optional<services::board_data_services::BoardDataInput>();
  });
  ASSERT_TRUE(unchanged);
  EXPECT_FALSE(unchanged->row);

  const auto renamed = writer(recorder).update(
      id, [](entity::BoardData stored) { return std::optional(titled(stored.title + " B")); });
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->row->title, "plan B");

  const auto removed = writer(recorder).remove(id);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->row->title, "plan B");
  // The remembered deleted version is the updated_at of the renamed item that was deleted.
  EXPECT_EQ(deleted_version(db(), id).value(), renamed->row->updated_at);
  EXPECT_EQ(waiting(), Rows{{"deleted plan B"}});  // the latest change of the item, once
  // Three sends, for create, rename and delete; the unchanged update added none.
  EXPECT_EQ(recorder.sends, 3);

  // Gone: an update says so, a delete finds nothing to do.
  const auto missing = writer(recorder).update(
      id, [](entity::BoardData stored) { return std::optional(titled(stored.title)); });
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found);
  const auto again = writer(recorder).remove(id);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->row);
  // Still three: neither the failed update nor the delete of a missing item sent anything.
  EXPECT_EQ(recorder.sends, 3);
}

TEST_F(ChangeWriterTest, AnEditIsNewerThanWhatItEditsAndNeverPastTheLatestVersion) {
  OutboxRecorder recorder(db());
  ASSERT_TRUE(recorder.outbox().prepare());
  // Stored 1,600,000,000 is older than the clock, so the edit takes the clock. Stored
  // 1,800,000,000 is ahead of it, so the edit takes stored + 1. latest_version - 1 becomes
  // latest_version, and latest_version stays put.
  const struct {
    std::int64_t stored;
    std::int64_t edited;
  } cases[] = {
      {1'600'000'000, 1'700'000'000},  // the clock
      {1'800'000'000, 1'800'000'001},  // another device's clock ran ahead
      {latest_version - 1, latest_version},
      {latest_version, latest_version},  // a later one would be refused by every other device
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    auto input = titled("item");
    // Both stamps are set to the stored version so the edit has a known starting point.
    input.created_at = input.updated_at = c.stored;
    const auto created = writer(recorder).create(std::move(input));
    ASSERT_TRUE(created);
    // At the latest version the greater text wins everywhere: this edit does.
    const auto edited = writer(recorder).update(created->row->id, [](entity::BoardData stored) {
      return std::optional(titled("renamed " + stored.title));
    });
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->row->updated_at, c.edited);
  }
}

TEST_F(ChangeWriterTest, AnEditAtTheLatestVersionThatTheOtherDevicesWouldNotTakeIsRefused) {
  // The tie rule gives an edit at the stored version to the greater form: here, the greater title.
  const struct {
    std::string title;
    bool syncing;
    bool kept;
  } cases[] = {
      {"c", true, true}, {"a", true, false}, {"a", false, true},  // no other device to split from
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title + (c.syncing ? " syncing" : ""));
    core::testing::raw_exec(path_, "DELETE FROM board_data");
    OutboxRecorder recorder(db());
    ASSERT_TRUE(recorder.outbox().prepare());
    // Cleared after prepare so that waiting() holds only this case's records.
    core::testing::raw_exec(path_, "DELETE FROM vesk_outbox");
    auto input = titled("b");
    input.created_at = input.updated_at = latest_version;
    const auto created = writer(recorder).create(std::move(input));
    ASSERT_TRUE(created);
    const auto edit = [&](entity::BoardData) { return std::optional(titled(c.title)); };
    // The writer without a recorder is not syncing, so the refusal rule does not apply and "a" is
    // kept. Its clock returns 0.
    const auto edited = c.syncing ? writer(recorder).update(created->row->id, edit)
                                  : ChangeWriter(db(), nullptr, [] {
                                      return std::int64_t{0};
                                    }).update(created->row->id, edit);
    EXPECT_EQ(titles(), (Rows{{c.kept ? c.title : "b"}}));
    if (c.kept) {
      ASSERT_TRUE(edited);
      EXPECT_EQ(edited->row->updated_at, latest_version);
      continue;
    }
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error().text, edit_past_latest_version);
    // A refused edit leaves only the creation recorded and the single send that came with it.
    EXPECT_EQ(waiting(), Rows{{"created b"}});  // nothing recorded for the other devices
    EXPECT_EQ(recorder.sends, 1);
  }
}

}  // namespace
}  // namespace welk_core::domain
