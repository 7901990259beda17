// The per-call bump arena.
//
// Every syntax-tree node, arena vector buffer and arena string of one compile
// call lives here. Memory is handed out by moving a cursor downward inside
// chunks obtained from the system allocator; nothing is freed before the
// arena is dropped, so addresses stay stable for the arena's lifetime. A
// dropped arena's system chunks stay with its thread, up to a cap, for the
// next arena on that thread; their old bytes are never read, as arena memory
// is handed out uninitialised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace nuv {

// Sits in the last 48 bytes of every chunk's heap block.
struct ChunkFooter {
  std::byte* data;           // start of the heap block
  uint64_t align;            // alignment the block was obtained with (>= 16)
  uint64_t size;             // size of the whole block, footer included
  ChunkFooter* prev;         // the chunk that was current before this one
  std::byte* saved_cursor;   // the arena's cursor when it left this chunk
  uint8_t no_new_chunks;     // while set on the current chunk, no new chunk is made
};
static_assert(sizeof(ChunkFooter) == 48);

// Where chunk blocks come from. Replaceable per thread so that tests can
// simulate a system allocator that refuses large requests.
struct ChunkSource {
  void* (*allocate)(size_t size, size_t align);  // null on failure
  void (*deallocate)(void* block, size_t size, size_t align);
};

class Allocator {
 public:
  static constexpr size_t kFooterSize = sizeof(ChunkFooter);
  // Smallest usable size of a chunk: a first block of 16,368 bytes.
  static constexpr size_t kMinChunkUsable = 16320;
  static constexpr uintptr_t kEmptyPlaceholder = 16;
  // Most bytes of dropped arenas' system chunks a thread keeps for reuse.
  static constexpr uint64_t kMaxCachedBytes = uint64_t(64) << 20;

  Allocator() = default;
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;
  Allocator(Allocator&& other) noexcept { take(other); }
  Allocator& operator=(Allocator&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~Allocator() { release(); }

  // Uninitialised memory for `size` bytes aligned to `align` (a power of
  // two). Never null: failure raises the internal error "out of memory".
  void* alloc_layout(size_t size, size_t align) {
    uintptr_t cursor = cursor_;
    if (size <= cursor - start_) [[likely]] {
      uintptr_t candidate = (cursor - size) & ~(uintptr_t(align) - 1);
      if (candidate >= start_) [[likely]] {
        cursor_ = candidate;
        return reinterpret_cast<void*>(candidate);
      }
    }
    return alloc_layout_slow(align, size);
  }

  // Moves `value` into the arena and returns its stable address.
  template <typename T, typename... Args>
  T* alloc(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>,
                  "arena values are never destroyed");
    void* p = alloc_layout(sizeof(T), alignof(T));
    return ::new (p) T(std::forward<Args>(args)...);
  }

  // Room for `count` values of T, uninitialised.
  template <typename T>
  T* alloc_array(size_t count);

  // Copies `text` into the arena (alignment 1).
  std::string_view alloc_str(std::string_view text) {
    if (text.empty()) return {};
    auto* p = static_cast<char*>(alloc_layout(text.size(), 1));
    std::memcpy(p, text.data(), text.size());
    return {p, text.size()};
  }

  // Slow path behind `alloc_layout`: a new chunk, or "out of memory".
  void* alloc_layout_slow(size_t align, size_t size);
  // The same, returning null instead of raising.
  void* try_alloc_layout_slow(size_t align, size_t size);
  // Creates a chunk and allocates from it, or returns null.
  void* alloc_in_new_chunk(size_t align, size_t size);
  // Reallocation for growth (new_size >= old_size). The first old_size bytes
  // of the result equal the old contents; `old` is invalid afterwards.
  void* grow(void* old, size_t old_align, size_t old_size, size_t new_align, size_t new_size);

  [[noreturn]] static void out_of_memory();
  // The standard allocation-failure error for a layout.
  [[noreturn]] static void allocation_failure(size_t size, size_t align);

  // Introspection, for tests and for the growth paths of the containers.
  uintptr_t cursor() const { return cursor_; }
  uintptr_t start() const { return start_; }
  ChunkFooter* current_footer() const { return footer_; }
  // Forbids (or allows again) new chunks while the current chunk is current.
  void set_no_new_chunks(bool on) {
    if (footer_) footer_->no_new_chunks = on ? 1 : 0;
  }

  // Chunk sources: the default uses the system allocator.
  static const ChunkSource& default_chunk_source();
  // Replaces this thread's chunk source; returns the previous one.
  static const ChunkSource* set_thread_chunk_source(const ChunkSource* source);
  // This thread's chunk source.
  static const ChunkSource* thread_chunk_source();
  // Bytes of system chunks this thread keeps from dropped arenas.
  static size_t thread_cached_bytes();

 private:
  void take(Allocator& other) {
    cursor_ = other.cursor_;
    footer_ = other.footer_;
    start_ = other.start_;
    other.cursor_ = kEmptyPlaceholder;
    other.footer_ = nullptr;
    other.start_ = kEmptyPlaceholder;
  }
  void release();
  // Makes `block` the current chunk and allocates `size` bytes from it.
  void* start_chunk(std::byte* block, uint64_t block_size, uint64_t block_align, size_t size,
                    size_t align);
  static void dealloc_chunk(ChunkFooter* footer);

  uintptr_t cursor_ = kEmptyPlaceholder;
  ChunkFooter* footer_ = nullptr;
  uintptr_t start_ = kEmptyPlaceholder;
};

template <typename T>
T* Allocator::alloc_array(size_t count) {
  if (count > SIZE_MAX / sizeof(T)) allocation_failure(SIZE_MAX, alignof(T));
  return static_cast<T*>(alloc_layout(count * sizeof(T), alignof(T)));
}

}  // namespace nuv
