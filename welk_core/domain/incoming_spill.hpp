#pragma once

// Received board-sync messages that the board did not take before the run ended: the broker
// counts them as delivered, so they are kept in a file beside the board until a later run
// stores them. The file needs no lock of the board; it is private to the user (0600) and
// always written whole, so a crash leaves the old one or the new one.

#include <filesystem>
#include <string>
#include <vector>

#include "welk_core/im_core/board_sync_message.hpp"

namespace welk_core::domain {

// "{board}.incoming", beside the board file.
std::filesystem::path incoming_spill_path(const std::string& board_path);

// The kept messages, oldest first; none without a file. A file that cannot be read is moved
// aside to "{file}.unreadable", logged, so that nothing overwrites it.
std::vector<im_core::ZavikMessage> read_incoming_spill(const std::filesystem::path& path);

// Makes the file hold exactly `messages`, or removes it when there are none. Failures are
// logged.
void write_incoming_spill(const std::filesystem::path& path,
                          const std::vector<im_core::ZavikMessage>& messages);

}  // namespace welk_core::domain
