// Markdown -> block-document JSON -> Markdown on a generated 1 MB text, against cmark-gfm's own
// parse and CommonMark render of the same text: the floor a converter on this parser can reach.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <fmt/core.h>

#include "bench/bench_result.hpp"
#include "vesk/content_utils/content.hpp"

namespace {

// Every block kind, nested lists, task items, inline marks, links, images, code with backquotes.
std::string generate_markdown(std::size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) {
    out += fmt::format("## Section {} with `code` and *emphasis*\n\n", i);
    out += fmt::format(
        "Paragraph {} has **strong text**, _emphasis_, a [link](https://example.com/{}) and an\n"
        "entity &amp; a soft break. Unicode: café, 日本語, 😀.\n\n",
        i, i);
    out +=
        "- first item\n- second item with `inline`\n  - nested child\n  - another child\n- "
        "third\n\n";
    out += "- [ ] open task\n- [x] finished task\n\n";
    out += fmt::format("{}. ordered one\n{}. ordered two\n\n", i % 9 + 1, i % 9 + 2);
    out += "> A quoted line\n> continues here.\n\n";
    out += "```cpp\nint main() {\n  return 0;  // ``` inside\n}\n```\n\n";
    out += "See ![diagram](img/diagram.png) for details.\n\n---\n\n";
  }
  return out;
}

struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

std::size_t cmark_round_trip(const std::string& markdown) {
  std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPT_VALIDATE_UTF8));
  cmark_parser_attach_syntax_extension(parser.get(), cmark_find_syntax_extension("tasklist"));
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  std::unique_ptr<cmark_node, NodeFree> root(cmark_parser_finish(parser.get()));
  char* rendered = cmark_render_commonmark(root.get(), CMARK_OPT_DEFAULT, 0);
  const std::size_t length = std::char_traits<char>::length(rendered);
  std::free(rendered);
  return length;
}

std::size_t our_round_trip(const std::string& markdown) {
  const std::string json = vesk::content_utils::markdown_to_document_json(std::nullopt, markdown);
  return vesk::content_utils::content_to_markdown(json).size();
}

// Processor time of the calling thread, so that other work on the machine weighs less.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <class F>
double seconds_of(const std::string& markdown, F convert) {
  const double start = thread_seconds();
  if (convert(markdown) == 0) std::abort();
  return thread_seconds() - start;
}

}  // namespace

int main() {
  cmark_gfm_core_extensions_ensure_registered();
  const std::string markdown = generate_markdown(1 << 20);
  // Rounds alternate so that both sides meet the same load on the machine; within a round one
  // side runs several times in a row, as a converter does in use. The best run of each counts.
  double floor_best = 1e9;
  double ours_best = 1e9;
  for (int round = 0; round < 4; ++round) {
    for (int run = 0; run < 4; ++run)
      floor_best = std::min(floor_best, seconds_of(markdown, cmark_round_trip));
    for (int run = 0; run < 4; ++run)
      ours_best = std::min(ours_best, seconds_of(markdown, our_round_trip));
  }
  const double floor = static_cast<double>(markdown.size()) / 1e6 / floor_best;
  const double ours = static_cast<double>(markdown.size()) / 1e6 / ours_best;
  fmt::print("convert_bench: {:.2f} MB of Markdown -> block-document JSON -> Markdown\n",
             markdown.size() / 1e6);
  fmt::print("  cmark-gfm parse + CommonMark render (floor): {:8.1f} MB/s\n", floor);
  fmt::print("  vesk conversion:                             {:8.1f} MB/s\n", ours);
  fmt::print("  ratio vesk / floor: {:.2f} (target at least 0.50)\n", ours / floor);
  bench_result("convert: Markdown round trip / cmark-gfm", fmt::format("{:.2f}x", ours / floor),
               ">= 0.5x", ours / floor >= 0.5);

  // A save that keeps the blocks the user left (one paragraph typed in the middle of the text),
  // against converting the same edited text afresh.
  const std::string stored = vesk::content_utils::markdown_to_document_json(std::nullopt, markdown);
  std::string edited = vesk::content_utils::content_to_markdown(stored);
  edited.insert(edited.find("\n\n", edited.size() / 2) + 2, "A paragraph typed in the middle.\n\n");
  const auto fresh = [](const std::string& text) {
    return vesk::content_utils::markdown_to_document_json(std::nullopt, text).size();
  };
  const auto keeping = [&](const std::string& text) {
    return vesk::content_utils::markdown_to_document_json(stored, text).size();
  };
  double fresh_best = 1e9;
  double keeping_best = 1e9;
  for (int round = 0; round < 4; ++round) {
    fresh_best = std::min(fresh_best, seconds_of(edited, fresh));
    keeping_best = std::min(keeping_best, seconds_of(edited, keeping));
  }
  fmt::print("  save keeping unchanged blocks: {:.1f} ms, converted afresh: {:.1f} ms\n",
             keeping_best * 1e3, fresh_best * 1e3);
  bench_result("convert: save keeping unchanged blocks / afresh",
               fmt::format("{:.2f}x", keeping_best / fresh_best), "<= 3x",
               keeping_best / fresh_best <= 3);
  return 0;
}
