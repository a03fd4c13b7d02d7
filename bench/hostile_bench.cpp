// Hostile inputs: every shape that once cost time or memory far out of proportion to its size,
// at 10, 20 and 40 KB. Each measurement runs in a child process of its own, so its peak resident
// memory is its own; the baseline is the same child doing nothing. Printed per shape: time and
// peak memory at each size, and the growth from 10 to 40 KB (linear growth is 4x).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/bench_result.hpp"
#include "gant/tui/md_view/hostile_markdown_test_support.hpp"
#include "gant/tui/md_view/render_markdown.hpp"
#include "vesk/config/config.hpp"
#include "vesk/content_utils/content.hpp"
#include "vesk/content_utils/strip_markdown.hpp"
#include "welk_core/api/http_client.hpp"
#include "welk_core/api/http_server_test_support.hpp"
#include "welk_core/prose/document_to_markdown.hpp"
#include "welk_core/prose/markdown_to_document.hpp"
#include "welk_core/util/atomic_file.hpp"

namespace {

namespace md = gant::tui::md_view;

// Growth is printed as the last size over the first, so a shape whose cost grows linearly shows
// 4x; the memory target is checked only at the last size.
constexpr std::size_t kSizes[] = {10 << 10, 20 << 10, 40 << 10};
constexpr double kMemoryTargetMb = 100;

struct Shape {
  const char* name;
  // Called once per size, each time inside a fresh child process, so nothing it allocates or
  // caches carries over to the next size.
  std::function<void(std::size_t)> run;  // the work on an input of about that many bytes
};

// A crashed result keeps whatever time and memory were read; when the pipe cannot be made, both
// stay zero.
struct Measured {
  double ms = 0;
  double peak_mb = 0;
  bool crashed = false;
};

// Runs `work` in a child process; its time comes back through a pipe, its peak memory from wait4.
Measured measure(const std::function<void()>& work) {
  int pipe_fds[2];
  // Without a pipe the time could not come back, so the shape is reported as crashed without
  // forking.
  if (::pipe(pipe_fds) != 0) return {0, 0, true};
  const pid_t pid = ::fork();
  // In the child, the clock brackets only the work, not the fork. The time goes back as the raw
  // bytes of a double, and _exit skips destructors and exit handlers of the state copied from the
  // parent.
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const auto start = std::chrono::steady_clock::now();
    work();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    (void)!::write(pipe_fds[1], &ms, sizeof ms);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  Measured out;
  // The parent closed its write end first, so a child that dies before writing gives end of file
  // here instead of a blocked read, and counts as crashed.
  if (::read(pipe_fds[0], &out.ms, sizeof out.ms) != sizeof out.ms) out.crashed = true;
  ::close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  // A clean read is not enough: a child that wrote its time but then exited abnormally or with a
  // nonzero status is still crashed.
  out.crashed = out.crashed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MB. It includes what the child
  // inherited from the parent, which is why a baseline child is measured.
  out.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return out;
}

// Only whole pieces are appended, and only while they fit, so the result ends short of `size` by
// less than one piece: size 10 with piece "abc" gives 9 bytes.
std::string repeated_to(std::size_t size, std::string_view piece, std::string out = {}) {
  while (out.size() + piece.size() <= size) out += piece;
  return out;
}

// A table header of dotted keys of 256 parts, each holding the next inline table.
std::string nested_config(std::size_t size) {
  // The key ends up as 256 parts, "k" plus 255 of ".k", which is 511 bytes.
  std::string key = "k";
  for (int i = 1; i < 256; ++i) key += ".k";
  std::string out = "[" + key + "]\nx = ";
  std::size_t levels = 0;
  // Each level adds the key plus 4 bytes. The loop stops before a further level, the closing
  // braces already owed and the tail would reach `size`.
  for (; out.size() + key.size() + 6 + 2 * levels < size; ++levels) out += "{" + key + " = ";
  return out + "1" + std::string(levels, '}') + "\n";
}

std::string code_block(std::size_t size, std::string_view language, std::string_view line) {
  std::string out = "before\n```" + std::string(language) + "\n";
  // The 16 bytes held back leave room for the closing fence and "after" appended below.
  out = repeated_to(size - 16, line, std::move(out));
  return out + "\n```\nafter";
}

std::string emoji_table(std::size_t size) {
  // A family emoji: three people joined by zero-width joiners, one grapheme of several code
  // points.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  return repeated_to(size, "| " + family + " | " + family + family + " |\n",
                     "| a | b |\n|---|---|\n");
}

const std::filesystem::path& scratch() {
  // Static, so the path is fixed by the parent's process id at first use in main, and every forked
  // child sees the same directory.
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / fmt::format("hostile_bench_{}", ::getpid());
  return dir;
}

std::vector<Shape> shapes() {
  return {
      {"1 config.toml nested tables",
       [](std::size_t n) { (void)vesk::config::Config::from_toml_str(nested_config(n)); }},
      {"2 write through a symbolic link",
       [](std::size_t n) {
         (void)welk_core::util::write_file_atomically(scratch() / "link", std::string(n, 'x'));
       }},
      {"3 account server reply",
       [](std::size_t n) {
         // The server is started inside the child, so its startup counts toward this shape's time
         // and peak memory; its reply body is n spaces.
         welk_core::api::testing::TestHttpServer server(
             [n](const welk_core::api::testing::TestHttpRequest&) {
               return welk_core::api::testing::TestHttpReply::with(200, std::string(n, ' '));
             });
         (void)welk_core::api::HttpClient(30).post(server.base_url(), "", {});
       }},
      {"4 escaped text saved and loaded",
       [](std::size_t n) {
         const std::string markdown =
             repeated_to(n, "\\<div> \\![alt](u) &amp;copy; a \\<b>x\n- \\[x] done\n2\\. two\n\n");
         // Parses, writes the document back as Markdown and parses that again, so both directions
         // run on the escaped text.
         const auto document = welk_core::prose::markdown_to_document(markdown);
         (void)welk_core::prose::markdown_to_document(
             welk_core::prose::document_to_markdown(welk_core::prose::DocumentWrapper{document}));
       }},
      {"5 summary of code regions",
       [](std::size_t n) {
         (void)vesk::content_utils::strip_markdown(code_block(n, "", "let x = `y` * 2;\n"));
       }},
      {"6 document JSON of line feeds",
       [](std::size_t n) {
         (void)vesk::content_utils::markdown_to_document_json(std::nullopt, std::string(n, '\n'));
       }},
      {"7 document behind no-break spaces",
       [](std::size_t n) {
         // Each no-break space is 2 bytes in UTF-8, so n/2 of them make a prefix of about n bytes
         // before the JSON.
         const std::string content =
             repeated_to(n / 2, "\u00A0") +
             R"({"document":{"type":"page","children":[{"type":"divider"}]}})";
         (void)vesk::content_utils::is_block_document(content);
         (void)vesk::content_utils::content_to_markdown(content);
       }},
      {"8 empty task items",
       [](std::size_t n) { (void)md::render_markdown(repeated_to(n, "- [ ] \n  - [x] \n")); }},
      {"9 wide table, short rows",
       [](std::size_t n) { (void)md::render_markdown(md::wide_table_markdown(n)); }},
      {"9 deep quote, lazy lines",
       [](std::size_t n) { (void)md::render_markdown(md::deep_quote_markdown(n)); }},
      {"9 nested list items",
       [](std::size_t n) { (void)md::render_markdown(md::nested_list_markdown(n)); }},
      {"10 one long highlighted line",
       [](std::size_t n) {
         (void)md::render_markdown(code_block(n, "python", "x = 'a' + f(b) "));
       }},
      {"11 table of joined emoji",
       [](std::size_t n) { (void)md::render_markdown(emoji_table(n)); }},
  };
}

}  // namespace

int main() {
  std::filesystem::create_directories(scratch() / "kept");
  // The link's target is relative to the link and lies inside the scratch directory. Only the
  // directory is created, not the file, so the write in shape 2 goes through the link.
  std::filesystem::create_symlink("kept/config.toml", scratch() / "link");
  // Grammars and theme load once here, not in every child.
  (void)md::render_markdown("```python\nx = 1\n```\n");

  const Measured baseline = measure([] {});
  fmt::print("hostile_bench: hostile inputs at 10, 20 and 40 KB, each in a child process\n");
  fmt::print("  baseline (child doing nothing): peak {:.1f} MB\n", baseline.peak_mb);
  fmt::print("  {:<34}{:>24}{:>24}{:>24}   growth 10->40 KB\n", "shape", "10 KB", "20 KB", "40 KB");
  bool all_within = true;
  for (const Shape& shape : shapes()) {
    std::vector<Measured> results;
    for (const std::size_t size : kSizes) results.push_back(measure([&] { shape.run(size); }));
    std::string line = fmt::format("  {:<34}", shape.name);
    for (const Measured& m : results) {
      line += m.crashed ? fmt::format("{:>24}", "CRASHED")
                        : fmt::format("{:>10.2f} ms {:>7.1f} MB", m.ms, m.peak_mb);
    }
    const Measured& small = results.front();
    const Measured& large = results.back();
    // A floor of 0.1 MB keeps the ratio finite when a shape uses no more than the baseline at
    // either size.
    const double extra_small = std::max(small.peak_mb - baseline.peak_mb, 0.1);
    const double extra_large = std::max(large.peak_mb - baseline.peak_mb, 0.1);
    // The time floor of 0.001 ms avoids dividing by zero when the smallest run takes no measurable
    // time.
    line += fmt::format("   time {:.1f}x, memory above baseline {:.1f}x",
                        large.ms / std::max(small.ms, 0.001), extra_large / extra_small);
    // Passing depends on not crashing and on peak memory at 40 KB only; time and growth are
    // printed but not judged.
    const bool within = !large.crashed && large.peak_mb < kMemoryTargetMb;
    all_within = all_within && within;
    fmt::print("{}{}\n", line, within ? "" : "   OVER 100 MB");
    bench_result(fmt::format("hostile: {}, peak at 40 KB", shape.name),
                 large.crashed ? "crashed" : fmt::format("{:.1f} MB", large.peak_mb),
                 fmt::format("< {:.0f} MB", kMemoryTargetMb), within);
  }
  // Removes the link and the kept directory, so the next run starts from a fresh scratch
  // directory.
  std::filesystem::remove_all(scratch());
  fmt::print("  every shape under {:.0f} MB at 40 KB: {}\n", kMemoryTargetMb,
             all_within ? "yes" : "NO");
  return 0;
}
