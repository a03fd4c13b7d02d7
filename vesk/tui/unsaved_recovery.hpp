#pragma once

// Writing that no save has stored, kept from being lost when the terminal goes away: the run
// keeps it ready after every round of input, and a signal that ends the run (a hang-up, a
// termination, an interrupt from outside) writes it to a file of its own in the recovery folder
// ("{title} {UTC time}.md", mode 0600) before the terminal is given back. The run tells at its
// start when the folder cannot be written, and the next run tells of the files written since a
// run last did.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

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

// Keeps the run's unsaved writing ready for write_recovery(). One at a time; nothing is kept
// once it is gone.
class UnsavedRecovery {
 public:
  // An empty folder keeps nothing (the configuration folder is unknown). The folder is made
  // (owner only) when missing, and tried whether a file can be written there.
  explicit UnsavedRecovery(std::filesystem::path folder);
  UnsavedRecovery(const UnsavedRecovery&) = delete;
  UnsavedRecovery& operator=(const UnsavedRecovery&) = delete;
  ~UnsavedRecovery();

  // Takes what the App holds now; the folder is made when there is something to keep.
  void keep(const app::App& app);

  // What the run tells at its start: that the folder cannot be written (logged too), else
  // "Unsaved text was recovered to {path}" (or "{n} unsaved texts were recovered to {folder}")
  // for the files written since the last notice; none when there are none. Each file is told of
  // once.
  std::optional<std::string> notice() const;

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
};

// Writes the writing kept last to a new file; nothing when none is kept. Async-signal-safe: a
// handler of a signal may call it, on any thread.
void write_recovery() noexcept;

}  // namespace vesk::tui
