// Markdown -> styled terminal lines on a generated 100 KB note (headings, lists, 20 code blocks,
// 10 tables), warm, against Debian's python3-rich rendering the same text to a 100-column console,
// and against cmark-gfm parsing the text alone (the floor any renderer on this parser pays).

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <fmt/core.h>
#include <unistd.h>

#include "bench/bench_result.hpp"
#include "gant/tui/md_view/render_markdown.hpp"

namespace {

// generate_note appends prose until each section reaches its cumulative boundary, so the note ends
// at or just above this size. With 20 sections the share is exactly 102400 / 20 = 5120 bytes.
constexpr std::size_t kNoteSize = 100 * 1024;
// This is also the section count, one code block per section. kTables must divide it, because
// kCodeBlocks / kTables is the table stride: 20 / 10 = 2 puts tables on sections 0, 2, ..., 18,
// which is 10 tables.
constexpr int kCodeBlocks = 20;
constexpr int kTables = 10;

// Section i takes block i % 4, so each of these four fenced blocks appears five times across the
// 20 sections.
const std::array<const char*, 4> kCode = {
    "```python\n"
    "import os\n"
    "\n"
    "class Store:\n"
    "    \"\"\"Keeps items by id.\"\"\"\n"
    "    def __init__(self, path: str) -> None:\n"
    "        self.path = os.path.expanduser(path)  # home-relative\n"
    "        self.items = {}\n"
    "\n"
    "    def add(self, key, value=0x1F):\n"
    "        if key in self.items:\n"
    "            raise KeyError(f\"duplicate {key!r}\")\n"
    "        self.items[key] = value * 2.5\n"
    "        return len(self.items)\n"
    "```\n\n",
    "```rust\n"
    "use std::collections::HashMap;\n"
    "\n"
    "/// Counts words in a text.\n"
    "fn count(text: &str) -> HashMap<&str, usize> {\n"
    "    let mut out = HashMap::new();\n"
    "    for word in text.split_whitespace() {\n"
    "        *out.entry(word).or_insert(0) += 1; // tally\n"
    "    }\n"
    "    out\n"
    "}\n"
    "\n"
    "fn main() {\n"
    "    println!(\"{:?}\", count(\"a b a\"));\n"
    "}\n"
    "```\n\n",
    "```cpp\n"
    "#include <vector>\n"
    "\n"
    "template <class T>\n"
    "T sum(const std::vector<T>& values) {\n"
    "  T total{};\n"
    "  for (const T& v : values) total += v;  // plain loop\n"
    "  return total;\n"
    "}\n"
    "\n"
    "int main() { return sum<int>({1, 2, 3}) == 6 ? 0 : 1; }\n"
    "```\n\n",
    "```js\n"
    "const items = [1, 2, 3];\n"
    "function double(x) {\n"
    "  return x * 2; // twice\n"
    "}\n"
    "console.log(items.map(double).join(', '));\n"
    "export default { items, double };\n"
    "```\n\n",
};

// The alignment row sets the four columns to left, right, center and default. For n = 4 and row =
// 2 the row reads "item 4-2", count 2 * 17 + 4 = 38 and ratio 2 / 7.0 = 0.29. Odd rows put
// non-ASCII text in the notes.
std::string table(int n) {
  std::string out = "| Name | Count | Ratio | Notes |\n|:-----|------:|:-----:|-------|\n";
  for (int row = 0; row < 6; ++row) {
    out += fmt::format("| item {}-{} | {} | {:.2f} | **bold** and `code` {} |\n", n, row,
                       row * 17 + n, row / 7.0, row % 2 ? "\u65E5\u672C" : "plain");
  }
  // The trailing blank line ends the table, so the prose that follows is not read as another row.
  return out + "\n";
}

// Section and part go into the text and the link, so no two blocks are identical. Each block
// covers inline styles, a soft break, a nested list, an ordered list, a task list and a quote.
std::string prose(int section, int part) {
  return fmt::format(
      "Paragraph {}.{} has **strong text**, *emphasis*, ~~struck~~ words, `inline code` and a\n"
      "[link](https://example.com/{}/{}) that runs over a soft break. Unicode: caf\u00E9, "
      "\u65E5\u672C\u8A9E.\n\n"
      "- first item with *style*\n- second item\n  - nested child {}\n  - another child\n- third "
      "item\n\n"
      "1. one\n1. two\n1. three\n\n"
      "- [ ] open task\n- [x] finished task\n\n"
      "> A quoted line\n> that continues.\n\n",
      section, part, section, part, part);
}

// 20 sections of equal share, each with a code block and every second one with a table.
std::string generate_note() {
  // end is cumulative, so a section that overshoots its boundary leaves less room for the next
  // one. If a section's fixed content already passes end, the loop at the bottom adds no extra
  // prose.
  const std::size_t share = kNoteSize / kCodeBlocks;
  std::string out;
  for (int section = 0; section < kCodeBlocks; ++section) {
    const std::size_t end = share * static_cast<std::size_t>(section + 1);
    out += fmt::format("## Section {}\n\n", section);
    out += prose(section, 0);
    out += kCode[static_cast<std::size_t>(section) % kCode.size()];
    if (section % (kCodeBlocks / kTables) == 0) out += table(section);
    // part starts at 1 because part 0 was appended above.
    for (int part = 1; out.size() < end; ++part) out += prose(section, part);
  }
  return out;
}

// These deleters let unique_ptr free the parser and the tree on every return path.
struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

// The table, strikethrough and tasklist extensions are looked up by name. That lookup works only
// after main has registered the core extensions, which it does first. The function returns 1 when
// a tree came back, so the sink stays nonzero.
std::size_t parse_only(const std::string& markdown) {
  std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPT_VALIDATE_UTF8));
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    cmark_parser_attach_syntax_extension(parser.get(), cmark_find_syntax_extension(name));
  }
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  std::unique_ptr<cmark_node, NodeFree> root(cmark_parser_finish(parser.get()));
  return root ? 1 : 0;
}

// The line count serves as the sink value, so the render result is used.
std::size_t render(const std::string& markdown) {
  return gant::tui::md_view::render_markdown(markdown).lines.size();
}

// Best of several warm runs, in milliseconds.
template <class F>
double best_ms(const std::string& markdown, int runs, F work) {
  std::size_t sink = work(markdown);  // warm-up: loads grammars and theme
  // The sentinel of 1e9 ms is replaced by the first real run.
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    sink += work(markdown);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  // sink adds up every run's result. It is zero only if the work returned nothing on every run,
  // and then no time is reported for it.
  if (sink == 0) std::abort();
  return best;
}

// The same text rendered by rich in this run; best of several warm runs, in milliseconds.
constexpr const char* kRichScript = R"(
import io, sys, time
from rich.console import Console
from rich.markdown import Markdown
text = open(sys.argv[1], encoding="utf-8").read()
def render():
    console = Console(width=100, file=io.StringIO(), force_terminal=True, color_system="truecolor")
    console.print(Markdown(text))
render()
best = min((lambda s: (render(), time.perf_counter() - s)[1])(time.perf_counter()) for _ in range(5))
print(best * 1000.0)
)";

// The script reads the note path from argv and prints its best time over five warm renders. Both
// temp files are named by the process id and removed whether or not the run worked.
double rich_ms(const std::string& markdown) {
  const std::filesystem::path note =
      std::filesystem::temp_directory_path() / fmt::format("render_bench_{}.md", ::getpid());
  // Binary mode writes the note's bytes unchanged.
  std::ofstream(note, std::ios::binary) << markdown;
  const std::filesystem::path script =
      std::filesystem::temp_directory_path() / fmt::format("render_bench_{}.py", ::getpid());
  std::ofstream(script) << kRichScript;
  const std::string command =
      fmt::format("/usr/bin/python3 '{}' '{}'", script.string(), note.string());
  double ms = -1;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    // If python3 or rich fails, nothing numeric reaches stdout, so ms stays at -1, which main
    // reads as "unavailable".
    if (std::fscanf(pipe, "%lf", &ms) != 1) ms = -1;
    ::pclose(pipe);
  }
  std::filesystem::remove(note);
  std::filesystem::remove(script);
  return ms;
}

}  // namespace

int main() {
  // Registration must come before the first parse_only call, which looks the extensions up.
  cmark_gfm_core_extensions_ensure_registered();
  const std::string markdown = generate_note();
  const double floor = best_ms(markdown, 50, parse_only);
  const double ours = best_ms(markdown, 50, render);
  const double rich = rich_ms(markdown);

  fmt::print(
      "render_bench: {:.1f} KB note, {} code blocks, {} tables -> styled lines (warm, best run)\n",
      markdown.size() / 1024.0, kCodeBlocks, kTables);
  fmt::print("  cmark-gfm parse alone (floor): {:9.2f} ms\n", floor);
  fmt::print("  vesk render_markdown:          {:9.2f} ms   {:.2f}x the floor (target at most 5)\n",
             ours, ours / floor);
  bench_result("render: render_markdown / cmark-gfm parse", fmt::format("{:.2f}x", ours / floor),
               "<= 5x", ours / floor <= 5);
  // A missing rich counts as a failed result. The parse ratio above has already been printed and
  // recorded, and the program exits with 1.
  if (rich < 0) {
    fmt::print("  python3-rich:                  unavailable (make bench installs it)\n");
    bench_result("render: python3-rich / render_markdown", "not measured", ">= 10x", false);
    return 1;
  }
  fmt::print(
      "  python3-rich, 100 columns:     {:9.2f} ms   vesk is {:.1f}x faster (target at least 10)\n",
      rich, rich / ours);
  bench_result("render: python3-rich / render_markdown", fmt::format("{:.1f}x", rich / ours),
               ">= 10x", rich / ours >= 10);
  return 0;
}
