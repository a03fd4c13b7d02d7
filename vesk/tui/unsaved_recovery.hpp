#pragma once

// Writing that no save has stored, kept from being lost when the run ends another way than by
// the user's quit (the terminal closed or gone, a hang-up, a termination, an interrupt from
// outside): the run keeps it ready after every round of input, and its end writes it to a file
// of its own in the recovery folder ("{title}_{UTC time}.md", mode 0600) before anything else.
// The run tells at its start when the folder cannot be written, and the next run tells of the
// files written since a run last did.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vesk/tui/app/app.hpp"

namespace vesk::tui {

// The unsaved writing of a run: whose title goes into the file name, and the text to keep (the
// title's text, an empty line, then the content's).
struct UnsavedWriting {
  std::string title;
  std::string text;

  friend bool operator==(const UnsavedWriting&, const UnsavedWriting&) = default;
};

// What content writing or an editor popup holds that no save has stored: a changed content, a
// changed title in the edit popup, any text in the new-item popup. None elsewhere.
std::optional<UnsavedWriting> unsaved_writing(const app::App& app);

// Keeps the run's unsaved writing ready, and writes it when the run ends without a save.
class UnsavedRecovery {
 public:
  // An empty folder keeps nothing (the configuration folder is unknown). The folder is made
  // (owner only) when missing, and tried whether a file can be written there.
  explicit UnsavedRecovery(std::filesystem::path folder);
  UnsavedRecovery(const UnsavedRecovery&) = delete;
  UnsavedRecovery& operator=(const UnsavedRecovery&) = delete;

  // Takes what the App holds now.
  void keep(const app::App& app);

  // Writes the writing kept last to a new file, whole or not at all; nothing when none is kept,
  // and nothing on a second call: one ending writes one file.
  void write();

  // What the run tells at its start: that the folder cannot be written (logged too), else
  // "Unsaved text was recovered to {path}" (or "{n} unsaved texts were recovered to {folder}")
  // for the files not yet told of; none when there are none. A path that would not fit in the
  // status line of a terminal 120 columns wide is given as its file name alone.
  std::optional<std::string> notice();
  // The files of the last notice were told of: no later notice names them.
  void told();

 private:
  // What the writing kept ready was made from.
  struct Kept {
    std::string title;
    std::uint64_t content_version = 0;
    bool operator==(const Kept&) const = default;
  };

  std::filesystem::path folder_;
  std::optional<std::string> unwritable_;  // why nothing can be written to the folder
  std::optional<Kept> kept_;
  std::string kept_text_;
  bool written_ = false;
  std::vector<std::string> noticed_;  // the file names the last notice named
};

}  // namespace vesk::tui
