#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

struct cmark_mem;

namespace welk_core::prose {

// The memory of one Markdown parse. Everything cmark allocates through `allocator()` comes out of
// large blocks that are given back together when the arena ends, so building the tree costs few
// system allocations and the tree needs no freeing node by node. The allocator serves the arena
// most recently made on the calling thread; arenas end in the reverse order of their making.
class ParseArena {
 public:
  ParseArena();
  ~ParseArena();
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // Valid while this arena is the calling thread's most recent one.
  cmark_mem* allocator();

  void* allocate(std::size_t size);
  // Grows the most recent allocation in place when it fits, else moves it; keeps the contents.
  void* reallocate(void* memory, std::size_t size);

 private:
  struct Free {
    void operator()(std::byte* memory) const { std::free(memory); }
  };

  void add_block(std::size_t at_least);

  std::vector<std::unique_ptr<std::byte[], Free>> blocks_;
  std::byte* cursor_ = nullptr;
  std::byte* end_ = nullptr;
  std::byte* last_ = nullptr;  // the most recent allocation
  std::size_t next_block_size_ = 32 * 1024;
  ParseArena* previous_;
};

}  // namespace welk_core::prose
