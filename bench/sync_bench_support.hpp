// What the sync benches share: a board holding the user row that sync looks up, and a way out.
#pragma once

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "welk_core/core/db_core.hpp"
#include "welk_core/core/files_test_support.hpp"
#include "welk_core/domain/change_writer.hpp"
#include "welk_core/domain/im_service.hpp"
#include "welk_core/services/board_data_services.hpp"
#include "welk_core/services/user_services.hpp"

namespace bench {

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// The user "alice" at the address "addr1", in a fresh board in `dir`.
inline welk_core::core::DatabaseHandle open_in(const welk_core::util::TempDir& dir) {
  auto db =
      welk_core::core::open_database("sqlite:" + welk_core::core::testing::file_in(dir, "vesk.db"));
  if (!db) fail(db.error().to_string());
  welk_core::entity::UserRow user;
  user.user_nick_name = "Alice";
  user.user_addr = "addr1";
  user.user_acc = "alice";
  if (!welk_core::services::upsert_user(*db, user)) fail("user row");
  return std::move(*db);
}

// The row a change left stored, through the writer the terminal application uses; the way out
// when it failed or cannot be sent.
inline welk_core::entity::BoardData written(welk_core::domain::ChangeResult change) {
  if (!change) fail(change.error().text);
  if (!change->row) fail("nothing changed");
  if (change->not_sent) fail(*change->not_sent);
  return std::move(*change->row);
}

}  // namespace bench
