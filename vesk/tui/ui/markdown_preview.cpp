#include "vesk/tui/ui/markdown_preview.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gant/tui/block.hpp"
#include "gant/tui/md_view/render_markdown.hpp"
#include "gant/tui/paragraph.hpp"
#include "vesk/tui/app/app.hpp"
#include "vesk/tui/app/versioned_editor.hpp"
#include "vesk/tui/ui/palette.hpp"

namespace vesk::tui::ui {

std::uint16_t follow_cursor_scroll(std::uint16_t stored, std::uint16_t preview_height,
                                   std::size_t line_count, std::size_t cursor_row) {
  if (preview_height == 0) return 0;
  const std::size_t total = std::max<std::size_t>(line_count, 1);
  const std::size_t h = std::min<std::size_t>(total, preview_height);
  std::size_t s = stored;
  if (cursor_row < s)
    s = cursor_row;
  else if (cursor_row >= s + h)
    s = cursor_row - h + 1;
  if (s + h > total) s = total - h;
  return static_cast<std::uint16_t>(std::min<std::size_t>(s, UINT16_MAX));
}

namespace {

using gant::tui::StyledLine;
using gant::tui::StyledText;

constexpr gant::tui::Wrap preview_wrap{.trim =
                                           false};  // code and nested lists keep their indentation
// Parts are at least this long, so a large text has a few hundred of them.
constexpr std::size_t part_bytes = 4096;

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::size_t indent(std::string_view line) {
  const std::size_t at = line.find_first_not_of(' ');
  return at == std::string_view::npos ? line.size() : at;
}

// A list item's marker at the line's start: "-", "+" or "*", or up to nine digits and "." or ")",
// then the line's end or a blank.
bool starts_list_item(std::string_view line) {
  std::size_t at = 0;
  if (!line.empty() && (line[0] == '-' || line[0] == '+' || line[0] == '*')) {
    at = 1;
  } else {
    while (at < line.size() && at < 9 && line[at] >= '0' && line[at] <= '9') ++at;
    if (at == 0 || at >= line.size() || (line[at] != '.' && line[at] != ')')) return false;
    ++at;
  }
  return at == line.size() || line[at] == ' ' || line[at] == '\t';
}

// The run of ` or ~ (three or more) a code fence at the line's start opens or closes with.
std::string_view fence_of(std::string_view line) {
  if (line.size() < 3 || (line[0] != '`' && line[0] != '~')) return {};
  const std::size_t length = std::min(line.find_first_not_of(line[0]), line.size());
  return length >= 3 ? line.substr(0, length) : std::string_view();
}

// Whether the Markdown may be rendered in parts at all: a definition of a link reference or a
// footnote changes text anywhere, an HTML block may run over blank lines, and a fence that does
// not start at the line's start may be inside a list item, whose end the parts do not follow.
bool renders_in_parts(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::size_t at = indent(line);
    if (at > 3 || at == line.size()) continue;
    const std::string_view text = std::string_view(line).substr(at);
    if (text.starts_with('<')) return false;
    if (text.starts_with('[') && text.find("]:") != std::string_view::npos) return false;
    if (at > 0 && !fence_of(text).empty()) return false;
  }
  return true;
}

// The text cut before lines where a new top-level block starts after a blank line and nothing
// open runs on (a fenced code block, a list that a next item would continue): there its
// rendering is the rendering of each part, one empty line between them. Parts of at least
// part_bytes, but the last.
std::vector<std::string> markdown_parts(const std::vector<std::string>& lines) {
  std::vector<std::string> parts(1);
  const bool cut = renders_in_parts(lines);
  std::string_view open_fence;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (cut && open_fence.empty() && parts.back().size() >= part_bytes && i > 0 &&
        blank(lines[i - 1]) && !blank(line) && line[0] != ' ' && line[0] != '\t' &&
        !starts_list_item(line)) {
      parts.emplace_back();
    }
    const std::string_view fence = fence_of(line);
    if (open_fence.empty()) {
      open_fence = fence;
    } else if (!fence.empty() && fence[0] == open_fence[0] && fence.size() >= open_fence.size() &&
               blank(std::string_view(line).substr(fence.size()))) {
      open_fence = {};
    }
    parts.back() += line;
    parts.back() += '\n';
  }
  return parts;
}

// One part rendered, with the rows it takes at the last width asked for.
struct RenderedPart {
  StyledText text;
  std::uint16_t width = 0;
  std::size_t rows = 0;

  std::size_t rows_at(std::uint16_t at) {
    if (at != width || rows == 0) {
      width = at;
      const std::size_t none_left = SIZE_MAX;
      rows = none_left -
             gant::tui::wrapped_scroll_start(text.lines, at, preview_wrap, none_left).rows_above;
    }
    return rows;
  }
};

// The rendering of the last text shown, kept per text version. On a new version only the parts
// not rendered before are rendered; parts the text no longer has are dropped.
class RenderedPreview {
 public:
  void update(const app::VersionedEditor& editor) {
    if (editor.version() == version_ && !shown_.empty()) return;
    version_ = editor.version();
    std::unordered_map<std::string, RenderedPart> kept;
    shown_.clear();
    for (std::string& source : markdown_parts(editor.lines())) {
      auto [entry, added] = kept.try_emplace(std::move(source));
      if (added) {
        const auto old = parts_.find(entry->first);
        entry->second =
            old != parts_.end()
                ? std::move(old->second)
                : RenderedPart{.text = gant::tui::md_view::render_markdown(entry->first)};
      }
      if (!entry->second.text.lines.empty()) shown_.push_back(&entry->second);
    }
    parts_ = std::move(kept);
    if (shown_.empty()) shown_.push_back(&empty_);
  }

  // The lines a paragraph of `width` and `height` shows scrolled by `scroll` rows, with the
  // scroll left within the first of them; kept, as laying out the lines above the view is not free.
  const StyledText& window(std::uint16_t width, std::uint16_t height, std::size_t scroll) {
    const WindowKey key{version_, width, height, scroll};
    if (key != window_key_) {
      window_key_ = key;
      window_ = make_window(width, height, scroll);
    }
    return window_;
  }

  std::size_t scroll_in_window() const { return scroll_; }

 private:
  struct WindowKey {
    std::uint64_t version = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::size_t scroll = 0;
    friend bool operator==(const WindowKey&, const WindowKey&) = default;
  };

  StyledText make_window(std::uint16_t width, std::uint16_t height, std::size_t scroll) {
    StyledText view{.style = shown_.front()->text.style,
                    .alignment = shown_.front()->text.alignment};
    std::size_t part = 0;
    // Parts wholly above the view, each with the empty line after it.
    while (part + 1 < shown_.size() && shown_[part]->rows_at(width) + 1 <= scroll) {
      scroll -= shown_[part]->rows_at(width) + 1;
      ++part;
    }
    const auto start =
        gant::tui::wrapped_scroll_start(shown_[part]->text.lines, width, preview_wrap, scroll);
    std::size_t line = start.line;
    std::size_t rows_above = start.rows_above;
    bool empty_line_due = false;
    if (line == shown_[part]->text.lines.size() && part + 1 < shown_.size()) {
      // The view starts on the empty line after the part.
      rows_above = 0;
      ++part;
      line = 0;
      empty_line_due = true;
    }
    for (; part < shown_.size(); ++part, line = 0, empty_line_due = true) {
      if (empty_line_due && view.lines.size() < height) view.lines.emplace_back();
      const auto& lines = shown_[part]->text.lines;
      for (; line < lines.size() && view.lines.size() < height; ++line)
        view.lines.push_back(lines[line]);
      if (view.lines.size() >= height) break;
    }
    scroll_ = rows_above;
    return view;
  }

  std::uint64_t version_ = 0;
  std::unordered_map<std::string, RenderedPart> parts_;
  std::vector<RenderedPart*> shown_;  // into parts_, in order; never empty once updated
  RenderedPart empty_;
  WindowKey window_key_;
  StyledText window_;
  std::size_t scroll_ = 0;
};

}  // namespace

void draw_markdown_preview(gant::tui::Buffer& buf, const gant::tui::Rect& area,
                           std::string_view caption, const app::VersionedEditor& editor,
                           std::uint16_t scroll) {
  gant::tui::Block box;
  box.borders = gant::tui::Borders::All;
  box.border_style = fg(palette::info);
  box.title = {{{std::string(caption), fg(palette::info)}}};
  box.style = {.bg = palette::reset};
  const gant::tui::Rect inner = box.inner(area);
  thread_local RenderedPreview rendered;
  rendered.update(editor);
  gant::tui::Paragraph preview;
  preview.wrap = preview_wrap;
  // The paragraph gets only the lines in view: from the first the scroll reaches, and no more
  // than the height, as every line takes at least one row.
  preview.text = rendered.window(inner.intersection(buf.area()).width, inner.height, scroll);
  preview.scroll = static_cast<std::uint16_t>(rendered.scroll_in_window());
  box.render(area, buf);
  preview.render(inner, buf);
}

}  // namespace vesk::tui::ui
