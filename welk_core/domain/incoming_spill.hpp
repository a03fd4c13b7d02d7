#pragma once

// Received board-sync messages on their way to the board. The broker counts a message as
// delivered once it is read, so each one is written to a file beside the board as it arrives,
// before the next is read, and marked there once the board has taken it. The file is the queue
// of what the board has not taken yet: however long another program holds the board, reading
// from the broker goes on, and the board catches up from the file, a piece at a time. A run that
// ends with messages the board did not take, or that crashes, leaves them in the file, and the
// next run on that board stores them first.
//
// The file holds one record a line, only ever appended to: a message, or the ids of messages
// stored. A crash keeps every record but possibly a torn last one, which the reader skips. The
// runs on one home share the file: each change to it is made under an exclusive lock of the file
// (flock), and a file rewritten without its stored messages replaces the old one only under that
// lock. It is private to the user (0600). What cannot be read is set aside for a person to look
// at, as "{file}.unreadable" or, when that is taken, "{file}.unreadable.{n}": the lines that are
// no record alone, or the whole file when it cannot be read at all (a symbolic link, no access).
// A last line torn by a crash holds nothing that was kept, and goes.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "welk_core/im_core/board_sync_message.hpp"

namespace welk_core::domain {

// "{board}.incoming", beside the board file.
std::filesystem::path incoming_spill_path(const std::string& board_path);

class IncomingSpill {
 public:
  // How far a reader has got in one file; the default is the start of whatever file is there.
  struct Place {
    dev_t device = 0;
    ino_t inode = 0;
    off_t offset = 0;
  };
  struct Piece {
    std::vector<im_core::ZavikMessage> messages;
    // Where the next piece starts.
    Place next;
  };
  struct Compacted {
    std::size_t kept = 0;  // messages left unstored in the file
    // Where what could not be read went, when something could not.
    std::optional<std::filesystem::path> set_aside;
  };

  explicit IncomingSpill(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  // Appends `message`; once this returns, a crash of the process keeps it. False when it could
  // not be written (logged). Waits only for another append or a compaction of the file.
  bool add(const im_core::ZavikMessage& message) const;

  // The messages of the whole lines from `from` on, at most `most` of them (a line of the form
  // runs long ago wrote may hold more), in the order they were added; records of what was stored
  // and lines that are no record are passed over. When the file at the path is not the one `from`
  // was in, another run has rewritten it: it is read from its start. Takes no lock.
  Piece read(const Place& from, std::size_t most) const;

  // Appends that the messages of these ids are in the board. Failures are logged: the messages
  // are then stored again by a later run, which the board's versions make harmless.
  void mark_stored(const std::vector<std::string>& ids) const;

  // Rewrites the file with only its unstored messages, or removes it when there are none, so
  // that it does not grow with every message of a run; what cannot be read is set aside, and
  // when it cannot be, the file stays as it is. Reads the file in pieces: what it holds is held in
  // memory only as the ids of what was stored. Failures are logged.
  Compacted compact() const;

 private:
  std::filesystem::path path_;
};

}  // namespace welk_core::domain
