// The code-highlighting library: KSyntaxHighlighting's grammars coloured by our theme. Only
// `gant_open_grammars` is exported; everything else stays inside.

#include <optional>
#include <string>
#include <unordered_map>

#include <QString>
#include <QStringView>
#include <QVector>

#include <utf8proc.h>
#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>

#include "gant/tui/md_view/highlighting_library.hpp"

// Q_INIT_RESOURCE declares a global function: it must stand outside any namespace.
static void register_theme_resource() { Q_INIT_RESOURCE(gant_themes); }

namespace gant::tui::md_view {

namespace {

constexpr const char* kThemeName = "base16-ocean.dark";

std::uint32_t to_rgb(QRgb color) { return static_cast<std::uint32_t>(color) & 0xFFFFFFu; }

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

struct Piece {
  int offset;  // UTF-16 units
  int length;
  QRgb color;
};

class Colorer final : public LineColorer, public KSyntaxHighlighting::AbstractHighlighter {
 public:
  Colorer(const KSyntaxHighlighting::Definition& grammar, const KSyntaxHighlighting::Theme& theme) {
    setDefinition(grammar);
    setTheme(theme);
    normal_color_ = theme.textColor(KSyntaxHighlighting::Theme::Normal);
  }

  bool color_line(std::string_view line, std::vector<ColoredRange>& out) override {
    out.clear();
    std::optional<Utf16Line> decoded;
    if (!is_ascii(line)) {
      decoded = to_utf16(line);
      if (!decoded) return false;
    }
    const QString text =
        decoded ? decoded->text : QString::fromLatin1(line.data(), static_cast<int>(line.size()));
    const std::vector<std::size_t>* offsets = decoded ? &decoded->byte_offsets : nullptr;
    pieces_.clear();
    state_ = highlightLine(QStringView(text), state_);

    const auto byte_at = [&](int utf16) -> std::size_t {
      return offsets ? (*offsets)[static_cast<std::size_t>(utf16)]
                     : static_cast<std::size_t>(utf16);
    };
    const auto add = [&](int from, int to, QRgb color) -> bool {
      if (from >= to) return true;
      const std::size_t begin = byte_at(from);
      const std::size_t end = byte_at(to);
      if (begin == std::string_view::npos || end == std::string_view::npos) return false;
      out.push_back({.begin = begin, .end = end, .rgb = to_rgb(color)});
      return true;
    };
    // Text the grammar gives no format to is drawn in the theme's normal colour.
    const int size = static_cast<int>(text.size());
    int covered = 0;
    for (const Piece& piece : pieces_) {
      if (piece.offset < covered || piece.length < 0 || piece.offset + piece.length > size)
        return false;
      if (!add(covered, piece.offset, normal_color_)) return false;
      if (!add(piece.offset, piece.offset + piece.length, piece.color)) return false;
      covered = piece.offset + piece.length;
    }
    return add(covered, size, normal_color_);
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

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_lower(const QString& text) { return ascii_lower(text.toStdString()); }

// A file pattern names an extension when it is "*.ext"; any other pattern is compared whole.
std::string extension_of(const QString& pattern) {
  return pattern.startsWith(QStringLiteral("*.")) ? ascii_lower(pattern.mid(2))
                                                  : ascii_lower(pattern);
}

class KSyntaxGrammars final : public Grammars {
 public:
  explicit KSyntaxGrammars(const char* extra_grammars) {
    register_theme_resource();
    if (extra_grammars != nullptr)
      repository_.addCustomSearchPath(QString::fromUtf8(extra_grammars));
    grammars_ = repository_.definitions();
    for (int i = 0; i < grammars_.size(); ++i) {
      for (const QString& pattern : grammars_[i].extensions())
        by_extension_[extension_of(pattern)] = i;
      by_name_[ascii_lower(grammars_[i].name())] = i;
    }
    theme_ = repository_.theme(QString::fromLatin1(kThemeName));
  }

  std::unique_ptr<LineColorer> colorer_for(std::string_view token) override {
    const std::string key = ascii_lower(token);
    auto found = by_extension_.find(key);
    if (found == by_extension_.end()) {
      found = by_name_.find(key);
      if (found == by_name_.end()) return nullptr;
    }
    return std::make_unique<Colorer>(grammars_[found->second], theme_);
  }

 private:
  KSyntaxHighlighting::Repository repository_;
  QVector<KSyntaxHighlighting::Definition> grammars_;
  // Lower-cased extension or name -> the last grammar in set order that has it.
  std::unordered_map<std::string, int> by_extension_;
  std::unordered_map<std::string, int> by_name_;
  KSyntaxHighlighting::Theme theme_;
};

}  // namespace

}  // namespace gant::tui::md_view

extern "C" __attribute__((visibility("default"))) gant::tui::md_view::Grammars* gant_open_grammars(
    const char* extra_grammars) {
  return new gant::tui::md_view::KSyntaxGrammars(extra_grammars);
}
