#include "nuv_allocator/arena/allocator.h"

#include <algorithm>
#include <string>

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

}  // namespace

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
    if (block) {
      auto* footer = reinterpret_cast<ChunkFooter*>(block + block_size - kFooterSize);
      footer->data = block;
      footer->align = chunk_align;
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
    target /= 2;
    if (target < minimum) return nullptr;
  }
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
