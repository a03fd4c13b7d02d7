#include "gant/tui/md_view/render_markdown.hpp"

#include "gant/tui/md_view/markdown_events.hpp"
#include "gant/tui/md_view/md_log.hpp"
#include "gant/tui/md_view/text_writer.hpp"

namespace gant::tui::md_view {

StyledText render_markdown(std::string_view markdown) {
  TextWriter writer;
  md_log().debug("Running text writer");
  read_markdown_events(markdown, writer);
  return writer.take_text();
}

}  // namespace gant::tui::md_view
