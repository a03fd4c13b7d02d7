#include "gant/tui/md_view/syntax_set.hpp"

#include <string>
#include <unordered_map>

#include <QString>
#include <QVector>

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

// Q_INIT_RESOURCE declares a global function: it must stand outside any namespace.
static void register_theme_resource() { Q_INIT_RESOURCE(gant_themes); }

namespace gant::tui::md_view {

namespace {

constexpr const char* kThemeName = "base16-ocean.dark";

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
  return pattern.startsWith(QStringLiteral("*.")) ? ascii_lower(pattern.mid(2)) : ascii_lower(pattern);
}

}  // namespace

struct SyntaxSet::Data {
  KSyntaxHighlighting::Repository repository;
  QVector<KSyntaxHighlighting::Definition> grammars;
  // Lower-cased extension or name -> the last grammar in set order that has it.
  std::unordered_map<std::string, int> by_extension;
  std::unordered_map<std::string, int> by_name;
  KSyntaxHighlighting::Theme theme;

  void index() {
    grammars = repository.definitions();
    for (int i = 0; i < grammars.size(); ++i) {
      for (const QString& pattern : grammars[i].extensions()) by_extension[extension_of(pattern)] = i;
      by_name[ascii_lower(grammars[i].name())] = i;
    }
    theme = repository.theme(QString::fromLatin1(kThemeName));
  }
};

SyntaxSet::SyntaxSet() : data_(std::make_unique<Data>()) {
  register_theme_resource();
  data_->index();
}

SyntaxSet::SyntaxSet(const std::filesystem::path& extra_grammars) : data_(std::make_unique<Data>()) {
  register_theme_resource();
  data_->repository.addCustomSearchPath(QString::fromStdString(extra_grammars.string()));
  data_->index();
}

SyntaxSet::~SyntaxSet() = default;

SyntaxSet& SyntaxSet::built_in() {
  // Never destroyed: Qt's own globals may already be gone when static destructors run at exit.
  static SyntaxSet* const set = new SyntaxSet();
  return *set;
}

std::unique_ptr<CodeHighlighter> SyntaxSet::highlighter_for(std::string_view token) {
  const std::string key = ascii_lower(token);
  auto found = data_->by_extension.find(key);
  if (found == data_->by_extension.end()) {
    found = data_->by_name.find(key);
    if (found == data_->by_name.end()) return nullptr;
  }
  std::unique_lock lock(highlighting_);
  return std::make_unique<CodeHighlighter>(data_->grammars[found->second], data_->theme, std::move(lock));
}

}  // namespace gant::tui::md_view
