#include "gant/tui/md_view/code_highlighter.hpp"

#include <QString>
#include <QStringView>

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>
#include <utf8proc.h>

namespace gant::tui::md_view {

namespace {

struct Piece {
  int offset;  // UTF-16 units
  int length;
  QRgb color;
};

TermColor rgb_color(QRgb color) {
  return TermColor::rgb(static_cast<std::uint8_t>(qRed(color)), static_cast<std::uint8_t>(qGreen(color)),
                        static_cast<std::uint8_t>(qBlue(color)));
}

// A non-ASCII line as UTF-16, with the byte offset in the UTF-8 line of every UTF-16 offset (npos
// inside a surrogate pair). Decoded here because QString::fromUtf8 drops a leading byte-order mark,
// which would shift every piece of the line against its bytes.
struct Utf16Line {
  QString text;
  std::vector<std::size_t> byte_offsets;
};

// Nothing when the line is not UTF-8.
std::optional<Utf16Line> to_utf16(std::string_view line) {
  Utf16Line out;
  out.text.reserve(static_cast<int>(line.size()));
  out.byte_offsets.reserve(line.size() + 1);
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(line.data());
  std::size_t at = 0;
  while (at < line.size()) {
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(p + at, static_cast<utf8proc_ssize_t>(line.size() - at), &cp);
    if (n <= 0) return std::nullopt;
    out.byte_offsets.push_back(at);
    const auto c = static_cast<uint>(cp);
    if (QChar::requiresSurrogates(c)) {
      out.text.append(QChar(QChar::highSurrogate(c)));
      out.text.append(QChar(QChar::lowSurrogate(c)));
      out.byte_offsets.push_back(std::string_view::npos);
    } else {
      out.text.append(QChar(static_cast<char16_t>(c)));
    }
    at += static_cast<std::size_t>(n);
  }
  out.byte_offsets.push_back(line.size());
  return out;
}

bool is_ascii(std::string_view line) {
  for (const char c : line) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

class CodeHighlighter::Engine final : public KSyntaxHighlighting::AbstractHighlighter {
 public:
  Engine(const KSyntaxHighlighting::Definition& grammar, const KSyntaxHighlighting::Theme& theme) {
    setDefinition(grammar);
    setTheme(theme);
    normal_color_ = theme.textColor(KSyntaxHighlighting::Theme::Normal);
  }

  std::optional<StyledLine> highlight(std::string_view line) {
    std::optional<Utf16Line> decoded;
    if (!is_ascii(line)) {
      decoded = to_utf16(line);
      if (!decoded) return std::nullopt;
    }
    const QString text = decoded ? decoded->text : QString::fromLatin1(line.data(), static_cast<int>(line.size()));
    const std::vector<std::size_t>* offsets = decoded ? &decoded->byte_offsets : nullptr;
    pieces_.clear();
    state_ = highlightLine(QStringView(text), state_);

    const auto byte_at = [&](int utf16) -> std::size_t {
      return offsets ? (*offsets)[static_cast<std::size_t>(utf16)] : static_cast<std::size_t>(utf16);
    };
    StyledLine out;
    out.spans.reserve(pieces_.size() + 1);
    const auto add = [&](int from, int to, QRgb color) -> bool {
      if (from >= to) return true;
      const std::size_t begin = byte_at(from);
      const std::size_t end = byte_at(to);
      if (begin == std::string_view::npos || end == std::string_view::npos) return false;
      out.spans.push_back({.content = std::string(line.substr(begin, end - begin)),
                           .style = TextStyle{.fg = rgb_color(color)}});
      return true;
    };
    // Text the grammar gives no format to is drawn in the theme's normal colour.
    const int size = static_cast<int>(text.size());
    int covered = 0;
    for (const Piece& piece : pieces_) {
      if (piece.offset < covered || piece.length < 0 || piece.offset + piece.length > size) return std::nullopt;
      if (!add(covered, piece.offset, normal_color_)) return std::nullopt;
      if (!add(piece.offset, piece.offset + piece.length, piece.color)) return std::nullopt;
      covered = piece.offset + piece.length;
    }
    if (!add(covered, size, normal_color_)) return std::nullopt;
    return out;
  }

 protected:
  void applyFormat(int offset, int length, const KSyntaxHighlighting::Format& format) override {
    if (length <= 0) return;
    // Only the theme's colours: grammars that hard-code their own would leave the palette.
    const QRgb color = format.isValid() ? theme().textColor(format.textStyle()) : normal_color_;
    pieces_.push_back({offset, length, color});
  }

 private:
  KSyntaxHighlighting::State state_;
  std::vector<Piece> pieces_;
  QRgb normal_color_ = 0;
};

CodeHighlighter::CodeHighlighter(const KSyntaxHighlighting::Definition& grammar,
                                 const KSyntaxHighlighting::Theme& theme, std::unique_lock<std::mutex> lock)
    : lock_(std::move(lock)), engine_(std::make_unique<Engine>(grammar, theme)) {}

CodeHighlighter::~CodeHighlighter() = default;

std::optional<StyledLine> CodeHighlighter::highlight_line(std::string_view line) { return engine_->highlight(line); }

std::vector<std::string_view> split_code_lines(std::string_view code) {
  std::vector<std::string_view> lines;
  while (!code.empty()) {
    const std::size_t end = code.find('\n');
    const std::size_t take = end == std::string_view::npos ? code.size() : end + 1;
    lines.push_back(code.substr(0, take));
    code.remove_prefix(take);
  }
  return lines;
}

namespace {

std::string_view without_line_ending(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

StyledLine plain_line(std::string_view line) {
  StyledLine out;
  if (!line.empty()) out.spans.push_back({.content = std::string(line)});
  return out;
}

}  // namespace

std::vector<StyledLine> highlight_code_lines(std::string_view code, CodeHighlighter& highlighter) {
  std::vector<StyledLine> out;
  for (const std::string_view source : split_code_lines(code)) {
    const std::string_view line = without_line_ending(source);
    if (line.size() > kMaxHighlightedLineBytes) {
      out.push_back(plain_line(line));
      continue;
    }
    std::optional<StyledLine> highlighted = highlighter.highlight_line(line);
    out.push_back(highlighted ? std::move(*highlighted) : plain_line(line));
  }
  return out;
}

std::vector<StyledLine> plain_code_lines(std::string_view code) {
  std::vector<StyledLine> out;
  for (const std::string_view source : split_code_lines(code)) out.push_back(plain_line(without_line_ending(source)));
  return out;
}

}  // namespace gant::tui::md_view
