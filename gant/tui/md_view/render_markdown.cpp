#include "gant/tui/md_view/render_markdown.hpp"

#include "gant/tui/md_view/highlight_cache.hpp"
#include "gant/tui/md_view/markdown_events.hpp"
#include "gant/tui/md_view/md_log.hpp"
#include "gant/tui/md_view/text_writer.hpp"

namespace gant::tui::md_view {

StyledText render_markdown(std::string_view markdown) {
  // Per thread: a preview renders the text it shows again on every edit.
  thread_local HighlightCache highlight_cache;
  TextWriter writer(highlight_cache);
  md_log().debug("Running text writer");
  read_markdown_events(markdown, writer);
  highlight_cache.end_rendering();
  return writer.take_text();
}

}  // namespace gant::tui::md_view
