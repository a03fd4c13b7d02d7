#include "gant/tui/md_view/highlighting_library.hpp"

#include <dlfcn.h>

#include "gant/tui/md_view/md_log.hpp"

namespace gant::tui::md_view {

namespace {

// The entry point, or null when the library cannot be loaded. Loaded once and never unloaded:
// the built-in grammars and Qt's globals live until the process ends.
OpenGrammars* entry_point() {
  static OpenGrammars* const entry = []() -> OpenGrammars* {
    void* library = dlopen(kHighlightingLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      md_log().error("Cannot load the code-highlighting library: {}", dlerror());
      return nullptr;
    }
    auto* found = reinterpret_cast<OpenGrammars*>(dlsym(library, kOpenGrammarsSymbol));
    if (found == nullptr)
      md_log().error("The code-highlighting library has no {}", kOpenGrammarsSymbol);
    return found;
  }();
  return entry;
}

}  // namespace

std::unique_ptr<Grammars> open_grammars(const char* extra_grammars) {
  OpenGrammars* entry = entry_point();
  return std::unique_ptr<Grammars>(entry != nullptr ? entry(extra_grammars) : nullptr);
}

}  // namespace gant::tui::md_view
