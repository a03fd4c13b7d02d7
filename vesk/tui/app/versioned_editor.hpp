#pragma once

// A text editor that counts the changes of its text, so that what is made from a large text
// (its soft wrap, its rendered preview, whether it differs from the stored item) is made again
// only after the text changed rather than on every frame.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gant/tui/key_event.hpp"
#include "gant/tui/text_editor.hpp"

namespace vesk::tui::app {

class VersionedEditor {
 public:
  VersionedEditor() = default;
  VersionedEditor(gant::tui::TextEditor editor)
      : editor_(std::move(editor)) {}  // NOLINT: as the editor

  // A new text, which can be edited.
  VersionedEditor& operator=(gant::tui::TextEditor editor) {
    editor_ = std::move(editor);
    version_ = next_version();
    read_only_ = false;
    return *this;
  }

  // As TextEditor::input and insert_text; a read-only text takes only the keys that move the
  // cursor.
  bool input(const gant::tui::KeyEvent& key) {
    if (!read_only_) return changed(editor_.input(key));
    editor_.navigate(key);
    return false;
  }
  bool insert_text(std::string_view text) {
    return !read_only_ && changed(editor_.insert_text(text));
  }

  void set_read_only(bool read_only) { read_only_ = read_only; }
  bool read_only() const { return read_only_; }

  void move_cursor(gant::tui::TextPosition to) { editor_.move_cursor(to); }
  void set_cursor_line_style(const gant::tui::TextStyle& style) {
    editor_.set_cursor_line_style(style);
  }

  const gant::tui::TextEditor& editor() const { return editor_; }
  operator const gant::tui::TextEditor&() const { return editor_; }  // NOLINT: read as the editor
  const std::vector<std::string>& lines() const { return editor_.lines(); }
  gant::tui::TextPosition cursor() const { return editor_.cursor(); }

  // Differs from every version this process gave any editor before, so one cache can serve
  // several editors.
  std::uint64_t version() const { return version_; }

 private:
  static std::uint64_t next_version() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
  }
  bool changed(bool text_changed) {
    if (text_changed) version_ = next_version();
    return text_changed;
  }

  gant::tui::TextEditor editor_;
  std::uint64_t version_ = next_version();
  bool read_only_ = false;
};

}  // namespace vesk::tui::app
