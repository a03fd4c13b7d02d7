// Markdown -> block-document JSON -> Markdown on a generated 1 MB text, against cmark-gfm's own
// parse and CommonMark render of the same text: the floor a converter on this parser can reach.
// Then the save alone (Markdown -> JSON) against the parse alone, on the fuzz corpus and on one
// long line, how the save grows with the line and with a changelog, writing an item of many HTML
// blocks and a paragraph of many CR LF lines as Markdown, and the preview of that line redrawn per
// key.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <fmt/core.h>

#include "bench/bench_result.hpp"
#include "gant/tui/buffer.hpp"
#include "gant/tui/text_editor.hpp"
#include "vesk/content_utils/content.hpp"
#include "vesk/tui/app/versioned_editor.hpp"
#include "vesk/tui/ui/markdown_preview.hpp"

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

std::size_t parse_alone(const std::string& markdown) {
  std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPT_VALIDATE_UTF8));
  cmark_parser_attach_syntax_extension(parser.get(), cmark_find_syntax_extension("tasklist"));
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  std::unique_ptr<cmark_node, NodeFree> root(cmark_parser_finish(parser.get()));
  return root ? 1 : 0;
}

std::size_t save(const std::string& markdown) {
  return vesk::content_utils::markdown_to_document_json(std::nullopt, markdown).size();
}

// One paragraph line of inline markup, `size` bytes long. No links: with emphasis around them
// the parser alone takes time that grows with the square of the line.
std::string long_line(std::size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) {
    out += fmt::format("word{} *em* __init__ `code` &amp; <b>x</b> \\* ", i);
  }
  out.resize(size);
  return out;
}

// A changelog as projects keep one: a heading per release, and lists nested under its sections,
// each commit an item of links.
std::string changelog(std::size_t size) {
  std::string out = "# Changelog\n\n";
  for (int release = 0; out.size() < size; ++release) {
    out += fmt::format("## {}.{}.0 - 2024-{:02}-{:02}\n\n### Notable changes\n\n", release / 20,
                       release % 20, release % 12 + 1, release % 28 + 1);
    for (int note = 0; note < 6; ++note) {
      out += fmt::format("* **area{}**: a change worth noting in release {}\n", note, release);
      out += "  * what it means for you, with `code`\n    * and a detail under it\n";
    }
    out += "\n### Commits\n\n";
    for (int commit = 0; commit < 40; ++commit) {
      const int id = release * 40 + commit;
      out += fmt::format(
          "* \\[[`{:010x}`](https://example.com/commit/{:010x})] - **area{}**: fix a thing "
          "(Someone Else) [#{}](https://example.com/pull/{})\n",
          id * 7919, id * 7919, commit % 9, id, id);
    }
    out += '\n';
  }
  return out;
}

// The inputs the fuzz target keeps, which hold what other texts rarely do.
std::vector<std::string> fuzz_corpus() {
  std::vector<std::string> inputs;
  const char* source = std::getenv("VESK_SOURCE_DIR");
  const std::filesystem::path dir =
      std::filesystem::path(source ? source : ".") / "fuzz/corpus/markdown_document";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return inputs;
}

// One list item holding `blocks` HTML blocks, a comment on each line, as stored: every view of
// the item writes it as Markdown.
std::string item_of_html_blocks(int blocks) {
  std::string markdown = "- <!-- 0 -->\n";
  for (int i = 1; i < blocks; ++i) markdown += fmt::format("  <!-- {} -->\n", i);
  return vesk::content_utils::markdown_to_document_json(std::nullopt, markdown);
}

// A page of another program holding one paragraph of `lines` lines that end with CR LF.
std::string paragraph_of_crlf_lines(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "line\\r\\n";
  return R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":")" +
         text + R"("}]}}]}})";
}

std::size_t view(const std::string& stored) {
  return vesk::content_utils::content_to_markdown(stored).size();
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

  // The save against the parse alone, side by side: the fuzz corpus, one long line, and the line
  // twice as long.
  const std::vector<std::string> corpus = fuzz_corpus();
  const auto corpus_seconds = [&](auto convert) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
      const double start = thread_seconds();
      for (const std::string& input : corpus) convert(input);
      best = std::min(best, thread_seconds() - start);
    }
    return best;
  };
  const double corpus_parse = corpus_seconds(parse_alone);
  const double corpus_save = corpus_seconds(save);
  fmt::print("  save of the fuzz corpus ({} inputs): {:.1f} ms, parse alone {:.1f} ms\n",
             corpus.size(), corpus_save * 1e3, corpus_parse * 1e3);
  bench_result("convert: save / parse, fuzz corpus",
               fmt::format("{:.2f}x", corpus_save / corpus_parse), "<= 3x",
               !corpus.empty() && corpus_save <= 3 * corpus_parse);

  const std::string line = long_line(400'000);
  const std::string twice = long_line(800'000);
  double line_parse = 1e9;
  double line_save = 1e9;
  double twice_save = 1e9;
  for (int round = 0; round < 3; ++round) {
    line_parse = std::min(line_parse, seconds_of(line, parse_alone));
    line_save = std::min(line_save, seconds_of(line, save));
    twice_save = std::min(twice_save, seconds_of(twice, save));
  }
  fmt::print("  save of a 400 KB line: {:.1f} ms, parse alone {:.1f} ms; 800 KB: {:.1f} ms\n",
             line_save * 1e3, line_parse * 1e3, twice_save * 1e3);
  bench_result("convert: save / parse, 400 KB line", fmt::format("{:.2f}x", line_save / line_parse),
               "<= 3x", line_save <= 3 * line_parse);
  bench_result("convert: save of 800 KB / 400 KB line",
               fmt::format("{:.2f}x", twice_save / line_save), "<= 2.4x",
               twice_save <= 2.4 * line_save);

  // Saving the largest changelog-like text, and the same text eight times over.
  const std::string log = changelog(2 << 20);
  std::string log_8 = log;
  for (int copy = 1; copy < 8; ++copy) log_8 += log;
  double log_save = 1e9;
  double log_8_save = 1e9;
  for (int round = 0; round < 5; ++round) {
    log_save = std::min(log_save, seconds_of(log, save));
    log_8_save = std::min(log_8_save, seconds_of(log_8, save));
  }
  fmt::print("  save of a {:.1f} MB changelog: {:.1f} ms; 8 times over: {:.1f} ms\n",
             log.size() / 1e6, log_save * 1e3, log_8_save * 1e3);
  bench_result("convert: save of a changelog 8 times over / once",
               fmt::format("{:.2f}x", log_8_save / log_save), "<= 9x", log_8_save <= 9 * log_save);

  // Writing an item of many HTML blocks as Markdown, and one of twice as many.
  const std::string item = item_of_html_blocks(2000);
  const std::string item_twice = item_of_html_blocks(4000);
  double item_view = 1e9;
  double item_twice_view = 1e9;
  for (int round = 0; round < 3; ++round) {
    item_view = std::min(item_view, seconds_of(item, view));
    item_twice_view = std::min(item_twice_view, seconds_of(item_twice, view));
  }
  fmt::print("  an item of 2,000 HTML blocks written as Markdown: {:.1f} ms; 4,000: {:.1f} ms\n",
             item_view * 1e3, item_twice_view * 1e3);
  bench_result("convert: item of 4,000 / 2,000 HTML blocks written",
               fmt::format("{:.2f}x", item_twice_view / item_view), "<= 2.4x",
               item_twice_view <= 2.4 * item_view);

  const std::string crlf = paragraph_of_crlf_lines(100'000);
  const std::string crlf_twice = paragraph_of_crlf_lines(200'000);
  double crlf_view = 1e9;
  double crlf_twice_view = 1e9;
  for (int round = 0; round < 3; ++round) {
    crlf_view = std::min(crlf_view, seconds_of(crlf, view));
    crlf_twice_view = std::min(crlf_twice_view, seconds_of(crlf_twice, view));
  }
  fmt::print(
      "  a paragraph of 100,000 CR LF lines written as Markdown: {:.1f} ms; 200,000: {:.1f} ms\n",
      crlf_view * 1e3, crlf_twice_view * 1e3);
  bench_result("convert: paragraph of 200,000 / 100,000 CR LF lines written",
               fmt::format("{:.2f}x", crlf_twice_view / crlf_view), "<= 2.4x",
               crlf_twice_view <= 2.4 * crlf_view);

  // The preview beside the editor, redrawn after each key typed at the line's end.
  vesk::tui::app::VersionedEditor editor(gant::tui::TextEditor{std::vector<std::string>{line}});
  editor.move_cursor({0, line.size()});
  const gant::tui::Rect area{0, 0, 100, 40};
  double slowest_key = 0;
  for (int key = 0; key < 8; ++key) {
    editor.insert_text("x");
    gant::tui::Buffer buf(area);
    const auto start = std::chrono::steady_clock::now();
    vesk::tui::ui::draw_markdown_preview(buf, area, " Preview ", editor, 0);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (key > 0) slowest_key = std::max(slowest_key, took.count());  // the first one is cold
  }
  fmt::print("  preview of a 400 KB line: {:.1f} ms a key at most\n", slowest_key);
  bench_result("convert: preview of a 400 KB line, a key", fmt::format("{:.1f} ms", slowest_key),
               "< 50 ms", slowest_key < 50);
  return 0;
}
