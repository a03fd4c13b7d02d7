/*
 * Provides cmark with an allocator whose calloc and realloc take memory from the calling thread's
 * most recent ParseArena, and whose free does nothing, so a whole parse tree is released with the
 * arena's blocks. Each arena links itself in as current when it is made and restores the previous
 * one when it ends. allocate bumps a cursor through the current block and stores each allocation's
 * size just in front of it, where reallocate reads it back.
 */
#include "welk_core/prose/parse_arena.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <cmark-gfm.h>

namespace welk_core::prose {

namespace {

// Every allocation is preceded by its size and aligned like malloc's.
constexpr std::size_t alignment = alignof(std::max_align_t);
// One alignment unit in front of each allocation holds its size, so the memory after it keeps
// malloc's alignment.
constexpr std::size_t header = alignment;
// Blocks start at 32 KiB and double up to this cap; a larger request still gets a block of exactly
// its own size.
constexpr std::size_t largest_block = std::size_t{1} << 20;

thread_local ParseArena* current = nullptr;

// With an alignment of 16, a size of 20 rounds up to 32.
std::size_t aligned(std::size_t size) { return (size + alignment - 1) & ~(alignment - 1); }

std::size_t& size_of(void* memory) { return *reinterpret_cast<std::size_t*>(static_cast<std::byte*>(memory) - header); }

// cmark, like its own allocator, treats a failed allocation as fatal.
void* checked(void* memory) {
  if (memory == nullptr) std::abort();
  return memory;
}

void* arena_calloc(std::size_t count, std::size_t size) {
  std::size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) std::abort();
  void* memory = current->allocate(total);
  std::memset(memory, 0, total);
  return memory;
}

void* arena_realloc(void* memory, std::size_t size) { return current->reallocate(memory, size); }

// Nothing is freed one by one; the blocks go when the arena is destroyed.
void arena_free(void*) {}

cmark_mem arena_allocator = {arena_calloc, arena_realloc, arena_free};

}  // namespace

ParseArena::ParseArena() : previous_(current) { current = this; }

ParseArena::~ParseArena() { current = previous_; }

cmark_mem* ParseArena::allocator() {
  if (current != this) std::abort();
  return &arena_allocator;
}

void ParseArena::add_block(std::size_t at_least) {
  const std::size_t size = std::max(at_least, next_block_size_);
  next_block_size_ = std::min(next_block_size_ * 2, largest_block);
  blocks_.emplace_back(static_cast<std::byte*>(checked(std::malloc(size))));
  cursor_ = blocks_.back().get();
  end_ = cursor_ + size;
}

void* ParseArena::allocate(std::size_t size) {
  // Keeps header + aligned(size) from overflowing.
  if (size > std::numeric_limits<std::size_t>::max() / 2) std::abort();
  const std::size_t needed = header + aligned(size);
  // The unused rest of the old block is abandoned.
  if (static_cast<std::size_t>(end_ - cursor_) < needed) add_block(needed);
  std::byte* memory = cursor_ + header;
  cursor_ += needed;
  last_ = memory;
  size_of(memory) = size;
  return memory;
}

void* ParseArena::reallocate(void* memory, std::size_t size) {
  if (memory == nullptr) return allocate(size);
  const std::size_t old_size = size_of(memory);
  // Only the newest allocation can grow or shrink in place, by moving the cursor to its new end.
  if (memory == last_ && size <= static_cast<std::size_t>(end_ - last_)) {
    cursor_ = last_ + aligned(size);
    size_of(memory) = size;
    return memory;
  }
  // An older allocation that shrinks stays where it is.
  if (size <= old_size) return memory;
  void* moved = allocate(size);
  std::memcpy(moved, memory, old_size);
  return moved;
}

}  // namespace welk_core::prose
