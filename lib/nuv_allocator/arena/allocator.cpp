#include "nuv_allocator/arena/allocator.h"

#include <algorithm>
#include <array>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "nuv_allocator/check/internal_error.h"

namespace nuv {
namespace {

void* system_allocate(size_t size, size_t align) {
  return ::operator new(size, std::align_val_t(align), std::nothrow);
}

void system_deallocate(void* block, size_t size, size_t align) {
  (void)size;
  ::operator delete(block, std::align_val_t(align));
}

constexpr ChunkSource kSystemChunkSource = {system_allocate, system_deallocate};

thread_local const ChunkSource* t_chunk_source = &kSystemChunkSource;

constexpr size_t kPageSize = 4096;
constexpr uint64_t kMaxRequest = 0x7FFF'FFFF'FFFF'FFC0ULL;

uintptr_t round_down(uintptr_t value, size_t align) { return value & ~(uintptr_t(align) - 1); }

// System chunks kept on this thread after their arena is dropped, so that the
// next arena reuses pages that are already mapped instead of faulting in fresh
// ones. The kept bytes never exceed twice the chunk bytes of the largest of
// the last kRecentArenas (at least kMinKeptBytes, at most kMaxCachedBytes):
// room for that arena's chunks and for the smaller arenas alive beside it,
// such as a call's scope tables. Everything above is given back. Chunks are
// linked through their footers' `prev`.
struct ChunkCache {
  static constexpr size_t kRecentArenas = 16;
  static constexpr size_t kMaxChunks = 32;
  static constexpr uint64_t kMinKeptBytes = uint64_t(1) << 20;
  static constexpr uint64_t kTrimAfterBytes = uint64_t(4) << 20;

  ChunkFooter* head = nullptr;
  size_t count = 0;
  uint64_t bytes = 0;
  std::array<uint64_t, kRecentArenas> recent{};
  size_t next_recent = 0;

  ChunkCache() = default;
  ChunkCache(const ChunkCache&) = delete;
  ChunkCache& operator=(const ChunkCache&) = delete;
  ~ChunkCache() { trim_to(0); }

  // Unlinks and returns a chunk that holds `size` bytes at `align`: the
  // smallest that also holds `wanted` bytes, else the largest if it holds at
  // least half of `wanted`. A much smaller chunk is left alone: the arena
  // doubles from the chunk it was given, so taking one would restart its
  // growth from that chunk's size, and the arena would end up with many
  // small chunks and more fresh memory than it needs.
  ChunkFooter* take(uint64_t size, size_t align, uint64_t wanted) {
    ChunkFooter** best = nullptr;
    for (ChunkFooter** link = &head; *link; link = &(*link)->prev) {
      ChunkFooter* chunk = *link;
      const uint64_t usable = chunk->size - Allocator::kFooterSize;
      if (chunk->align < align || usable < size) continue;
      if (!best) {
        best = link;
        continue;
      }
      const uint64_t best_usable = (*best)->size - Allocator::kFooterSize;
      const bool fits = usable >= wanted;
      const bool best_fits = best_usable >= wanted;
      if (fits != best_fits ? fits : (fits ? usable < best_usable : usable > best_usable)) {
        best = link;
      }
    }
    if (!best) return nullptr;
    if ((*best)->size - Allocator::kFooterSize < wanted / 2) return nullptr;
    return unlink(best);
  }

  // Unlinks and returns the largest or the smallest chunk.
  ChunkFooter* take_extreme(bool largest) {
    ChunkFooter** best = &head;
    for (ChunkFooter** link = &head; *link; link = &(*link)->prev) {
      if (largest ? (*link)->size > (*best)->size : (*link)->size < (*best)->size) best = link;
    }
    return unlink(best);
  }

  ChunkFooter* unlink(ChunkFooter** link) {
    ChunkFooter* chunk = *link;
    *link = chunk->prev;
    --count;
    bytes -= chunk->size;
    return chunk;
  }

  // Takes every chunk of a dropped arena, then trims to the cap.
  void keep(ChunkFooter* chunks) {
    uint64_t arena_bytes = 0;
    while (chunks) {
      ChunkFooter* prev = chunks->prev;
      chunks->prev = head;
      head = chunks;
      ++count;
      bytes += chunks->size;
      arena_bytes += chunks->size;
      chunks = prev;
    }
    recent[next_recent] = arena_bytes;
    next_recent = (next_recent + 1) % kRecentArenas;
    const uint64_t most = *std::max_element(recent.begin(), recent.end());
    trim_to(std::clamp<uint64_t>(2 * most, kMinKeptBytes, Allocator::kMaxCachedBytes));
  }

  // Frees the largest chunks until at most `cap` bytes remain, then the
  // smallest until at most kMaxChunks remain: the large ones are what the
  // next big arena would otherwise fault in afresh.
  void trim_to(uint64_t cap) {
    uint64_t over_cap = 0;
    while (head && bytes > cap) {
      ChunkFooter* chunk = take_extreme(true);
      over_cap += chunk->size;
      kSystemChunkSource.deallocate(chunk->data, chunk->size, chunk->align);
    }
    while (head && count > kMaxChunks) {
      ChunkFooter* chunk = take_extreme(false);
      kSystemChunkSource.deallocate(chunk->data, chunk->size, chunk->align);
    }
#if defined(__GLIBC__)
    // Large blocks freed out of order can sit in the middle of the heap,
    // where the C library keeps them resident; hand their pages back once
    // the cap shrank. Not on every drop: the trim gives back every free page
    // of the heap, which the next call would fault in again.
    if (over_cap >= kTrimAfterBytes) malloc_trim(0);
#endif
  }
};

thread_local ChunkCache t_chunk_cache;

}  // namespace

size_t Allocator::thread_cached_bytes() { return t_chunk_cache.bytes; }

const ChunkSource& Allocator::default_chunk_source() { return kSystemChunkSource; }

const ChunkSource* Allocator::set_thread_chunk_source(const ChunkSource* source) {
  const ChunkSource* previous = t_chunk_source;
  t_chunk_source = source ? source : &kSystemChunkSource;
  return previous;
}

const ChunkSource* Allocator::thread_chunk_source() { return t_chunk_source; }

void Allocator::out_of_memory() { internal_error("out of memory"); }

void Allocator::allocation_failure(size_t size, size_t /*align*/) {
  internal_error("memory allocation of " + std::to_string(size) + " bytes failed");
}

void* Allocator::alloc_layout_slow(size_t align, size_t size) {
  void* p = alloc_in_new_chunk(align, size);
  if (!p) out_of_memory();
  return p;
}

void* Allocator::try_alloc_layout_slow(size_t align, size_t size) {
  return alloc_in_new_chunk(align, size);
}

void* Allocator::alloc_in_new_chunk(size_t align, size_t size) {
  if (footer_ && footer_->no_new_chunks) return nullptr;

  const uint64_t minimum = std::max<uint64_t>(size, kMinChunkUsable);
  uint64_t target = minimum;
  if (footer_) {
    uint64_t doubled = footer_->size > (UINT64_MAX / 2) ? UINT64_MAX : 2 * footer_->size - 96;
    target = std::max(doubled, minimum);
  }
  const size_t chunk_align = std::max<size_t>(align, 16);
  if (size > SIZE_MAX - (chunk_align - 1)) return nullptr;
  const uint64_t rounded = (uint64_t(size) + chunk_align - 1) & ~uint64_t(chunk_align - 1);

  const ChunkSource& source = *t_chunk_source;
  if (&source == &kSystemChunkSource) {
    if (ChunkFooter* reused = t_chunk_cache.take(rounded, chunk_align, target)) {
      return start_chunk(reused->data, reused->size, reused->align, size, align);
    }
  }
  for (;;) {
    const uint64_t request = std::max(target, rounded);
    std::byte* block = nullptr;
    uint64_t block_size = 0;
    if (request <= kMaxRequest) {
      block_size = ((request + 64 + kPageSize - 1) & ~uint64_t(kPageSize - 1)) - 16;
      if (block_size <= (uint64_t(1) << 63) - chunk_align) {
        block = static_cast<std::byte*>(source.allocate(block_size, chunk_align));
      }
    }
    if (block) return start_chunk(block, block_size, chunk_align, size, align);
    target /= 2;
    if (target < minimum) return nullptr;
  }
}

void* Allocator::start_chunk(std::byte* block, uint64_t block_size, uint64_t block_align,
                             size_t size, size_t align) {
  auto* footer = reinterpret_cast<ChunkFooter*>(block + block_size - kFooterSize);
  footer->data = block;
  footer->align = block_align;
  footer->size = block_size;
  footer->prev = footer_;
  footer->saved_cursor = reinterpret_cast<std::byte*>(footer);
  footer->no_new_chunks = 0;
  if (footer_) footer_->saved_cursor = reinterpret_cast<std::byte*>(cursor_);
  footer_ = footer;
  start_ = reinterpret_cast<uintptr_t>(block);
  cursor_ = reinterpret_cast<uintptr_t>(footer);
  const uintptr_t result = round_down(cursor_ - size, align);
  cursor_ = result;
  return reinterpret_cast<void*>(result);
}

void* Allocator::grow(void* old, size_t old_align, size_t old_size, size_t new_align,
                      size_t new_size) {
  const uintptr_t old_addr = reinterpret_cast<uintptr_t>(old);
  if (old_addr == cursor_ && old_align >= new_align) {
    const size_t extra = new_size - old_size;
    if (extra > (size_t(1) << 63) - old_align) allocation_failure(new_size, new_align);
    if (extra <= cursor_ - start_) {
      const uintptr_t new_start = round_down(cursor_ - extra, old_align);
      if (new_start >= start_) {
        cursor_ = new_start;
        std::memmove(reinterpret_cast<void*>(new_start), old, old_size);
        return reinterpret_cast<void*>(new_start);
      }
    }
  }
  void* fresh = nullptr;
  uintptr_t cursor = cursor_;
  if (new_size <= cursor - start_) {
    const uintptr_t candidate = round_down(cursor - new_size, new_align);
    if (candidate >= start_) {
      cursor_ = candidate;
      fresh = reinterpret_cast<void*>(candidate);
    }
  }
  if (!fresh) fresh = try_alloc_layout_slow(new_align, new_size);
  if (!fresh) allocation_failure(new_size, new_align);
  if (old_size) std::memcpy(fresh, old, old_size);
  return fresh;
}

void Allocator::dealloc_chunk(ChunkFooter* footer) {
  t_chunk_source->deallocate(footer->data, footer->size, footer->align);
}

void Allocator::release() {
  ChunkFooter* footer = footer_;
  if (footer && t_chunk_source == &kSystemChunkSource) {
    t_chunk_cache.keep(footer);
    footer = nullptr;
  }
  while (footer) {
    ChunkFooter* prev = footer->prev;
    dealloc_chunk(footer);
    footer = prev;
  }
  footer_ = nullptr;
  cursor_ = kEmptyPlaceholder;
  start_ = kEmptyPlaceholder;
}

}  // namespace nuv
